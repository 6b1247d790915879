// The virtual meter's serial line as strict as a real RS-485 line: requests
// written to its pseudo-terminal with exact pauses, and what a master gets back.

#include "line_master.h"
#include "meter_refusal.h"

#include "link/frame.h"

#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <string>

using namespace dpm::meter;
using dpm::link::Bytes;
using dpm::test::Arrival;
using dpm::test::LineMaster;
using dpm::test::MeterThread;

namespace {

constexpr qint64 ms(double v) {
    return static_cast<qint64>(v * 1'000'000);
}
double to_ms(qint64 ns) {
    return static_cast<double>(ns) / 1e6;
}

// Only the address and the register count vary; the start register is fixed. The result is
// dereferenced unchecked, so `registers` must be a count that read_request accepts.
Bytes read_of(std::uint8_t address, long registers) {
    return *dpm::link::read_request(address, 0x0100, registers);
}
// Five bytes of framing and two per register: 9 bytes for 2 registers, 13 for 4 and 109 for 52.
std::size_t reply_length(long registers) {
    return static_cast<std::size_t>(dpm::link::read_reply_length(registers));
}
Bytes part(const Bytes& b, std::size_t from, std::size_t to) {
    return Bytes(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(to));
}
// The length is tested first because the bytes are then indexed. An exception reply does not pass,
// as Modbus sets the top bit of its function code. The register values are not compared.
bool is_reply_to(const Bytes& reply, const Bytes& request) {
    return reply.size() >= 5 && reply[0] == request[0] && reply[1] == request[1] &&
           dpm::link::crc_ok(reply);
}
// The arrival at which byte `index` of everything read came in.
qint64 arrival_of(const std::vector<Arrival>& arrivals, std::size_t index) {
    // Walks the reads and takes each one's size off the index. With reads of 3 and 6 bytes, index
    // 4 becomes 1 and falls in the second.
    for (const Arrival& a : arrivals) {
        if (index < a.bytes.size()) return a.at_ns;
        index -= a.bytes.size();
    }
    // An index past the end gives time 0, so a check for "not earlier than" fails instead of
    // passing by accident.
    return 0;
}

// What a master that keeps t3.5 adds to it here: the meter stamps the end of
// its reply after its write returned, so a busy machine may make the reply's
// end look later to it than to the master that read it.
constexpr double kMarginMs = 5;

// Shared starting point of the tests, so that each one states just the options it is about.
ServerOptions frozen() {
    ServerOptions o;
    o.frozen = true;
    return o;
}

} // namespace

