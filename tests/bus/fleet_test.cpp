// The fleet over two lines of virtual meters: the fixture's meter at
// address 1 on its pseudo-terminal, and a bus of two meters at 7 and 9 (none
// at the line's own address 1) behind an RTU-over-TCP gateway. Each meter is
// asked at its own address on its own line; a stop ends the exchange on the
// wire; a meter that goes silent and comes back is told of once each way; a
// gateway that is not there is left out or called again as asked.

#include "bus/fleet.h"
#include "support/await.h"
#include "support/meter_fixture.h"

#include "meter_server.h"

#include <QElapsedTimer>
#include <QTcpServer>

#include <set>

namespace dpm::test {
namespace {

struct Poll {
    int line, meter;
    bool ok;
    int values; // of the first block
    double voltage;
    bool grids;
    int row;
};

class FleetTest : public MeterFixture {
protected:
    void SetUp() override {
        MeterFixture::SetUp();
        meter::ServerOptions o;
        o.address = 7;
        o.more_addresses = {9};
        o.frozen = true;
        bus = std::make_unique<meter::MeterServer>(bus_image, bus_faults, o);
        const auto listening = bus->listen_tcp(QHostAddress::LocalHost, 0);
        ASSERT_TRUE(listening) << listening.error().toStdString();
    }
    void TearDown() override {
        fleet.reset();
        MeterFixture::TearDown();
        bus.reset();
    }

    static app::Endpoint endpoint(const QString& text) {
        const auto e = app::parse_endpoint(text);
        EXPECT_TRUE(e.ok()) << text.toStdString();
        return e.ok() ? *e : app::Endpoint{};
    }
    static bus::FleetLine line(const app::Endpoint& at, std::vector<int> addresses,
                               int timeout_ms = 150) {
        bus::FleetLine l;
        l.endpoint = at;
        l.timeout_ms = timeout_ms;
        for (const int a : addresses)
            l.meters.push_back({*link::DeviceAddress::from(a), std::nullopt});
        return l;
    }
    bus::FleetLine serial_line() const { return line(endpoint(link_path), {1}); }
    bus::FleetLine gateway_line(int timeout_ms = 150) const {
        return line(endpoint(QStringLiteral("127.0.0.1:%1").arg(bus->tcp_port())), {7, 9},
                    timeout_ms);
    }

    // The fleet on the fixture's jobs and prompt, everything it tells recorded.
    void make(std::vector<bus::FleetLine> lines, bus::FleetOptions options = {}) {
        if (fleet) {
            // A new line on the same pseudo-terminal knows nothing of the old
            // one's last frame: the line's silence after it is kept here.
            fleet.reset();
            QTest::qWait(20);
        }
        fleet = std::make_unique<bus::Fleet>(
            bus::FleetContext{app.jobs, prompt, app.ports, app.clock}, options);
        for (bus::FleetLine& l : lines)
            ASSERT_TRUE(fleet->add_line(std::move(l)));
        QObject::connect(fleet.get(), &bus::Fleet::polled,
                         [this](int l, int m, bool ok, const bus::BusMeter& read, int row) {
                             const link::Values& first = read.blocks[0];
                             polls.push_back({l, m, ok, static_cast<int>(first.size()),
                                              first.empty() ? 0 : first[0], read.data != nullptr,
                                              row});
                         });
        QObject::connect(fleet.get(), &bus::Fleet::meter_silent,
                         [this](int l, int m, const QString&) {
                             silent.push_back({l, m});
                         });
        QObject::connect(fleet.get(), &bus::Fleet::meter_back, [this](int l, int m) {
            back.push_back({l, m});
        });
        QObject::connect(fleet.get(), &bus::Fleet::message,
                         [this](const QString& text) { messages << text; });
    }
    // The addresses the requests on line `l` went to.
    std::multiset<int> requested(int l) const {
        std::multiset<int> to;
        for (const link::TrafficEntry& e : fleet->traffic(l).entries())
            if (e.kind == link::FrameKind::Request && !e.bytes.empty()) to.insert(e.bytes[0]);
        return to;
    }
    int polls_of(int l, bool ok) const {
        return static_cast<int>(std::count_if(
            polls.begin(), polls.end(), [&](const Poll& p) { return p.line == l && p.ok == ok; }));
    }

