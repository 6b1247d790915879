// dpm-meter: the virtual meter, a Modbus RTU slave for tests, benchmarks and demos.

#include "fault_plan.h"
#include "installation_options.h"
#include "meter_image.h"
#include "meter_server.h"
#include "meter_values.h"

#include "app/endpoint.h"
#include "dpm_version.h"
#include "link/address_list.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <csignal>
#include <cstdio>

#include <QTimer>

namespace {
// Set by the signal handler and read by the timer in main. A handler can interrupt the program at
// almost any point, and volatile sig_atomic_t is a type the language lets it write there.
volatile std::sig_atomic_t stop_requested = 0;
void request_stop(int) {
    stop_requested = 1;
}
} // namespace

int main(int argc, char** argv) {
    // A headless tool needs no GLib integration; Qt's own dispatcher wakes faster.
    qputenv("QT_NO_GLIB", "1");
    // The event dispatcher is chosen while the application object is built, so the variable above
    // has to be set before this line.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("dpm-meter"));
    QCoreApplication::setApplicationVersion(QStringLiteral(DPM_VERSION));

    // Options with a default can be read without asking isSet(). Where absence itself means
    // something, as for --bad-record, --wrong-page and --fault-rate, there is no default and
    // isSet() decides.
    QCommandLineParser cli;
    cli.setApplicationDescription(
        QStringLiteral("Virtual three-phase power meter (Modbus RTU slave), on a pseudo-terminal "
                       "or behind a TCP gateway (RTU over TCP, or Modbus TCP with --mbap)."));
    cli.addHelpOption();
    cli.addVersionOption();
    const QCommandLineOption pty(
        {QStringLiteral("pty")},
        QStringLiteral("Serve a pseudo-terminal; make LINK a symlink to it."),
        QStringLiteral("LINK"));
    const QCommandLineOption tcp(
        {QStringLiteral("tcp")},
        QStringLiteral("Serve TCP on HOST:PORT (loopback by default), as a gateway that passes "
                       "the RTU frames through."),
        QStringLiteral("HOST:PORT"));
    const QCommandLineOption mbap(
        {QStringLiteral("mbap")},
        QStringLiteral("With --tcp: a gateway that translates to Modbus TCP instead (a header, "
                       "no CRC; the unit picks the meter). It answers 0x0B for a unit that gives "
                       "no usable reply within --gateway-timeout and drops what is no Modbus "
                       "TCP."));
    const QCommandLineOption gateway_timeout(
        {QStringLiteral("gateway-timeout")},
        QStringLiteral("With --mbap: how long the gateway waits for a meter's reply before it "
                       "answers 0x0B (default 500); later replies it drops."),
        QStringLiteral("MS"), QStringLiteral("500"));
    const QCommandLineOption addr({QStringLiteral("addr")},
                                  QStringLiteral("Device address (default 1)."),
                                  QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption baud(
        {QStringLiteral("baud")},
        QStringLiteral("Pace both directions at this line rate (10 bits a byte) and time the "
                       "line's silences at it (default: the rate the client set, else 9600; "
                       "replies unpaced)."),
        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption turnaround({QStringLiteral("turnaround")},
                                        QStringLiteral("Thinking time before each reply."),
                                        QStringLiteral("MS"), QStringLiteral("0"));
    const QCommandLineOption records({QStringLiteral("records")},
                                     QStringLiteral("Records in the record memory."),
                                     QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption record_size({QStringLiteral("record-size")},
                                         QStringLiteral("Record size: 424 or 1732."),
                                         QStringLiteral("BYTES"), QStringLiteral("424"));
    const QCommandLineOption bad_record(
        {QStringLiteral("bad-record")},
        QStringLiteral("Corrupt the checksum of record N (from 0)."), QStringLiteral("N"));
    const QCommandLineOption page({QStringLiteral("wrong-page")},
                                  QStringLiteral("Always report page position N."),
                                  QStringLiteral("N"));
    const QCommandLineOption fault(
        {QStringLiteral("fault")},
        QStringLiteral("KIND[=MS]@N[,N..]: silent, crc, short, exception, delay, garbage, late "
                       "for request N."),
        QStringLiteral("SPEC"));
    const QCommandLineOption late(
        {QStringLiteral("late")},
        QStringLiteral("MS@N[,N..]: the reply to request N comes MS after the master's time-out "
                       "has passed; the meters answer other requests meanwhile."),
        QStringLiteral("SPEC"));
    const QCommandLineOption master_timeout(
        {QStringLiteral("master-timeout")},
        QStringLiteral("The master's time-out that --late replies miss (default 1000)."),
        QStringLiteral("MS"), QStringLiteral("1000"));
    const QCommandLineOption echo(
        {QStringLiteral("echo")},
        QStringLiteral("The line echoes every request back to the master as it is sent, as a "
                       "two-wire adapter without echo suppression does."));
    const QCommandLineOption noise(
        {QStringLiteral("noise")},
        QStringLiteral("N@K[,K..]: N random bytes (seeded by --seed) on the line after the reply "
                       "to request K-1 of the line, or after that request when it got none; "
                       "K=1: when the line opens."),
        QStringLiteral("SPEC"));
    const QCommandLineOption log({QStringLiteral("log")},
                                 QStringLiteral("Write every frame on the line to FILE: its time, "
                                                "direction, the quiet time before it, its bytes "
                                                "and what became of it."),
                                 QStringLiteral("FILE"));
    const QCommandLineOption fault_rate({QStringLiteral("fault-rate")},
                                        QStringLiteral("Fail this share of requests at random."),
                                        QStringLiteral("P"));
    // The default of 0 keeps the delayed reply out of the random draw, which then picks among the
    // first five kinds of the fault table.
    const QCommandLineOption fault_delay(
        {QStringLiteral("fault-delay")},
        QStringLiteral("With --fault-rate, late replies (this many ms) are a fault kind too."),
        QStringLiteral("MS"), QStringLiteral("0"));
    // The default is a fixed number, so runs without --seed start from the same random sequence.
    // The bytes of --noise take this seed too.
    const QCommandLineOption seed({QStringLiteral("seed")},
                                  QStringLiteral("Seed of the random faults."), QStringLiteral("S"),
                                  QStringLiteral("1"));
    const QCommandLineOption frozen({QStringLiteral("frozen")},
                                    QStringLiteral("Keep the live values still."));
    const QCommandLineOption stuck({QStringLiteral("stuck")},
                                   QStringLiteral("Acknowledge writes to register REG but keep "
                                                  "its value (repeatable)."),
                                   QStringLiteral("REG"));
    const QCommandLineOption addresses(
        {QStringLiteral("addresses")},
        QStringLiteral("Several meters on the line, e.g. 1-8 or 1,3,5-7: each its own values, "
                       "parameters and records; other addresses stay silent. LIST@RATE: these "
                       "hear only requests sent at RATE bit/s (repeatable)."),
        QStringLiteral("LIST[@RATE]"));
    const QCommandLineOption silent(
        {QStringLiteral("silent")},
        QStringLiteral("ADDR or ADDR@FIRST-LAST: the meter at ADDR leaves its requests (from "
                       "FIRST to LAST, counted over its own) unanswered (repeatable)."),
        QStringLiteral("SPEC"));
    const dpm::meter::InstallationOptions installation_options;
    cli.addOptions({pty,         tcp,
                    mbap,        gateway_timeout,
                    addr,        baud,
                    turnaround,  records,
                    record_size, bad_record,
                    page,        fault,
                    late,        master_timeout,
                    fault_rate,  fault_delay,
                    seed,        frozen,
                    stuck,       addresses,
                    silent,      echo,
                    noise,       log});
    cli.addOptions(installation_options.all());
    // Ends the program by itself for --help, --version and options it does not know. The checks
    // below are for options that were read but are out of range or do not go together.
    cli.process(app);

    QTextStream err(stderr);
    // Prints the reason and gives the exit status 2, so that a check can report and leave main in
    // one return. Failures to open the log, the pseudo-terminal or the port end the same way.
    auto usage_error = [&](const QString& text) {
        err << "dpm-meter: " << text << Qt::endl;
        return 2;
    };
    // Both may be given: the one server then serves the pseudo-terminal and the port.
    if (!cli.isSet(pty) && !cli.isSet(tcp))
        return usage_error(QStringLiteral("give --pty LINK and/or --tcp HOST:PORT"));
    if (cli.isSet(mbap) && !cli.isSet(tcp))
        return usage_error(QStringLiteral("--mbap needs --tcp"));
    // Asks isSet() and not the value, which is 500 even when the option is absent.
    if (cli.isSet(gateway_timeout) && !cli.isSet(mbap))
        return usage_error(QStringLiteral("--gateway-timeout is for --mbap"));
    // A translating gateway hears the echo and the noise on its own serial
    // side and hands neither on: without a pseudo-terminal they would do nothing.
    if (cli.isSet(mbap) && !cli.isSet(pty) && (cli.isSet(echo) || cli.isSet(noise)))
        return usage_error(QStringLiteral(
            "--echo and --noise are the serial line's; a Modbus TCP gateway passes neither on"));

    const auto installations = dpm::meter::read_installations(cli, installation_options);
    if (!installations) return usage_error(installations.error());
    // In force before the image below is built. install() sets it again further down, together
    // with the faults of single meters, once there is a server that knows the addresses.
    dpm::meter::set_installation(installations->common);

    dpm::meter::RecordMemory memory;
    memory.count = cli.value(records).toInt();
    memory.size = cli.value(record_size).toInt();
    // Text that is no number reads as 0 and is refused here as well.
    if (memory.size != 424 && memory.size != 1732)
        return usage_error(QStringLiteral("--record-size is 424 or 1732"));
    if (cli.isSet(bad_record)) memory.bad_checksum = cli.value(bad_record).toInt();
    dpm::meter::MeterImage image(memory);
    if (cli.isSet(page)) image.set_reported_position(cli.value(page).toInt());
    for (const QString& reg : cli.values(stuck))
        image.set_stuck(reg.toLong());

    dpm::meter::FaultPlan faults;
    // A returned text is an error, an empty optional means the item was taken. Repeated options
    // add to one plan; for a request number named twice the later item holds, and --late, read
    // after --fault, replaces it.
    for (const QString& spec : cli.values(fault))
        if (auto e = faults.parse(spec.toStdString()))
            return usage_error(QString::fromStdString(*e));
    // The spec is put behind the kind that parse() expects: 200@4 becomes late=200@4, a reply to
    // request 4 that leaves 200 ms after the master's time-out.
    for (const QString& spec : cli.values(late))
        if (!spec.contains(QLatin1Char('@')) || faults.parse("late=" + spec.toStdString()))
            return usage_error(QStringLiteral("--late takes MS@N[,N..]: ") + spec);
    if (cli.isSet(fault_rate))
        faults.random(cli.value(fault_rate).toDouble(), cli.value(seed).toUInt(),
                      cli.value(fault_delay).toInt());

    dpm::meter::ServerOptions options;
    const int address = cli.value(addr).toInt();
    // Checked as an int before the cast, since 257 would wrap to address 1. Modbus keeps 0 for
    // broadcasts and reserves 248 to 255.
    if (address < 1 || address > 247) return usage_error(QStringLiteral("--addr is 1..247"));
    options.address = static_cast<std::uint8_t>(address);
    if (cli.isSet(addresses)) {
        // isSet() tells a given --addr from its default of 1, which has just passed the check
        // above and is replaced below.
        if (cli.isSet(addr)) return usage_error(QStringLiteral("give --addr or --addresses"));
        std::vector<std::uint8_t> all;
        for (const QString& spec : cli.values(addresses)) {
            const QStringList parts = spec.split(QLatin1Char('@'));
            const auto list = dpm::link::parse_address_list(parts[0].toStdString());
            bool rate_ok = true;
            // Without an @ the rate is 0, and a rate of 0 makes no entry in only_at_rate:
            // 1-8@19200 gives eight meters tied to 19200, a plain 1,3 two meters tied to none.
            const int rate = parts.size() == 2 ? parts[1].toInt(&rate_ok) : 0;
            if (!list || parts.size() > 2 || !rate_ok || rate < 0)
                return usage_error(
                    QStringLiteral("--addresses takes a list such as 1-8 or 1,3,5-7[@19200]"));
            for (const std::uint8_t a : *list) {
                // Looks through the addresses of all lists so far, so 1-4 and a separate 4@9600
                // clash over 4.
                if (std::find(all.begin(), all.end(), a) != all.end())
                    return usage_error(QStringLiteral("--addresses: %1 given twice").arg(a));
                all.push_back(a);
                if (rate > 0) options.only_at_rate[a] = rate;
            }
        }
        // The first address named takes the place of --addr, the others follow in the order given.
        options.address = all.front();
        options.more_addresses.assign(all.begin() + 1, all.end());
    }
    options.baud = cli.value(baud).toInt();
    options.turnaround_ms = cli.value(turnaround).toInt();
    options.frozen = cli.isSet(frozen);
    options.echo = cli.isSet(echo);
    options.noise_seed = cli.value(seed).toUInt();
    for (const QString& spec : cli.values(noise))
        if (auto e = options.noise.parse(spec.toStdString()))
            return usage_error(QString::fromStdString(*e));
    bool timeout_ok = false;
    // The flag is needed to tell unreadable text from a number. The default of 1000 passes, so the
    // check can run whether or not the option was given.
    options.master_timeout_ms = cli.value(master_timeout).toInt(&timeout_ok);
    if (!timeout_ok || options.master_timeout_ms < 1)
        return usage_error(QStringLiteral("--master-timeout takes milliseconds above 0"));
    if (cli.isSet(mbap)) options.tcp_protocol = dpm::link::TcpProtocol::ModbusTcp;
    bool gateway_ok = false;
    options.gateway_timeout_ms = cli.value(gateway_timeout).toInt(&gateway_ok);
    if (!gateway_ok || options.gateway_timeout_ms < 1 || options.gateway_timeout_ms > 60000)
        return usage_error(QStringLiteral("--gateway-timeout takes 1..60000 milliseconds"));
    dpm::meter::MeterServer server(image, faults, options);
    // Comes after the server because the addresses are checked against its meters: 9:40 for
    // --ct-factor on a line of meters 1 to 8 ends here with an error.
    if (const auto installed = dpm::meter::install(*installations, server); !installed)
        return usage_error(installed.error());
    // Opened before the pseudo-terminal and the port, so the log is in place by the time a client
    // can send its first frame.
    if (cli.isSet(log))
        if (const auto opened = server.open_log(cli.value(log)); !opened)
            return usage_error(opened.error());
    for (const QString& spec : cli.values(silent)) {
        // "5" or "5@3-8"
        const QStringList parts = spec.split(QLatin1Char('@'));
        bool ok = parts.size() <= 2;
        const int at = parts[0].toInt(&ok);
        // These stand for a plain address: silent from request 1 on and for good, as silence()
        // takes a last of 0 for no end.
        int first = 1, last = 0;
        if (ok && parts.size() == 2) {
            const QStringList range = parts[1].split(QLatin1Char('-'));
            bool ok_first = false, ok_last = false;
            // value() gives an empty text for a part that is not there, so 5@3 fails on its
            // missing end and nothing is read past the list.
            first = range.value(0).toInt(&ok_first);
            last = range.value(1).toInt(&ok_last);
            // An end below the start is refused, which also keeps a typed 0 from meaning silence
            // for good. 5@3-8 passes and silences requests 3 to 8 of meter 5.
            ok = range.size() == 2 && ok_first && ok_last && first >= 1 && last >= first;
        }
        // Null covers two cases that share one message: a spec that was refused and an address
        // without a meter. The range check guards the cast, as a wrapped number could name another
        // meter.
        dpm::meter::FaultPlan* plan =
            ok && at >= 1 && at <= 247 ? server.faults_at(static_cast<std::uint8_t>(at)) : nullptr;
        if (!plan)
            return usage_error(
                QStringLiteral("--silent takes ADDR or ADDR@FIRST-LAST of a meter on the line"));
        plan->silence(first, last);
    }

    QTextStream out(stdout);
    if (cli.isSet(pty)) {
        if (const auto opened = server.open_pty(cli.value(pty)); !opened)
            return usage_error(opened.error());
        // Qt::endl also flushes, so a script reading stdout through a pipe gets the path while the
        // meter is still running.
        out << server.pty_path() << Qt::endl;
    }
    if (cli.isSet(tcp)) {
        QString spec = cli.value(tcp);
        // The loopback unless an address is given ("30000", ":0"); "[::1]:P" for IPv6.
        static const QRegularExpression port_only(QStringLiteral("^:?\\d+$"));
        if (port_only.match(spec).hasMatch())
            spec = QStringLiteral("127.0.0.1:") + spec.mid(spec.startsWith(QLatin1Char(':')));
        // Port 0: any free one, told on stdout.
        const auto at = dpm::app::parse_endpoint(
            spec, {dpm::app::Expect::Tcp, dpm::link::TcpProtocol::RtuOverTcp, true});
        if (!at)
            return usage_error(QStringLiteral("bad --tcp ") + spec + QStringLiteral(": ") +
                               dpm::app::explain(at.error()));
        // QHostAddress reads numeric addresses and looks up no names, so a host name comes out
        // null and is refused below.
        const QHostAddress address(at->host);
        if (address.isNull()) // never all interfaces for a host we cannot read
            return usage_error(QStringLiteral("bad --tcp host ") + at->host);
        if (const auto listening = server.listen_tcp(address, at->port); !listening)
            return usage_error(listening.error());
        // Prints the port the server really has, since the one asked for may be 0. The word in
        // front tells a reader which protocol is spoken there.
        out << (cli.isSet(mbap) ? "modbus-tcp " : "tcp ") << at->host << ':' << server.tcp_port()
            << Qt::endl;
    }
    // Leave through the event loop so the symlink is removed.
    std::signal(SIGINT, request_stop);
    // By default either signal would kill the process at once, skipping the destructors and the
    // report below.
    std::signal(SIGTERM, request_stop);
    // Polls the flag from the event loop, because quit() is not among the calls a signal handler
    // may make. Up to about 100 ms pass between the signal and the stop.
    QTimer stop_check;
    QObject::connect(&stop_check, &QTimer::timeout, &app, [] {
        if (stop_requested) QCoreApplication::quit();
    });
    stop_check.start(100);
    // Blocks until quit() is called. The server still exists afterwards, so its counts can be
    // read; it is destroyed when main returns.
    const int status = app.exec();
    QTextStream(stderr) << "line: " << QString::fromStdString(to_string(server.counts()))
                        << Qt::endl;
    // Printed when one of these three options was given; --silent alone does not bring it. The
    // number of requests is the plan's own counter, raised by every next(), whether or not a fault
    // came of it.
    if (cli.isSet(fault_rate) || cli.isSet(fault) || cli.isSet(late))
        QTextStream(stderr) << "faults injected: " << QString::fromStdString(faults.summary())
                            << " in " << faults.requests() << " requests" << Qt::endl;
    return status;
}