TEST(MeterLine, ARequestIsAnsweredOnlyAfterT35OfSilence) {
    // A master that keeps t3.5 gets a margin, for the scheduling of two
    // threads; one that does not is tested where t3.5 is long enough that a
    // busy machine cannot stretch its "at once" past it.
    struct Case {
        const char* what;
        int baud;
        bool paced; // --baud, or only the rate the client set
        int turnaround_ms;
        double gap_ms; // after the last byte of the first reply
        // Concerns the second request; the first is answered in each case.
        bool answered;
    } cases[] = {
        {"1200: t3.5 (32 ms) and a margin", 1200, false, 0, 32.1 + kMarginMs, true},
        {"1200: at once", 1200, false, 0, 0, false},
        {"1200: 20 ms, above t1.5 but inside t3.5", 1200, false, 0, 20, false},
        {"9600: t3.5 (4.0 ms) and a margin", 9600, false, 0, 4.0 + kMarginMs, true},
        {"9600: at once, 0.1 ms after the reply", 9600, false, 0, 0.1, false},
        {"9600 paced with a turnaround: t3.5 and a margin", 9600, true, 5, 4.0 + kMarginMs, true},
        {"19200: t3.5 (2.0 ms) and a margin", 19200, false, 0, 2.0 + kMarginMs, true},
        {"115200 paced: 1.75 ms and a margin", 115200, true, 0, 1.75 + kMarginMs, true},
    };
    for (const Case& c : cases) {
        ServerOptions options = frozen();
        // With 0 the meter does not pace its writes and takes its silences from the rate
        // LineMaster sets on the terminal.
        options.baud = c.paced ? c.baud : 0;
        options.turnaround_ms = c.turnaround_ms;
        MeterThread meter(options);
        LineMaster line(meter.path(), c.baud);
        ASSERT_TRUE(line.is_open()) << c.what;
        const LineTiming t = LineTiming::at(c.baud);

        const Bytes first = read_of(1, 2);
        const qint64 sent = line.send(first);
        // Half a second is ample even at 1200 bit/s, where the request takes 66.7 ms on the wire
        // and its silence 32.1 ms, so the reply can start after about 98.8 ms.
        const auto arrivals = line.read_until(sent + ms(500), reply_length(2));
        ASSERT_TRUE(is_reply_to(dpm::test::joined(arrivals), first)) << c.what;
        // The meter needed the silence after the request to see its end, then thought.
        const qint64 earliest = sent + 8 * t.byte_ns + t.t35_ns + ms(c.turnaround_ms);
        // With 9600 bit/s and a turnaround of 5 ms the bound is 8.33 + 4.01 + 5 = 17.34 ms after
        // the send. The wire time counts although the write itself reaches the meter at once.
        EXPECT_GE(arrival_of(arrivals, 0), earliest) << c.what;

        // The gap runs from the moment the last reply byte was read. For a gap of 0 that time has
        // already passed and the sleep returns at once.
        LineMaster::sleep_until(line.last_byte_ns() + ms(c.gap_ms));
        const Bytes second = read_of(1, 2);
        line.send(second);
        // The wait must outlast a possible reply, or silence would prove nothing. At 1200 bit/s it
        // is 150 + 32 = 182 ms, against the 98.8 ms after which an answer could start.
        const Bytes reply =
            line.read(reply_length(2), 150 + c.turnaround_ms + static_cast<int>(to_ms(t.t35_ns)));
        if (c.answered)
            EXPECT_TRUE(is_reply_to(reply, second)) << c.what;
        else
            EXPECT_TRUE(reply.empty()) << c.what << ": joined to the reply, answered by nobody";

        // A request sent too soon still counts as a request, so `requests` is 2 either way and
        // only the split between the other two counters changes.
        LineCounts expected;
        expected.requests = 2;
        expected.answered = c.answered ? 2 : 1;
        expected.too_soon = c.answered ? 0 : 1;
        // The whole struct is compared, so the counters not set here must have stayed at zero.
        EXPECT_EQ(meter.stop(), expected) << c.what;
    }
}

TEST(MeterLine, PausesInsideARequestBreakItAndAWrongCrcIsNotAnswered) {
    const Bytes request = read_of(1, 2);
    Bytes wrong = request;
    // Damages only the CRC at the end, so address, function and length remain those of a good
    // request.
    wrong.back() ^= 0x5A;
    // At 1200 bit/s: t1.5 is 13.75 ms and t3.5 32.1 ms, far wider than the
    // scheduling of a busy machine.
    struct Case {
        const char* what;
        Bytes bytes;
        std::size_t split; // the second piece's first byte; 0: in one write
        double pause_ms;   // after the first piece crossed the wire
        bool answered;
        LineCounts counts;
    } cases[] = {
        {"in one write", request, 0, 0, true, {.requests = 1, .answered = 1}},
        {"a pause of 4 ms (below t1.5)", request, 4, 4, true, {.requests = 1, .answered = 1}},
        {"a pause of 23 ms (above t1.5)", request, 4, 23, false, {.requests = 1, .broken = 1}},
        {"a pause of 50 ms (above t3.5): two frames",
         request,
         4,
         50,
         false,
         {.requests = 2, .bad_crc = 2}},
        {"a wrong CRC", wrong, 0, 0, false, {.requests = 1, .bad_crc = 1}},
    };
    for (const Case& c : cases) {
        // A new meter for each case keeps the counts and the line's last activity from carrying
        // over.
        MeterThread meter(frozen());
        LineMaster line(meter.path(), 1200);
        const LineTiming t = LineTiming::at(1200);
        if (c.split == 0) {
            line.send(c.bytes);
        } else {
            const qint64 at = line.send(part(c.bytes, 0, c.split));
            // The write returns long before the bytes have crossed the simulated wire, so their
            // wire time is added to the pause. Four bytes at 1200 bit/s take 33.3 ms; for a pause
            // of 23 ms the second piece is written 56.3 ms after the first.
            LineMaster::sleep_until(at + static_cast<qint64>(c.split) * t.byte_ns + ms(c.pause_ms));
            line.send(part(c.bytes, c.split, c.bytes.size()));
        }
        // Long enough for the slowest reply expected: 66.7 ms of bytes, a pause of 4 ms and 32.1
        // ms of silence come to about 103 ms.
        const Bytes reply = line.read(reply_length(2), 300);
        EXPECT_EQ(is_reply_to(reply, request), c.answered) << c.what;
        // A damaged or foreign reply would also fail is_reply_to, so an unanswered case must show
        // that no byte came at all.
        if (!c.answered) {
            EXPECT_TRUE(reply.empty()) << c.what;
        }
        EXPECT_EQ(meter.stop(), c.counts) << c.what;
    }
}

