/*
 * Turns the argument list into one Options value, or into the text of the first fault met. A
 * single pass from left to right stores the options and gathers the plain words; checks that
 * depend on several arguments wait until that pass is over, because options and words may come in
 * any order. The words then choose the command, with read and write left for last. Per-line
 * options go to the line begun last, so their position matters, while shared ones such as the gap
 * may stand anywhere.
 */
#include "cli_options.h"

#include "app/frame_gap.h"
#include "link/address_list.h"
#include "link/link_settings.h"

#include <algorithm>

namespace dpm::cli {

// The base is passed explicitly, so a leading zero does not mean octal: "010" is 10, while "0x10"
// is 16. A bare "0x" leaves an empty text, which fails to convert, and 65536 is refused by the
// range test.
std::optional<long> parse_register(const QString& text) {
    bool ok = false;
    const long v = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                       ? text.mid(2).toLong(&ok, 16)
                       : text.toLong(&ok, 10);
    if (!ok || v < 0 || v > 0xFFFF) return std::nullopt;
    return v;
}

// Defaults and limits are typed out in this text, whereas the error messages for --rs485 and --gap
// take their upper limits from constants. A changed limit therefore has to be changed here by hand
// too.
QString usage() {
    return QStringLiteral(
        "usage: dpm-cli [--port COMn | --device PATH | --tcp HOST:PORT [--mbap]] [--addr N]\n"
        "               [--baud N] [--rs485[=BEFORE_MS,AFTER_MS]] [--low-latency] [--gap MS]\n"
        "               [--trace] [--quiet]\n"
        "               read START COUNT [--kind int16|int32|float]\n"
        "       dpm-cli ... write START VALUE [--kind int32|float]\n"
        "       dpm-cli ... poll [--interval SECONDS] [--count N] [--json] [--xlsx FILE]\n"
        "                        [--journal FOLDER] [--address LIST [--timeout MS]]\n"
        "       dpm-cli ... check [--count N] [--interval SECONDS] [--nominal V] [--json]\n"
        "       dpm-cli pq JOURNAL.csv... [--nominal V] [--json]\n"
        "       dpm-cli ... scan [--bauds 9600,19200,...] [--addresses 1-247] [--timeout MS] "
        "[--json]\n"
        "       dpm-cli ... harmonics [--phase A|B|C] [--json] [--xlsx FILE]\n"
        "       dpm-cli ... params read [--json]\n"
        "       dpm-cli ... params write FILE [--address LIST] [--dry-run]\n"
        "       dpm-cli ... params diff FILE [--json]\n"
        "       dpm-cli ... records [--out FILE [--resume]] [--json] [--xlsx FILE]\n"
        "\n"
        "Options:\n"
        "  --port COMn          the serial port by its COM number (default COM1)\n"
        "  --device PATH        the serial device by its path\n"
        "  --tcp HOST:PORT      the meter behind a TCP gateway ([::1]:PORT for IPv6) that\n"
        "                       passes RTU frames through (RTU over TCP)\n"
        "  --mbap               after --tcp: the gateway translates to Modbus TCP (MBAP\n"
        "                       header, no CRC); such gateways usually listen on port 502\n"
        "  --addr N             device address 1..247 (default 1)\n"
        "  --baud N             line rate (default 9600)\n"
        "  --rs485[=BEFORE_MS,AFTER_MS]\n"
        "                       serial line: the kernel's RS-485 mode for a UART wired to a\n"
        "                       transceiver (RTS on while sending, raised BEFORE_MS before\n"
        "                       the first byte and held AFTER_MS after the last, 0..100,\n"
        "                       default 0,0)\n"
        "  --low-latency        serial line: the low-latency mode of a USB adapter, which\n"
        "                       otherwise holds received bytes for up to 16 ms\n"
        "  --gap MS             silence added before each request on every line, 0..10000\n"
        "                       (default 0), for meters and gateways that need more time\n"
        "                       between frames; over TCP the pause after a reply\n"
        "  --kind K             read, write: int16, int32 or float\n"
        "  --interval SECONDS   poll: periodically, this delay apart (up to 65 s)\n"
        "  --count N            poll: this many polls, 0 until Ctrl-C; check: polls (energies\n"
        "                       are compared between the first and the last)\n"
        "  --nominal V          check, pq: the supply's nominal phase voltage (default 230)\n"
        "  --bauds LIST         scan: the rates tried (default 9600,19200,38400,57600,115200)\n"
        "  --addresses LIST     scan: the addresses tried, e.g. 1-10,17 (default 1-247)\n"
        "  --timeout MS         scan: how long a silent address is waited for (default 100);\n"
        "                       poll by --address: how long each read waits (default 1000)\n"
        "  --json               print JSON instead of CSV or text\n"
        "  --xlsx FILE          poll, harmonics, records: also write an Excel workbook\n"
        "  --journal FOLDER     poll: append every row to the day's 数据日志(YYMMDD).csv\n"
        "  --phase A|B|C        harmonics: the phase printed (all three by default)\n"
        "  --out FILE           records: append each record to FILE as it arrives\n"
        "  --resume             records: continue FILE where it ended\n"
        "  --address LIST       poll: these meters in turn, e.g. 1,3,5-7, every row naming its\n"
        "                       line and address; params write: to each of these meters in turn\n"
        "  --dry-run            params write: print the requests, send nothing\n"
        "  --trace              every frame on stderr, as the traffic monitor shows it\n"
        "  --quiet              no progress line: harmonics, params read and write, records\n"
        "                       and scan draw one on stderr while it is a terminal\n"
        "  -h, --help           this text\n"
        "  --version            the version\n"
        "\n"
        "START takes decimal or 0x-hex. poll reads the four regular blocks like the\n"
        "window's \"召测数据\" and prints the history rows as CSV (or JSON lines). poll takes\n"
        "several lines at once: give --port, --device or --tcp again, each followed by its own\n"
        "--baud, --address and link options; every line is polled on its own.\n");
}

namespace {

// "--rs485" or "--rs485=BEFORE_MS,AFTER_MS".
std::optional<link::Rs485Mode> rs485_of(const QString& arg) {
    // What follows the option name, with its equals sign: empty for a plain "--rs485", which gives
    // the default mode, and "=5,10" for delays of 5 and 10 ms.
    const QString delays = arg.mid(QStringLiteral("--rs485").size());
    if (delays.isEmpty()) return link::Rs485Mode{};
    // Exactly two parts are required, so "=5" and "=" are refused, the latter because splitting an
    // empty text still yields one empty part.
    const QStringList parts = delays.mid(1).split(QLatin1Char(','));
    if (!delays.startsWith(QLatin1Char('=')) || parts.size() != 2) return std::nullopt;
    bool before_ok = false, after_ok = false;
    const int before = parts[0].toInt(&before_ok);
    const int after = parts[1].toInt(&after_ok);
    if (!before_ok || !after_ok) return std::nullopt;
    // The range is tested by Rs485Mode::from, so a delay outside it and a malformed text both
    // reach the caller as an empty optional.
    return link::Rs485Mode::from(before, after);
}

} // namespace

// Returns at the first fault, so the caller gets either a complete Options or one reason, not a
// half-filled value. The order of the checks decides which reason is reported when several apply.
Result<Options> parse_options(const QStringList& args) {
    Options o;
    // The line that --baud and --address go to: the last one begun.
    bool link_given = false;
    // Looked up anew on each call instead of being kept as a reference: adding to more_lines can
    // move its elements and would leave a kept reference dangling.
    auto line = [&o]() -> LineOptions& {
        return o.more_lines.empty() ? o.line : o.more_lines.back();
    };
    // Options given before the first link are the first line's.
    auto begin_line = [&](const app::Endpoint& link) {
        // The first link fills o.line, which may already hold options. Later ones start from the
        // defaults and inherit nothing: "--baud 19200 --port COM3 --port COM4" gives COM3 19200
        // and COM4 9600.
        if (link_given) o.more_lines.emplace_back();
        link_given = true;
        line().link = link;
    };
    // Entry 0 belongs to o.line and entry i to more_lines[i - 1]. It starts with one entry because
    // the first line exists before a link is given, so --mbap may come ahead of its --tcp.
    std::vector<bool> mbap{false}; // per line: --mbap given
    QStringList words;
    bool kind_given = false;
    auto fail = [](const QString& text) { return failed(text); };
    for (int i = 0; i < args.size(); ++i) {
        // Bound to this element of the list, so it still names the option after value() has moved
        // i on.
        const QString& a = args[i];
        // Takes the next argument whatever it looks like and steps over it, so the loop does not
        // read it again as an option. "--count -1" thus reaches the range check of --count.
        auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        // Options with a value are listed here so that they share one test for a missing value. A
        // new one needs both an entry here and a branch of its own below, since the last else
        // takes whatever is left for --kind.
        if (a == QLatin1String("--port") || a == QLatin1String("--device") ||
            a == QLatin1String("--tcp") || a == QLatin1String("--addr") ||
            a == QLatin1String("--baud") || a == QLatin1String("--kind") ||
            a == QLatin1String("--interval") || a == QLatin1String("--count") ||
            a == QLatin1String("--xlsx") || a == QLatin1String("--phase") ||
            a == QLatin1String("--out") || a == QLatin1String("--journal") ||
            a == QLatin1String("--nominal") || a == QLatin1String("--bauds") ||
            a == QLatin1String("--addresses") || a == QLatin1String("--timeout") ||
            a == QLatin1String("--address") || a == QLatin1String("--gap")) {
            const auto v = value();
            if (!v) return fail(a + QStringLiteral(" needs a value"));
            bool ok = true;
            if (a == QLatin1String("--port") || a == QLatin1String("--device") ||
                a == QLatin1String("--tcp")) {
                const bool tcp = a == QLatin1String("--tcp");
                // COM names and device paths are both parsed as Serial; the kind tests that follow
                // tell them apart, so --port refuses a path and --device refuses a COM name.
                const auto link =
                    app::parse_endpoint(*v, {tcp ? app::Expect::Tcp : app::Expect::Serial});
                if (tcp && !link)
                    return fail(QStringLiteral("--tcp takes HOST:PORT: ") +
                                app::explain(link.error()));
                if (a == QLatin1String("--port") && (!link || link->kind != app::LinkKind::ComName))
                    return fail(QStringLiteral("--port takes COMn"));
                if (a == QLatin1String("--device") &&
                    (!link || link->kind != app::LinkKind::DevicePath))
                    return fail(QStringLiteral("--device takes a device path such as "
                                               "/dev/ttyUSB0"));
                // Must come before begin_line, which sets link_given. The other way round the
                // first link would add a second entry, and the loop over mbap would later index
                // past the end of more_lines.
                if (link_given) mbap.push_back(false);
                begin_line(*link);
            } else if (a == QLatin1String("--addr")) {
                // 0 would be a broadcast every meter on the line obeys.
                o.address = v->toInt(&ok);
                // line_settings dereferences this same conversion without a test and relies on
                // this check.
                if (!ok || !link::DeviceAddress::from(o.address))
                    return fail(QStringLiteral("--addr takes 1..247"));
            } else if (a == QLatin1String("--baud")) {
                // Goes to the line begun last. Any positive rate is taken, unlike --bauds, which
                // keeps to 300..921600.
                line().baud = v->toInt(&ok);
                if (!ok || line().baud <= 0)
                    return fail(QStringLiteral("--baud takes a positive number"));
            } else if (a == QLatin1String("--interval")) {
                // Kept as typed and not checked here; a bus poll reports a bad delay by its exit
                // status 2.
                o.interval = *v;
            } else if (a == QLatin1String("--count")) {
                // 0 is valid and means polling until interrupted, so only negative numbers are
                // refused.
                o.poll_count = v->toInt(&ok);
                if (!ok || o.poll_count < 0) return fail(QStringLiteral("--count takes 0 or more"));
            } else if (a == QLatin1String("--xlsx")) {
                o.xlsx = *v;
            } else if (a == QLatin1String("--bauds")) {
                // A repeated --bauds replaces the earlier list instead of adding to it. An empty
                // part, as in "9600,", does not convert and fails the whole option.
                o.scan_rates.clear();
                for (const QString& rate : v->split(QLatin1Char(','))) {
                    const int r = rate.toInt(&ok);
                    if (!ok || r < 300 || r > 921600)
                        return fail(QStringLiteral("--bauds takes rates such as 9600,19200"));
                    o.scan_rates.push_back(r);
                }
            } else if (a == QLatin1String("--addresses")) {
                const auto list = link::parse_address_list(v->toStdString());
                if (!list) return fail(QStringLiteral("--addresses takes a list such as 1-10,17"));
                o.scan_addresses = *list;
            } else if (a == QLatin1String("--address")) {
                // The list is stored with the line begun last: "--port COM3 --address 1,2 --port
                // COM4 --address 7" polls 1 and 2 on COM3 and 7 on COM4.
                const auto list = link::parse_address_list(v->toStdString());
                if (!list) return fail(QStringLiteral("--address takes a list such as 1,2,3"));
                // Typed here, where they enter: the list keeps to 1..247.
                line().addresses.clear();
                for (const std::uint8_t n : *list)
                    if (const auto address = link::DeviceAddress::from(n))
                        line().addresses.push_back(*address);
            } else if (a == QLatin1String("--timeout")) {
                // Left empty unless given, which lets the later check refuse --timeout for
                // commands that do not use it, and lets each command have its own default.
                o.timeout_ms = v->toInt(&ok);
                if (!ok || *o.timeout_ms < 10 || *o.timeout_ms > 10000)
                    return fail(QStringLiteral("--timeout takes 10..10000 ms"));
            } else if (a == QLatin1String("--gap")) {
                const int ms = v->toInt(&ok);
                // A text that is no number becomes an empty optional, as a gap out of range does,
                // so one test below covers both.
                o.gap_ms = ok ? app::gap_from(ms) : std::nullopt;
                if (!o.gap_ms)
                    return fail(QStringLiteral("--gap takes 0..%1 ms").arg(app::kGapLastMs));
            } else if (a == QLatin1String("--nominal")) {
                o.nominal_u = v->toDouble(&ok);
                // A NaN would pass a range check written as "refuse outside".
                if (!ok || !(o.nominal_u >= 50 && o.nominal_u <= 1000))
                    return fail(QStringLiteral("--nominal takes 50..1000 V"));
            } else if (a == QLatin1String("--journal")) {
                // An empty journal means none in Options, so an empty folder name would silently
                // switch the journal off.
                if (v->isEmpty()) return fail(QStringLiteral("--journal needs a folder"));
                o.journal = *v;
            } else if (a == QLatin1String("--out")) {
                o.out_file = *v;
            } else if (a == QLatin1String("--phase")) {
                // Upper-cased first, so "b" is taken as B and gives 1 + 1 = 2. The size is tested
                // before p[0] is read, and the single phase replaces the default list of three.
                const QString p = v->toUpper();
                if (p.size() != 1 || p[0] < u'A' || p[0] > u'C')
                    return fail(QStringLiteral("--phase takes A, B or C"));
                o.phases = {p[0].unicode() - u'A' + 1};
            } else {
                // Options starts with Int16, so the value alone cannot show whether --kind was
                // given. write needs to know: it replaces the default by Int32 but refuses an
                // int16 that was asked for.
                kind_given = true;
                if (*v == QLatin1String("int16"))
                    o.kind = Kind::Int16;
                else if (*v == QLatin1String("int32"))
                    o.kind = Kind::Int32;
                else if (*v == QLatin1String("float"))
                    o.kind = Kind::Float;
                else
                    return fail(QStringLiteral("--kind takes int16, int32 or float"));
            }
        } else if (a == QLatin1String("--mbap")) {
            // Only noted here; it is applied after the loop, when the line's link is known.
            mbap.back() = true;
        } else if (a == QLatin1String("--rs485") || a.startsWith(QLatin1String("--rs485="))) {
            // The equals sign is part of the prefix test, so a longer name such as "--rs4850" ends
            // up as an unknown option.
            line().rs485 = rs485_of(a);
            if (!line().rs485)
                return fail(QStringLiteral("--rs485 takes no value or =BEFORE_MS,AFTER_MS, each "
                                           "0..%1")
                                .arg(link::Rs485Mode::kLastDelayMs));
        } else if (a == QLatin1String("--low-latency")) {
            line().low_latency = true;
        } else if (a == QLatin1String("--json")) {
            o.output = Output::Json;
        } else if (a == QLatin1String("--dry-run")) {
            o.dry_run = true;
        } else if (a == QLatin1String("--resume")) {
            o.resume = true;
        } else if (a == QLatin1String("--trace")) {
            o.trace = true;
        } else if (a == QLatin1String("--quiet")) {
            o.quiet = true;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            // Returns at once, so later arguments are not looked at and the checks after the loop
            // are skipped. A fault in an earlier argument is still reported first.
            o.help = true;
            return o;
        } else if (a == QLatin1String("--version")) {
            o.version = true;
            return o;
        } else if (a == QLatin1String("--list-ports")) {
            // Not in the usage: the shell completion asks it for the COM names.
            o.list_ports = true;
            return o;
        } else if (a.startsWith(QLatin1String("--"))) {
            return fail(QStringLiteral("unknown option ") + a);
        } else {
            // A single dash does not make an option here, so the negative value in "write 0x10 -5"
            // arrives as a word.
            words << a;
        }
    }
    // The link options go with the kind of line they are for.
    for (std::size_t i = 0; i < mbap.size(); ++i) {
        LineOptions& l = i == 0 ? o.line : o.more_lines[i - 1];
        // A line without a link is a serial one, so --mbap alone is refused here too.
        if (mbap[i] && !l.link.tcp())
            return fail(QStringLiteral("--mbap is for a line given by --tcp HOST:PORT"));
        if (mbap[i]) l.link = l.link.with_protocol(link::TcpProtocol::ModbusTcp);
        if (l.link.tcp() && (l.rs485 || l.low_latency))
            return fail(QStringLiteral("--rs485 and --low-latency are for a serial line"));
    }
    // The command is worked out from the words before o.command is set, because the checks on
    // addresses and lines below depend on it.
    const bool poll = words.size() == 1 && words[0] == QLatin1String("poll");
    const bool rollout = words.size() == 3 && words[0] == QLatin1String("params") &&
                         words[1] == QLatin1String("write");
    const bool some_addresses =
        std::any_of(o.more_lines.begin(), o.more_lines.end(),
                    [](const LineOptions& l) { return !l.addresses.empty(); });
    // The list may be on any of the lines, so the further ones are searched as well as the first.
    if ((!o.line.addresses.empty() || some_addresses) && !poll && !rollout)
        return fail(QStringLiteral("--address LIST is for poll and params write"));
    if (!o.more_lines.empty() && !poll)
        return fail(QStringLiteral("only poll takes more than one --port, --device or --tcp"));
    // Each further line is compared with the first and with those before it. For COM3, COM4, COM3
    // the fault is found at i = 1, where the name equals that of o.line.
    for (std::size_t i = 0; i < o.more_lines.size(); ++i) {
        const QString name = o.more_lines[i].name();
        if (name == o.line.name() ||
            std::any_of(o.more_lines.begin(), o.more_lines.begin() + static_cast<long>(i),
                        [&name](const LineOptions& l) { return l.name() == name; }))
            return fail(QStringLiteral("the line ") + name + QStringLiteral(" is given twice"));
    }
    const bool scan = words.size() == 1 && words[0] == QLatin1String("scan");
    // bus_poll cannot be asked yet, since o.command still has its default, so its test is spelled
    // out. "poll --timeout 500" is refused, while "poll --address 1,2 --timeout 500" passes.
    if (o.timeout_ms && !scan && !(poll && (!o.line.addresses.empty() || !o.more_lines.empty())))
        return fail(QStringLiteral("--timeout is for scan and poll --address"));
    // pq reads journal files only.
    if (o.gap_ms && !words.isEmpty() && words[0] == QLatin1String("pq"))
        return fail(QStringLiteral("--gap is for commands that talk to a meter"));
    if (poll) {
        // Set before bus_poll is asked, which answers false for any other command.
        o.command = Command::Poll;
        if (bus_poll(o) && !o.xlsx.isEmpty())
            return fail(QStringLiteral("--xlsx holds one meter's history: give --journal FOLDER "
                                       "for a meter file each"));
        return o;
    }
    // The number of words is part of each match from here on. "scan 5" therefore matches none of
    // them and ends at the test for three words below.
    if (words.size() == 1 && words[0] == QLatin1String("scan")) {
        o.command = Command::Scan;
        return o;
    }
    if (words.size() == 1 && words[0] == QLatin1String("check")) {
        o.command = Command::Check;
        return o;
    }
    // Needs at least one journal file; a bare "pq" falls through to the same test for three words.
    if (words.size() >= 2 && words[0] == QLatin1String("pq")) {
        o.command = Command::Pq;
        o.pq_files = words.mid(1);
        return o;
    }
    if (words.size() == 1 && words[0] == QLatin1String("records")) {
        o.command = Command::Records;
        // Resuming continues an existing file, so without a name there is nothing to continue.
        if (o.resume && o.out_file.isEmpty())
            return fail(QStringLiteral("--resume needs --out FILE"));
        return o;
    }
    if (words.size() == 1 && words[0] == QLatin1String("harmonics")) {
        o.command = Command::Harmonics;
        return o;
    }
    if (words.size() == 2 && words[0] == QLatin1String("params") &&
        words[1] == QLatin1String("read")) {
        o.command = Command::ParamsRead;
        return o;
    }
    if (words.size() == 3 && words[0] == QLatin1String("params") &&
        words[1] == QLatin1String("diff")) {
        o.command = Command::ParamsDiff;
        // Only the name is stored; the file is not opened while parsing.
        o.params_file = words[2];
        return o;
    }
    if (words.size() == 3 && words[0] == QLatin1String("params") &&
        words[1] == QLatin1String("write")) {
        o.command = Command::ParamsWrite;
        o.params_file = words[2];
        if (!o.line.addresses.empty() && o.dry_run)
            return fail(QStringLiteral("--dry-run prints one meter's requests: give --addr"));
        return o;
    }
    // Just read and write are left, and both take two arguments. START is parsed before the
    // command word is tested, so an unknown command with a bad START is reported for its START.
    if (words.size() != 3) return fail(QStringLiteral("expected a command and two arguments"));
    const auto start = parse_register(words[1]);
    if (!start) return fail(QStringLiteral("START must be 0..65535 (decimal or 0x-hex)"));
    o.start = *start;
    bool ok = false;
    if (words[0] == QLatin1String("read")) {
        o.command = Command::Read;
        o.count = words[2].toInt(&ok);
        if (!ok || o.count < 1 || o.count > 255)
            return fail(QStringLiteral("COUNT must be 1..255"));
        // A 32-bit value fills two 16-bit registers, so an odd COUNT would cut the last one in
        // half: 4 registers hold two floats, 5 do not come out even.
        if (o.kind != Kind::Int16 && o.count % 2)
            return fail(QStringLiteral("COUNT must be even for 32-bit kinds"));
    } else if (words[0] == QLatin1String("write")) {
        o.command = Command::Write;
        // Without --kind the default Int16 would be refused by the next line, so a plain write
        // becomes an int32 one.
        if (!kind_given) o.kind = Kind::Int32;
        if (o.kind == Kind::Int16) return fail(QStringLiteral("write takes --kind int32 or float"));
        o.value = words[2].toDouble(&ok);
        if (!ok) return fail(QStringLiteral("VALUE must be a number"));
    } else {
        return fail(QStringLiteral("unknown command ") + words[0]);
    }
    return o;
}

} // namespace dpm::cli