    meter::MeterImage bus_image{meter::RecordMemory{10, 424, -1}};
    meter::FaultPlan bus_faults;
    std::unique_ptr<meter::MeterServer> bus;
    std::unique_ptr<bus::Fleet> fleet;
    std::vector<Poll> polls;
    std::vector<std::pair<int, int>> silent, back;
    QStringList messages;
};

// Both ways of keeping a poll: plain values (the agent) and the grids besides (dpm-cli).
TEST_F(FleetTest, EachMeterIsAskedAtItsOwnAddressOnItsOwnLineAndItsBlocksComeWithThePoll) {
    for (const bus::Grids grids : {bus::Grids::None, bus::Grids::Kept}) {
        SCOPED_TRACE(grids == bus::Grids::Kept ? "grids kept" : "values only");
        polls.clear();
        bus::FleetOptions o;
        o.rounds = 2;
        o.grids = grids;
        make({serial_line(), gateway_line()}, o);
        await(fleet->start());
        await(fleet->ended());

        ASSERT_EQ(polls.size(), 6u);
        for (const Poll& p : polls) {
            EXPECT_TRUE(p.ok) << "line " << p.line << " meter " << p.meter;
            EXPECT_EQ(p.values, 26);
            EXPECT_GT(p.voltage, 200) << "volts, as the meter sends";
            EXPECT_LT(p.voltage, 260);
            EXPECT_EQ(p.grids, grids == bus::Grids::Kept);
            EXPECT_EQ(p.row, grids == bus::Grids::Kept ? 2 : 0) << "the grids hold the last poll";
        }
        EXPECT_EQ(fleet->grids(1, 1) != nullptr, grids == bus::Grids::Kept);
        // The gateway's line has no meter at its own address 1: each request went to 7 or 9.
        const std::multiset<int> to = requested(1);
        EXPECT_EQ(to.count(1), 0u);
        EXPECT_EQ(to.count(7), to.count(9));
        EXPECT_EQ(to.count(7) + to.count(9), to.size());
        EXPECT_EQ(to.count(7), 10u) << "page lock and page read, then four blocks a round";
        EXPECT_EQ(requested(0), (std::multiset<int>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
        EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    }
}

TEST_F(FleetTest, AStopEndsTheExchangeOnTheWireAndEveryPoll) {
    bus_faults.silence(1, 0); // meter 7 never answers: its line waits out a long time-out
    bus::FleetOptions o;
    o.rounds = 0; // until stopped
    make({serial_line(), gateway_line(30000)}, o);
    await(fleet->start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return requested(1).count(7) == 1; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return polls_of(0, true) >= 2; }, 5000))
        << "the other line goes on meanwhile";

    QElapsedTimer stopping;
    stopping.start();
    await(fleet->stop());
    EXPECT_LT(stopping.elapsed(), 10000) << "the exchange was ended, not its time-out waited out";
    EXPECT_TRUE(settle(app, 2000)) << "every poll ended";
    EXPECT_EQ(polls_of(1, false), 0) << "a stopped exchange is neither a read nor a miss";
    EXPECT_TRUE(silent.empty());
    const auto sent = fleet->traffic(0).entries().size() + fleet->traffic(1).entries().size();
    QTest::qWait(300);
    EXPECT_EQ(fleet->traffic(0).entries().size() + fleet->traffic(1).entries().size(), sent)
        << "nothing sent after the stop";
}

TEST_F(FleetTest, AFleetGoneWhilePollingLeavesItsPollsWhatTheyTalkThrough) {
    bus_faults.silence(1, 0);
    bus::FleetOptions o;
    o.rounds = 0;
    make({serial_line(), gateway_line(30000)}, o);
    await(fleet->start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return requested(1).count(7) == 1; }, 5000));
    fleet.reset(); // mid-exchange, without stop(): the polls wind down on their own
    EXPECT_TRUE(settle(app, 5000));
}

TEST_F(FleetTest, AMeterThatGoesSilentAndComesBackIsToldOfOnceEachWay) {
    bus->faults_at(9)->silence(1, 1); // its first page lock unanswered, then it answers
    bus::FleetOptions o;
    o.rounds = 4;
    make({gateway_line()}, o);
    await(fleet->start());
    await(fleet->ended());

    EXPECT_EQ(silent, (std::vector<std::pair<int, int>>{{0, 1}}));
    EXPECT_EQ(back, (std::vector<std::pair<int, int>>{{0, 1}}));
    EXPECT_EQ(polls_of(0, false), 1);
    EXPECT_EQ(polls_of(0, true), 7) << "meter 9 tried again the next round";
    const QString meter = QStringLiteral("127.0.0.1:%1 address 9").arg(bus->tcp_port());
    ASSERT_EQ(messages.size(), 2) << messages.join('\n').toStdString();
    EXPECT_TRUE(messages[0].startsWith(meter + QStringLiteral(": "))) << messages[0].toStdString();
    EXPECT_GT(messages[0].size(), meter.size() + 2) << "with the reason";
    EXPECT_EQ(messages[1], meter + QStringLiteral(": answers again"));
}

TEST_F(FleetTest, TheFrontEndsWordingNamesTheMeterWithOrWithoutItsLine) {
    bus::FleetWording w;
    w.meter = QStringLiteral("%1地址 %2");
    w.silent = QStringLiteral("%1：%2，稍后重试");
    const struct {
        bool name_lines;
        QString name;
    } cases[] = {{false, QStringLiteral("地址 9")},
                 {true, QStringLiteral("127.0.0.1:%1 地址 9").arg(bus->tcp_port())}};
    for (const auto& c : cases) {
        bus::FleetOptions o;
        o.name_lines = c.name_lines;
        o.wording = w;
        make({gateway_line()}, o);
        EXPECT_EQ(fleet->meter_name(0, 1), c.name);
    }
}

TEST_F(FleetTest, AGatewayNotThereIsLeftOutOrCalledAgainAsAsked) {
    QTcpServer probe; // a port nobody listens on once the probe is closed
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 closed = probe.serverPort();
    probe.close();
    const QString name = QStringLiteral("127.0.0.1:%1").arg(closed);
    for (const bus::Unreached unreached : {bus::Unreached::LeftOut, bus::Unreached::CalledAgain}) {
        const bool again = unreached == bus::Unreached::CalledAgain;
        SCOPED_TRACE(again ? "called again" : "left out");
        polls.clear();
        silent.clear();
        messages.clear();
        bus::FleetOptions o;
        o.rounds = 2;
        o.unreached = unreached;
        make({serial_line(), line(endpoint(name), {7})}, o);
        await(fleet->start());
        await(fleet->ended());

        ASSERT_FALSE(messages.isEmpty());
        EXPECT_TRUE(messages[0].startsWith(name + QStringLiteral(": ")))
            << messages[0].toStdString();
        EXPECT_EQ(fleet->polled_line(1), again);
        EXPECT_EQ(polls_of(0, true), 2) << "the other line is polled all the same";
        EXPECT_EQ(polls_of(1, false), again ? 2 : 0) << "each round its meter fails at once";
        EXPECT_EQ(silent.size(), again ? 1u : 0u);
    }
}

} // namespace
} // namespace dpm::test
