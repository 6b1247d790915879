// The transaction engine against the virtual meter, over the pseudo-terminal
// and over TCP: outcomes, attempts, time-outs and refusals.

#include "support/meter_fixture.h"

#include <QElapsedTimer>
#include <QTimer>

using namespace dpm;
using namespace dpm::link;
using dpm::meter::Fault;
using dpm::meter::FaultKind;

namespace {

enum class Via { Serial, Tcp };

class EngineOverLink : public test::MeterFixture, public ::testing::WithParamInterface<Via> {
protected:
    void SetUp() override {
        MeterFixture::SetUp();
        if (GetParam() == Via::Tcp) use_tcp();
    }
    void fail_requests(FaultKind kind, std::initializer_list<int> requests, int delay_ms = 0) {
        for (int r : requests)
            faults.at(r, Fault{kind, delay_ms});
    }
    std::vector<double> regular_block_a() const {
        std::vector<double> v;
        for (int k = 0; k < 26; ++k)
            v.push_back(image.get_float(0x0100 + 2 * k));
        return v;
    }
};

TEST_P(EngineOverLink, ReadsDecodeByResultKind) {
    auto engine = make_engine();
    const Values block = engine->TX(0x0100, ResultKind::Single, 52).values;
    ASSERT_EQ(block.size(), 26u);
    EXPECT_EQ(block, regular_block_a());

    const Values page = engine->TX(0, ResultKind::Int16, 2).values;
    EXPECT_EQ(page, (Values{0, 0}));

    const Values params =
        engine->TX(116, ResultKind::Int32, 4).values; // integration on, integration time 1
    EXPECT_EQ(params, (Values{1, 1}));
    EXPECT_EQ(engine->requests_sent(), 3);
    EXPECT_FALSE(engine->MSComm1().is_open());
    EXPECT_FALSE(state.in_flight);
}

TEST_P(EngineOverLink, BadCrcThenGoodReplyReturnsTheSecondReply) {
    fail_requests(FaultKind::BadCrc, {1});
    auto engine = make_engine();
    const Values block = engine->TX(0x0100, ResultKind::Single, 52).values;
    EXPECT_EQ(block, regular_block_a());
    EXPECT_EQ(engine->requests_sent(), 2);
}

TEST_P(EngineOverLink, FailedReadsTakeThreeAttempts) {
    struct Case {
        FaultKind fault;
        int flag;
    } cases[] = {
        {FaultKind::Silent, kNoReply},
        {FaultKind::Exception, kBadReply}, // 5 bytes never reach the threshold
        {FaultKind::Short, kBadReply},
        {FaultKind::BadCrc, kBadReply},
        {FaultKind::Garbage, kBadReply},
    };
    for (const auto& c : cases) {
        faults.clear();
        const int first = faults.requests() + 1;
        fail_requests(c.fault, {first, first + 1, first + 2});
        auto engine = make_engine();
        const ReadResult r = engine->TX(0x0100, ResultKind::Single, 52);
        EXPECT_EQ(r.error, c.flag == kNoReply ? LinkError::NoReply : LinkError::BadReply)
            << static_cast<int>(c.fault);
        EXPECT_TRUE(r.values.empty());
        EXPECT_EQ(engine->requests_sent(), 3) << static_cast<int>(c.fault);
        EXPECT_EQ(state.rx_flag, c.flag) << static_cast<int>(c.fault);
        EXPECT_FALSE(engine->MSComm1().is_open());
        EXPECT_FALSE(engine->Timer1().isActive());
    }
}

TEST_P(EngineOverLink, WriteIsOneAttempt) {
    auto engine = make_engine();
    EXPECT_TRUE(engine->TX_set(WriteKind::Single, 0, 68, 1.25f));
    EXPECT_EQ(image.get_float(68), 1.25f);
    EXPECT_TRUE(engine->TX_set(WriteKind::Integer, 0, 118, 12.5f)); // ties to even: 12
    EXPECT_EQ(image.page0(119), 12);
    EXPECT_TRUE(engine->lock_set(static_cast<std::int32_t>(0x80000000u)));
    EXPECT_EQ(image.page_register(), static_cast<std::int32_t>(0x80000000u));

    fail_requests(FaultKind::Silent, {faults.requests() + 1});
    const int sent = engine->requests_sent();
    EXPECT_FALSE(engine->TX_set(WriteKind::Integer, 0, 118, 3));
    EXPECT_EQ(engine->requests_sent(), sent + 1);
    EXPECT_EQ(state.rx_flag, kNoReply);
}

TEST_P(EngineOverLink, NoPortNumberSendsNothing) {
    state.para[1] = 0;
    auto engine = make_engine();
    EXPECT_FALSE(engine->TX(0x0100, ResultKind::Single, 52).ok());
    EXPECT_EQ(engine->TX2(6, 636), false);
    EXPECT_EQ(engine->requests_sent(), 0);
    EXPECT_EQ(engine->last_error(), LinkError::NoPort);
    EXPECT_EQ(faults.requests(), 0);
}

TEST_P(EngineOverLink, RecordBlockReadIsOneRequest) {
    auto engine = make_engine();
    ASSERT_TRUE(engine->lock_set(1));
    ASSERT_TRUE(engine->TX2(6, 636));
    ASSERT_EQ(state.rx_buf.size(), 1277u);
    const auto record = image.record_bytes(0);
    EXPECT_TRUE(std::equal(record.begin(), record.end(), state.rx_buf.begin() + 3));
}

TEST_P(EngineOverLink, SecondTransactionDuringAWaitIsRefused) {
    fail_requests(FaultKind::Delay, {1}, 100);
    auto first = make_engine();
    auto second = make_engine();
    ReadResult nested;
    QTimer::singleShot(30, [&] { nested = second->TX(0x0160, ResultKind::Single, 52); });
    const Values block = first->TX(0x0100, ResultKind::Single, 52).values;
    EXPECT_EQ(block, regular_block_a());
    EXPECT_FALSE(nested.ok());
    EXPECT_EQ(second->last_error(), LinkError::Busy);
    EXPECT_EQ(second->requests_sent(), 0);
    EXPECT_EQ(faults.requests(), 1);
}

TEST_P(EngineOverLink, AbortEndsTheWaitWithoutMoreAttempts) {
    fail_requests(FaultKind::Silent, {1, 2, 3});
    auto engine = make_engine(EngineOptions{});
    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(100, [&] { engine->abort(); });
    EXPECT_FALSE(engine->TX(0x0100, ResultKind::Single, 52).ok());
    EXPECT_LT(clock.elapsed(), 900);
    EXPECT_EQ(engine->last_error(), LinkError::Aborted);
    EXPECT_EQ(engine->requests_sent(), 1);
    EXPECT_FALSE(state.in_flight);
}

TEST_P(EngineOverLink, OneValueReadIsASuccess) {
    auto engine = make_engine();
    const ReadResult page = engine->TX(1, ResultKind::Int16, 1);
    EXPECT_TRUE(page.ok());
    EXPECT_EQ(page.values, (Values{0}));
}

TEST_P(EngineOverLink, RepliesReachWhicheverEngineIsInFlight) {
    // No engine is wired to the socket: the router hands each reply to the
    // engine that waits, whichever was made first.
    auto main_window = make_engine();
    auto other_window = make_engine();
    EXPECT_EQ(other_window->TX(0x0100, ResultKind::Single, 52).values, regular_block_a());
    EXPECT_TRUE(main_window->TX(0, ResultKind::Int16, 2).ok());
    main_window.reset();
    EXPECT_TRUE(other_window->lock_set(0));
    EXPECT_EQ(app.link.router.current(), nullptr) << "released after the exchange";
}

TEST_P(EngineOverLink, EngineDestroyedDuringItsWaitLeavesTheLinkFree) {
    fail_requests(FaultKind::Silent, {1, 2, 3, 4});
    auto engine = make_engine(EngineOptions{});
    QTimer::singleShot(100, [&] { engine.reset(); }); // its window closes
    Engine* const raw = engine.get();
    const ReadResult r = raw->TX(0x0100, ResultKind::Single, 52);
    EXPECT_EQ(engine, nullptr);
    EXPECT_EQ(r.error, LinkError::Aborted);
    EXPECT_FALSE(state.in_flight);
    EXPECT_EQ(app.link.router.current(), nullptr);
    EXPECT_EQ(faults.requests(), 1) << "no further attempt";

    // A write waiting the same way, then the link works for the next engine.
    auto writer = make_engine(EngineOptions{});
    QTimer::singleShot(100, [&] { writer.reset(); });
    EXPECT_FALSE(writer.get()->lock_set(0));
    EXPECT_FALSE(state.in_flight);
    faults.clear();
    EXPECT_TRUE(make_engine()->TX(0, ResultKind::Int16, 2).ok());
}

INSTANTIATE_TEST_SUITE_P(Links, EngineOverLink, ::testing::Values(Via::Serial, Via::Tcp),
                         [](const auto& info) {
                             return std::string(info.param == Via::Serial ? "Serial" : "Tcp");
                         });

class EngineTiming : public test::MeterFixture {};

TEST_F(EngineTiming, SilentMeterCostsThreeTimeOutsForAReadAndOneForAWrite) {
    for (int r = 1; r <= 4; ++r)
        faults.at(r, Fault{FaultKind::Silent});
    auto engine = make_engine(EngineOptions{}); // the main window's 1000 ms
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(engine->TX(0x0100, ResultKind::Single, 52).ok());
    const auto read_ms = clock.restart();
    EXPECT_FALSE(engine->TX_set(WriteKind::Integer, 0, 0, 0));
    const auto write_ms = clock.elapsed();
    EXPECT_EQ(engine->requests_sent(), 4);
    EXPECT_GE(read_ms, 3000);
    EXPECT_LT(read_ms, 6000);
    EXPECT_GE(write_ms, 1000);
    EXPECT_LT(write_ms, 3000);
    EXPECT_EQ(engine->last_error(), LinkError::NoReply);
}

class EnginePorts : public test::MeterFixture {};

TEST_F(EnginePorts, PortThatCannotBeOpenedFailsAtOnceWithItsReason) {
    ports.set(2, dir.filePath(QStringLiteral("nothing-here")));
    state.para[1] = 2;
    auto engine = make_engine();
    EXPECT_FALSE(engine->TX(0, ResultKind::Int16, 2).ok());
    EXPECT_EQ(engine->last_error(), LinkError::Port);
    EXPECT_EQ(engine->port_error(), PortError::Missing);
    EXPECT_EQ(engine->requests_sent(), 0);
    EXPECT_FALSE(engine->TX_set(WriteKind::Integer, 0, 0, 0));
    EXPECT_EQ(engine->port_error(), PortError::Missing);

    state.para[1] = 7; // no COM7 at all
    EXPECT_FALSE(engine->TX(0, ResultKind::Int16, 2).ok());
    EXPECT_EQ(engine->port_error(), PortError::NoSuchPort);
}

TEST_F(EnginePorts, PortHeldByAnotherProgramIsBusy) {
    SerialPort holder(ports);
    holder.set_comm_port(1);
    ASSERT_TRUE(holder.open());
    auto engine = make_engine();
    EXPECT_FALSE(engine->TX(0, ResultKind::Int16, 2).ok());
    EXPECT_EQ(engine->port_error(), PortError::Busy);
    holder.close();
    EXPECT_EQ(engine->TX(0, ResultKind::Int16, 2).values, (Values{0, 0}));
}

TEST_F(EnginePorts, HarmonicsWriteWaitsForTheTimeOutWhenThePortFails) {
    state.para[1] = 9;
    EngineOptions o = fast();
    o.write_waits_after_setup_failure = true;
    auto engine = make_engine(o);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(engine->lock_set(0x40000000));
    EXPECT_GE(clock.elapsed(), o.timeout_ms);
    EXPECT_EQ(state.rx_flag, kNoReply);
}

TEST_F(EnginePorts, FailureHookCountsFailedTransactionsAndGateSkipsWrites) {
    int failures = 0;
    bool allow = true;
    EngineOptions o = fast();
    o.count_failure = [&] { ++failures; };
    o.allow_write = [&] { return allow; };
    faults.at(1, Fault{FaultKind::Silent});
    auto engine = make_engine(o);
    EXPECT_FALSE(engine->TX_set(WriteKind::Integer, 0, 64, 1));
    EXPECT_TRUE(engine->TX_set(WriteKind::Integer, 0, 64, 1));
    allow = false;
    EXPECT_FALSE(engine->TX_set(WriteKind::Integer, 0, 64, 0));
    EXPECT_EQ(engine->last_error(), LinkError::Refused);
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(faults.requests(), 2);
    EXPECT_EQ(image.page0(65), 1);
}

} // namespace