TEST(MeterLine, TheEchoReturnsTheRequestBeforeTheReply) {
    ServerOptions options = frozen();
    options.echo = true;
    options.baud = 9600; // paced: the echo and the reply byte by byte
    MeterThread meter(options);
    LineMaster line(meter.path(), 9600);
    const LineTiming t = LineTiming::at(9600);
    // The second round shows that neither the echo nor the reply of the first leaves anything
    // behind that spoils the next request.
    for (int exchange = 0; exchange < 2; ++exchange) {
        const Bytes request = read_of(1, 2);
        const qint64 sent = line.send(request);
        // Eight bytes of echo and nine of reply, 17 in all. Index 8 is thus the reply's first
        // byte, due no earlier than 9.37 + 4.01 = 13.38 ms after the send.
        const auto arrivals = line.read_until(sent + ms(500), 8 + reply_length(2));
        const Bytes got = dpm::test::joined(arrivals);
        ASSERT_EQ(got.size(), 8 + reply_length(2)) << exchange;
        EXPECT_EQ(part(got, 0, 8), request) << "the master hears its own request first";
        EXPECT_TRUE(is_reply_to(part(got, 8, got.size()), request)) << exchange;
        // The reply waits t3.5 after the request (and its echo) ended; its first
        // byte takes a byte time.
        EXPECT_GE(arrival_of(arrivals, 8), sent + 9 * t.byte_ns + t.t35_ns) << exchange;
        // Without this pause the second request would be joined to the first reply and go
        // unanswered.
        LineMaster::sleep_until(line.last_byte_ns() + t.t35_ns + ms(kMarginMs));
    }
    EXPECT_EQ(meter.stop(), (LineCounts{.requests = 2, .answered = 2, .echoes = 2}));
}

