// The engine on a line as strict as the field's: a virtual meter (or a bus of
// them) that cuts frames by silence and leaves a request sent too soon
// unanswered, echoes, late replies that fall into another meter's exchange,
// noise between exchanges, and the line's extra gap.

#include "support/meter_fixture.h"

#include "link/frame.h"

#include <QFile>
#include <QSignalSpy>

using namespace dpm;
using namespace dpm::link;
using dpm::meter::Fault;
using dpm::meter::FaultKind;
using test::await;
using test::Via;

namespace {

// A line of its own to a virtual meter (or bus) set up as each test needs.
class StrictLine : public test::MeterFixture {
protected:
    void start(meter::ServerOptions options, Via via = Via::Serial) {
        options.frozen = true;
        strict = std::make_unique<meter::MeterServer>(image, faults, options);
        const QString path = dir.filePath(QStringLiteral("strict"));
        ASSERT_TRUE(strict->open_pty(path));
        ASSERT_TRUE(strict->listen_tcp(QHostAddress::LocalHost, 0));
        ports.set(3, path);
        configure([](LinkSettings& s) { s.com_port = 3; });
        if (via == Via::Tcp) {
            tcp.set_remote_host(QStringLiteral("127.0.0.1"));
            tcp.set_remote_port(QString::number(strict->tcp_port()));
            QSignalSpy connected(&tcp, &TcpLink::connected);
            tcp.connect_to_host();
            ASSERT_TRUE(connected.wait(2000));
            configure([](LinkSettings& s) { s.use_tcp = true; });
        }
    }
    Values block_of(meter::MeterImage& meter, int first) const {
        Values v;
        for (int k = 0; k < 26; ++k)
            v.push_back(meter.get_float(first + 2 * k));
        return v;
    }
    // No request was sent into another frame's silence or broken up.
    void expect_clean_line() const {
        const meter::LineCounts& c = strict->counts();
        EXPECT_EQ(c.too_soon, 0) << meter::to_string(c);
        EXPECT_EQ(c.collided, 0) << meter::to_string(c);
        EXPECT_EQ(c.broken, 0) << meter::to_string(c);
    }
    std::unique_ptr<meter::MeterServer> strict;
};

TEST_F(StrictLine, ABusOfEightIsPolledWithNoRequestInsideTheSilence) {
    meter::ServerOptions o;
    o.baud = 19200; // replies at line speed, so each exchange ends as on a real line
    o.more_addresses = {2, 3, 4, 5, 6, 7, 8};
    start(o);
    configure([](LinkSettings& s) { s.baud = 19200; });
    auto engine = make_engine();
    for (int round = 0; round < 2; ++round)
        for (std::uint8_t a = 1; a <= 8; ++a) {
            engine->set_address(DeviceAddress::from(a));
            ASSERT_TRUE(await(engine->lock_set(0))) << int(a);
            for (int block : {0x0100, 0x0160, 0x01C0, 0x0220})
                ASSERT_EQ(*await(engine->TX(block, ResultKind::Single, 52)),
                          block_of(*strict->image_at(a), block))
                    << "meter " << int(a);
        }
    expect_clean_line();
    EXPECT_EQ(strict->counts().answered, 2 * 8 * 5);
    EXPECT_EQ(engine->requests_sent(), 2 * 8 * 5) << "not one retry";
}

struct LateCase {
    const char* what;
    Via via;
    // What the engine asks of meter 2 while meter 1's late reply comes in.
    std::function<QCoro::Task<bool>(Engine&, meter::MeterImage&)> ask;
};

QCoro::Task<bool> read_same_block(Engine& e, meter::MeterImage& meter2) {
    const auto v = co_await e.TX(0x0100, ResultKind::Single, 52);
    co_return v && (*v)[0] == meter2.get_float(0x0100) && (*v)[25] == meter2.get_float(0x0132);
}
QCoro::Task<bool> select_page(Engine& e, meter::MeterImage& meter2) {
    meter2.set_reported_position(5);
    const bool ok = bool(co_await e.lock_set(0));
    co_return ok&& meter2.page_register() == 0;
}
QCoro::Task<bool> write_value(Engine& e, meter::MeterImage& meter2) {
    const bool ok = bool(co_await e.TX_set(WriteKind::Single, 68, 2.5f));
    co_return ok&& meter2.get_float(68) == 2.5f;
}

class LateReplies : public StrictLine, public ::testing::WithParamInterface<LateCase> {};

TEST_P(LateReplies, MeterOnesLateReplyIsDroppedAndMeterTwosOwnTaken) {
    const LateCase& c = GetParam();
    meter::ServerOptions o;
    o.more_addresses = {2};
    // Meter 1's reply comes 20 ms after the engine's 150 ms time-out, while
    // meter 2 takes 40 ms to think: it lands inside meter 2's exchange.
    o.master_timeout_ms = fast().timeout_ms;
    o.turnaround_ms = 40;
    start(o, c.via);
    faults.at(1, Fault{FaultKind::Late, 20});
    EngineOptions one_try = fast();
    one_try.read_attempts = 1; // as the bus poll reads
    auto engine = make_engine(one_try);

    engine->set_address(DeviceAddress::from(1));
    const auto missed = await(engine->TX(0x0100, ResultKind::Single, 52));
    ASSERT_FALSE(missed);
    EXPECT_EQ(missed.error().error, LinkError::NoReply);
    engine->set_address(DeviceAddress::from(2));
    EXPECT_TRUE(await(c.ask(*engine, *strict->image_at(2)))) << c.what;
    EXPECT_EQ(strict->counts().late, 1) << c.what;
    EXPECT_GE(app.traffic.since_start().strays, 1) << c.what;
    EXPECT_EQ(engine->requests_sent(), 2) << c.what;
    if (c.via == Via::Serial) expect_clean_line();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LateReplies,
    ::testing::Values(LateCase{"read of the same block, serial", Via::Serial, read_same_block},
                      LateCase{"page select, serial", Via::Serial, select_page},
                      LateCase{"write, serial", Via::Serial, write_value},
                      LateCase{"read of the same block, TCP", Via::Tcp, read_same_block},
                      LateCase{"page select, TCP", Via::Tcp, select_page},
                      LateCase{"write, TCP", Via::Tcp, write_value}),
    [](const auto& info) {
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
        return name;
    });

TEST_F(StrictLine, ALateAnswerToTheFirstTryServesTheRetryAndTheNextReadGetsItsOwn) {
    meter::ServerOptions o;
    o.master_timeout_ms = fast().timeout_ms;
    start(o, Via::Tcp); // where the tail of the late reply once spoilt the retry's
    faults.at(1, Fault{FaultKind::Late, 5});
    auto engine = make_engine();
    EXPECT_EQ(*await(engine->TX(0x0100, ResultKind::Single, 52)), block_of(image, 0x0100));
    EXPECT_EQ(*await(engine->TX(0x0160, ResultKind::Single, 52)), block_of(image, 0x0160))
        << "the retry's own reply, coming after, is no answer to the next read";
}

TEST_F(StrictLine, AnEchoingAdapterReadsAndWritesWithoutASetting) {
    meter::ServerOptions o;
    o.echo = true;
    start(o);
    auto engine = make_engine();
    EXPECT_EQ(*await(engine->TX(0x0100, ResultKind::Single, 52)), block_of(image, 0x0100));
    EXPECT_TRUE(await(engine->TX_set(WriteKind::Single, 68, 1.25f)));
    EXPECT_EQ(image.get_float(68), 1.25f);
    EXPECT_TRUE(await(engine->lock_set(0)));
    EXPECT_EQ(engine->requests_sent(), 3) << "no attempt lost to the echo";
    EXPECT_EQ(app.traffic.since_start().echoes, 3);
    EXPECT_EQ(app.traffic.since_start().strays, 0);
    expect_clean_line();
}

TEST_F(StrictLine, NoiseBetweenExchangesIsWaitedOutAndSetAside) {
    meter::ServerOptions o;
    o.noise.before = {{2, 16}, {4, 40}}; // after the replies of requests 1 and 3
    start(o);
    auto engine = make_engine();
    for (int block : {0x0100, 0x0160, 0x01C0, 0x0220})
        EXPECT_EQ(*await(engine->TX(block, ResultKind::Single, 52)), block_of(image, block));
    EXPECT_EQ(engine->requests_sent(), 4) << "each read answered at its first try";
    EXPECT_EQ(strict->counts().noise_bursts, 2);
    EXPECT_GE(app.traffic.since_start().strays, 2);
    expect_clean_line();
}

TEST_F(StrictLine, TheLinesGapIsKeptBeforeEveryRequest) {
    start({});
    const QString log = dir.filePath(QStringLiteral("line.log"));
    ASSERT_TRUE(strict->open_log(log));
    configure([](LinkSettings& s) { s.gap_ms = 30; });
    auto engine = make_engine();
    for (int k = 0; k < 4; ++k)
        ASSERT_TRUE(await(engine->TX(0, ResultKind::Int16, 2)));
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QList<double> gaps; // of each request after the first, as the meter heard them
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> f = line.split('\t');
        if (f.size() >= 4 && f[2] == "request" && f[3] != "-") gaps << f[3].toDouble();
    }
    ASSERT_EQ(gaps.size(), 3);
    for (double gap : gaps)
        EXPECT_GE(gap, 30.0 + 4.0) << "the gap on top of 3.5 characters at 9600 bit/s";
}

} // namespace