TEST(MeterLine, ALateReplyComesAfterTheMastersTimeOutAndTheMetersAnswerMeanwhile) {
    struct Case {
        const char* what;
        bool paced;
        double second_at_ms; // the second request, after the first
        long second_registers;
        // Whether the late reply falls due while the second reply is on the
        // wire, and so follows it at once.
        bool behind_second;
    } cases[] = {
        {"the master asks again after its time-out", false, 101, 4, false},
        {"the second reply is on the wire when the late one falls due", true, 90, 52, true},
    };
    for (const Case& c : cases) {
        // In the paced case the second request goes out at 90 ms, has crossed by 98.3 and is
        // answered from about 102.3. Its 109-byte reply lasts 113.5 ms, to about 216 ms, so the
        // late reply, due from about 128.3 ms, has to wait behind it. In the other case the
        // 13-byte reply is out before the late one falls due.
        ServerOptions options = frozen();
        options.master_timeout_ms = 100;
        options.baud = c.paced ? 9600 : 0;
        MeterThread meter(options, [](MeterServer& server) {
            // Makes the first request to address 1 late by 20 ms beyond the master's time-out. The
            // plan runs before the pseudo-terminal opens, so it is in place before a byte can
            // arrive.
            server.faults_at(1)->at(1, Fault{FaultKind::Late, 20});
        });
        LineMaster line(meter.path(), 9600);
        const LineTiming t = LineTiming::at(9600);
        const Bytes first = read_of(1, 2);
        const Bytes second = read_of(1, c.second_registers);
        const qint64 sent = line.send(first);
        // Without a count this reads for the full time, so it both proves the silence and sets the
        // moment of the second send.
        EXPECT_TRUE(line.read_until(sent + ms(c.second_at_ms)).empty())
            << c.what << ": nothing until the master gives up";
        line.send(second);
        const std::size_t second_length = reply_length(c.second_registers);
        const auto arrivals = line.read_until(sent + ms(700), second_length + reply_length(2));
        const Bytes got = dpm::test::joined(arrivals);
        // Stops the test here on a short read, since the slices below rely on the full length.
        ASSERT_EQ(got.size(), second_length + reply_length(2)) << c.what;
        EXPECT_TRUE(is_reply_to(part(got, 0, second_length), second))
            << c.what << ": the later request is answered first";
        EXPECT_TRUE(is_reply_to(part(got, second_length, got.size()), first)) << c.what;
        const qint64 late_at = arrival_of(arrivals, second_length);
        // The time-out is counted from the end of the request on the wire, so the bound is 8.33 +
        // 120 = 128.33 ms after the send.
        EXPECT_GE(late_at, sent + 8 * t.byte_ns + ms(100 + 20)) << c.what;
        if (c.behind_second) {
            // One frame at a time: it starts where the second reply ends.
            const qint64 second_end = arrival_of(arrivals, second_length - 1);
            EXPECT_LT(late_at - second_end, ms(50)) << c.what;
        }
        // The late reply has a counter of its own and does not count as answered, which is why two
        // replies give one of each.
        EXPECT_EQ(meter.stop(), (LineCounts{.requests = 2, .answered = 1, .late = 1})) << c.what;
    }
}

TEST(MeterLine, NoiseComesBeforeTheRequestItIsPlannedFor) {
    struct Case {
        const char* what;
        int before;    // the line request the noise comes before
        double gap_ms; // of the request after the noise
        bool answered;
    } cases[] = {
        {"when the line opens", 1, 4.0 + kMarginMs, true},
        {"after the first reply", 2, 4.0 + kMarginMs, true},
        {"a request at once after the noise", 2, 0.1, false},
    };
    for (const Case& c : cases) {
        ServerOptions options = frozen();
        // Six bytes of noise, keyed by the number of the request on the line that they precede.
        options.noise.before[c.before] = 6;
        MeterThread meter(options);
        LineMaster line(meter.path(), 9600);
        const LineTiming t = LineTiming::at(9600);
        int answered = 0;
        qint64 sent = 0;
        // Noise planned before request 2 appears only once request 1 has been dealt with, so that
        // exchange is completed first.
        if (c.before == 2) {
            const Bytes first = read_of(1, 2);
            sent = line.send(first);
            ASSERT_TRUE(is_reply_to(line.read(reply_length(2), 500), first)) << c.what;
            ++answered;
        }
        const auto noise = line.read_until(steady_ns() + ms(200), 6);
        ASSERT_EQ(dpm::test::joined(noise).size(), 6u) << c.what;
        if (c.before == 2) {
            // Just after the reply (two byte times), which came t3.5 after the request.
            EXPECT_GE(noise.front().at_ns, sent + 10 * t.byte_ns + t.t35_ns) << c.what;
        }

        // Noise occupies the line like a frame, so the silence is counted from its last byte. A
        // request 0.1 ms later is joined to it and answered by nobody, while one after 9 ms is
        // answered.
        LineMaster::sleep_until(line.last_byte_ns() + ms(c.gap_ms));
        const Bytes request = read_of(1, 2);
        line.send(request);
        // An answer could start after 8.33 + 4.01 = 12.3 ms, so 150 ms without a byte shows that
        // none is coming.
        const Bytes reply = line.read(reply_length(2), 150);
        EXPECT_EQ(is_reply_to(reply, request), c.answered) << c.what;
        // Adds the expected outcome, 0 or 1. In the last case that leaves 1 answered out of 2
        // requests, and the difference is the one counted too soon.
        answered += c.answered;
        const int requests = c.before == 2 ? 2 : 1;
        EXPECT_EQ(meter.stop(), (LineCounts{.requests = requests,
                                            .answered = answered,
                                            .too_soon = requests - answered,
                                            .noise_bursts = 1}))
            << c.what;
    }
}

TEST(MeterLine, ABusOfSeveralAddressesAnswersEachOnTheOneLine) {
    ServerOptions options = frozen();
    options.address = 1;
    // All three addresses are served by one meter on one terminal, so they share the line's
    // silences and its counters.
    options.more_addresses = {2, 3};
    MeterThread meter(options);
    LineMaster line(meter.path(), 9600);
    const LineTiming t = LineTiming::at(9600);
    // Address 4 has no meter, and asking 2 again afterwards shows that an unanswered request does
    // not block the bus.
    for (std::uint8_t address : {1, 2, 3, 4, 2}) {
        const Bytes request = read_of(address, 2);
        line.send(request);
        const Bytes reply = line.read(reply_length(2), 150);
        if (address <= 3)
            EXPECT_TRUE(is_reply_to(reply, request)) << "meter " << int{address};
        else
            EXPECT_TRUE(reply.empty()) << "no meter at " << int{address};
        // After address 4 the last byte is still that of the previous reply, so this returns at
        // once; the 150 ms spent waiting in vain were silence enough.
        LineMaster::sleep_until(line.last_byte_ns() + t.t35_ns + ms(kMarginMs));
    }
    // The request to address 4 was well formed, so it counts as not ours and not as a fault.
    EXPECT_EQ(meter.stop(), (LineCounts{.requests = 5, .answered = 4, .not_ours = 1}));
}

TEST(MeterLine, OverTcpTheGatewayFramesByContentAndTheLineFaultsStillApply) {
    const Bytes request = read_of(1, 2);
    struct Case {
        const char* what;
        // Two requests back to back are both answered here, because over TCP frames are told apart
        // by content. On the pseudo-terminal the same bytes would be one joined frame, too soon.
        int requests; // in one write
        bool echo;
        bool late;
        int noise_before;  // line request; 0: none
        std::size_t bytes; // what the client gets
        LineCounts counts;
    } cases[] = {
        {"two requests in one write, both answered",
         2,
         false,
         false,
         0,
         2 * reply_length(2),
         {.requests = 2, .answered = 2}},
        {"an echo before the reply",
         1,
         true,
         false,
         0,
         8 + reply_length(2),
         {.requests = 1, .answered = 1, .echoes = 1}},
        {"a late reply after the master's time-out",
         1,
         false,
         true,
         0,
         reply_length(2),
         {.requests = 1, .late = 1}},
        {"noise after the reply, before the second request",
         1,
         false,
         false,
         2,
         reply_length(2) + 6,
         {.requests = 1, .answered = 1, .noise_bursts = 1}},
    };
    for (const Case& c : cases) {
        ServerOptions options = frozen();
        options.echo = c.echo;
        options.master_timeout_ms = 100;
        // Request numbers start at 1, so 0 is free to mean no noise.
        if (c.noise_before) options.noise.before[c.noise_before] = 6;
        // Capturing the loop's case by reference works because the plan has run by the time the
        // MeterThread constructor returns.
        MeterThread meter(options, [&](MeterServer& server) {
            if (c.late) server.faults_at(1)->at(1, Fault{FaultKind::Late, 20});
        });
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, meter.tcp_port());
        ASSERT_TRUE(socket.waitForConnected(3000)) << c.what;
        const qint64 sent = steady_ns();
        const QByteArray frame(reinterpret_cast<const char*>(request.data()),
                               static_cast<qsizetype>(request.size()));
        socket.write(frame.repeated(c.requests));
        // No event loop runs in the test's thread, so the bytes are pushed to the socket
        // explicitly.
        socket.flush();
        QByteArray got;
        qint64 first_at = 0;
        // Ends when the expected bytes are in or when a full second passes without new ones. TCP
        // may split or merge the frames, so the number of reads means nothing.
        while (static_cast<std::size_t>(got.size()) < c.bytes && socket.waitForReadyRead(1000)) {
            if (got.isEmpty()) first_at = steady_ns();
            got += socket.readAll();
        }
        ASSERT_EQ(static_cast<std::size_t>(got.size()), c.bytes) << c.what;
        const Bytes bytes(got.begin(), got.end());
        // Skips the eight echoed bytes. Without an echo, the second of two replies starts at 0 + 1
        // * 9 = 9. Noise follows the reply and is checked only through the total length.
        const std::size_t reply_at = c.echo ? 8 : 0;
        if (c.echo) {
            EXPECT_EQ(part(bytes, 0, 8), request) << c.what;
        }
        for (int k = 0; k < c.requests; ++k) {
            const std::size_t at = reply_at + static_cast<std::size_t>(k) * reply_length(2);
            EXPECT_TRUE(is_reply_to(part(bytes, at, at + reply_length(2)), request)) << c.what;
        }
        if (c.late) {
            // Time-out and lateness only: no wire time is added, unlike on the pseudo-terminal.
            EXPECT_GE(first_at, sent + ms(100 + 20)) << c.what;
        }
        socket.disconnectFromHost();
        EXPECT_EQ(meter.stop(), c.counts) << c.what;
    }
}

namespace {

struct MeterRun {
    // Stays -1 unless the program ended by itself, so a crash or a kill cannot look like an exit
    // code.
    int code = -1;
    QString err;
};

// dpm-meter with `args` until it has printed its line, or until it gave up.
class MeterProgram {
public:
    explicit MeterProgram(const QStringList& args) {
        process_.start(QStringLiteral(DPM_METER_BIN), args);
        // False after five seconds without output, and also when the program ends or fails to
        // start before it prints.
        started_ = process_.waitForReadyRead(5000);
    }
    ~MeterProgram() { stop(); }
    bool started() const { return started_; }
    // Asks the program to end, which lets it print its counts, and then collects what it wrote to
    // standard error. The state check lets the destructor call this again after a test has done
    // so.
    MeterRun stop() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            process_.waitForFinished(3000);
        }
        return {process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1,
                QString::fromUtf8(process_.readAllStandardError())};
    }

private:
    QProcess process_;
    bool started_ = false;
};

} // namespace

TEST(MeterProcess, LogsEveryFrameOnTheLineAndCountsThemOnExit) {
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("line"));
    const QString log = dir.filePath(QStringLiteral("line.log"));
    // 4@2 means four bytes of noise before the second request on the line.
    MeterProgram meter({QStringLiteral("--pty"), link, QStringLiteral("--frozen"),
                        QStringLiteral("--echo"), QStringLiteral("--noise"), QStringLiteral("4@2"),
                        QStringLiteral("--log"), log});
    ASSERT_TRUE(meter.started());
    LineMaster line(link, 9600);
    const LineTiming t = LineTiming::at(9600);
    const Bytes request = read_of(1, 2);
    const std::size_t exchange = 8 + reply_length(2); // the echo, then the reply

    line.send(request);
    // Reads exactly the 17 bytes of echo and reply, so the noise that follows is left for the next
    // read.
    ASSERT_EQ(line.read(exchange, 500).size(), exchange);
    ASSERT_EQ(line.read(4, 200).size(), 4u) << "the noise before the second request";
    line.send(request); // at once: joined to the noise
    // Asks for all 17 bytes, so a reply sent by mistake would be seen as well; the eight that come
    // are the echo alone.
    EXPECT_EQ(line.read(exchange, 150).size(), 8u) << "its echo, no reply";
    LineMaster::sleep_until(line.last_byte_ns() + t.t35_ns + ms(kMarginMs));
    line.send(request);
    ASSERT_EQ(line.read(exchange, 500).size(), exchange);

    // The meter is ended before its log is opened, so the counts and the log cover all three
    // requests.
    const MeterRun run = meter.stop();
    EXPECT_EQ(run.code, 0);
    EXPECT_TRUE(run.err.contains(QStringLiteral(
        "line: requests 3, answered 2, late 0, silent 0, not ours 0, too soon 1, collided 0, "
        "broken 0, bad crc 0, echoes 3, noise bursts 1")))
        << run.err.toStdString();

    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Trimming removes the final newline, which would otherwise yield an empty eleventh entry.
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 10) << "a heading and nine frames";
    EXPECT_TRUE(lines[0].startsWith("# time_s\tline\tdirection\tgap_ms\tbytes\tverdict"));
    const QByteArray hex =
        QByteArray(reinterpret_cast<const char*>(request.data()), 8).toHex(' ').toUpper();
    // The first exchange gives three frames, the noise one, the joined request two as it has no
    // reply, and the last exchange three: nine in all.
    struct Expected {
        const char* direction;
        const char* verdict;
    } expected[] = {{"request", "answered"},
                    {"echo", "sent"},
                    {"reply", "sent"},
                    {"noise", "sent"},
                    {"request", "too soon: joined"},
                    {"echo", "sent"},
                    {"request", "answered"},
                    {"echo", "sent"},
                    {"reply", "sent"}};
    double last_time = 0;
    for (int k = 0; k < 9; ++k) {
        // The heading is entry 0, so frame k is at k + 1. The fields are time, line, direction,
        // gap, bytes and verdict, indexed 0 to 5 below.
        const QList<QByteArray> f = lines[k + 1].split('\t');
        ASSERT_EQ(f.size(), 6) << lines[k + 1].toStdString();
        bool ok = false;
        const double time = f[0].toDouble(&ok);
        EXPECT_TRUE(ok && time >= 0) << lines[k + 1].toStdString();
        if (f[2] != "echo") { // an echo starts with its request
            EXPECT_GE(time, last_time) << lines[k + 1].toStdString();
            last_time = time;
        }
        EXPECT_EQ(f[1], "pty");
        EXPECT_EQ(f[2], expected[k].direction) << k;
        EXPECT_EQ(f[5], expected[k].verdict) << k;
        // Holds for the joined request too: the noise has its own entry and is not mixed into the
        // request's bytes.
        if (f[2] == "request" || f[2] == "echo") {
            EXPECT_EQ(f[4], hex) << k;
        }
    }
    EXPECT_EQ(lines[1].split('\t')[3], "-") << "nothing on the line before the first request";
    // The log shows the gaps to the microsecond.
    const double t35_ms = to_ms(t.t35_ns) - 0.0005;
    // Entry 5 is the request sent straight after the noise, entry 7 the one sent after a full
    // silence. The limit lies half a microsecond below t3.5 because of rounding: 4.010416 ms may
    // be logged as 4.010, which is still above 4.009916.
    const double too_soon_gap = lines[5].split('\t')[3].toDouble();
    const double answered_gap = lines[7].split('\t')[3].toDouble();
    EXPECT_LT(too_soon_gap, t35_ms);
    EXPECT_GE(answered_gap, t35_ms);
    const double reply_gap = lines[3].split('\t')[3].toDouble();
    EXPECT_GE(reply_gap, t35_ms) << "a reply only after the request's silence";
}

TEST(MeterProcess, RefusesLineOptionsItCannotReadAndALogThatIsASymlink) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("target"));
    {
        // The inner scope closes the file, so its text is on disk before the program runs.
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep\n");
    }
    const QString symlink = dir.filePath(QStringLiteral("planted.log"));
    // The link is created at the second path and points to the first.
    ASSERT_TRUE(QFile::link(target, symlink));
    struct Case {
        QStringList args;
        // Text the refusal has to contain, so a case cannot pass because some other option was
        // rejected.
        const char* says;
    } cases[] = {
        {{QStringLiteral("--late"), QStringLiteral("5")}, "--late takes MS@N"},
        {{QStringLiteral("--late"), QStringLiteral("x@1")}, "--late takes MS@N"},
        {{QStringLiteral("--late"), QStringLiteral("5@0")}, "--late takes MS@N"},
        {{QStringLiteral("--noise"), QStringLiteral("0@1")}, "noise bytes are 1..4096"},
        {{QStringLiteral("--noise"), QStringLiteral("3")}, "noise needs N@K"},
        {{QStringLiteral("--noise"), QStringLiteral("3@0")}, "request numbers start at 1"},
        {{QStringLiteral("--master-timeout"), QStringLiteral("0")}, "--master-timeout"},
        {{QStringLiteral("--log"), symlink}, "is a symlink"},
        {{QStringLiteral("--log"), dir.path()}, "--log"},
    };
    for (const auto& c : cases)
        dpm::test::expect_meter_refuses(dir, c.args, c.says);
    // Read after all the cases have run: the refusal has to come before the log is opened for
    // writing, or the text would be cut off or added to.
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "keep\n") << "the symlink's target is untouched";
}
