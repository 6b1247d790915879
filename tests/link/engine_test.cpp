// The transaction engine against the virtual meter, over the pseudo-terminal
// and over TCP: outcomes, attempts, time-outs, refusals, aborts, and two
// lines that run at once.

#include "support/meter_fixture.h"

#include "link/frame.h"
#include "link/serial_port.h"

#include <QElapsedTimer>
#include <QTimer>

using namespace dpm;
using namespace dpm::link;
using dpm::meter::Fault;
using dpm::meter::FaultKind;
using test::await;
using test::Via;

namespace {

// Each TEST_P below runs twice, once per link, so an expectation in it has to hold for the serial
// line and for TCP alike. Behaviour that belongs to one link goes into a plain TEST_F fixture
// instead.
class EngineOverLink : public test::MeterFixture, public ::testing::WithParamInterface<Via> {
protected:
    // The base fixture is set up first, then the TCP instance switches over; the serial instance
    // keeps what the base gave it.
    void SetUp() override {
        MeterFixture::SetUp();
        if (GetParam() == Via::Tcp) use_tcp();
    }
    // Request numbers start at 1 and run over the whole test, whichever engine sends. A test that
    // has already sent something must therefore offset them by faults.requests().
    void fail_requests(FaultKind kind, std::initializer_list<int> requests, int delay_ms = 0) {
        for (int r : requests)
            faults.at(r, Fault{kind, delay_ms});
    }
    // A float fills two registers, so value k sits at 0x0100 + 2k: 26 values span the 52 registers
    // the tests read, the last at 0x0132. Widening float to double is exact, which lets the tests
    // compare with plain equality.
    std::vector<double> regular_block_a() const {
        std::vector<double> v;
        for (int k = 0; k < 26; ++k)
            v.push_back(image.get_float(0x0100 + 2 * k));
        return v;
    }
};

// The register count passed to TX is not the number of values: Single and Int32 take two registers
// per value, Int16 takes one. So 52, 2 and 4 registers give 26, 2 and 2 values.
TEST_P(EngineOverLink, ReadsDecodeByResultKind) {
    auto engine = make_engine();
    const Values block = *await(engine->TX(0x0100, ResultKind::Single, 52));
    ASSERT_EQ(block.size(), 26u);
    EXPECT_EQ(block, regular_block_a());

    EXPECT_EQ(*await(engine->TX(0, ResultKind::Int16, 2)), (Values{0, 0}));

    // integration on, integration time 1
    EXPECT_EQ(*await(engine->TX(116, ResultKind::Int32, 4)), (Values{1, 1}));
    // One request per read: none of the three was split or repeated.
    EXPECT_EQ(engine->requests_sent(), 3);
    EXPECT_FALSE(app.line.busy());
}

// A job's engine keeps its serial port open between exchanges, and lets go
// of it when another engine wants the line, when the job is stopped, or when
// it ends; a port that failed is opened afresh.
using EngineSerialPort = test::MeterFixture; // a TCP link is held by the line itself

// Port ownership is followed through one sequence: kept after a success, handed to the second
// engine, dropped on abort, taken again, dropped after a failure, and freed with the engine. Each
// step starts from the state the one before it left.
TEST_F(EngineSerialPort, APortKeptOpenIsLetGoWhenAnotherWantsTheLine) {
    auto first = make_engine();
    ASSERT_TRUE(await(first->TX(0x0100, ResultKind::Single, 52)));
    EXPECT_TRUE(first->MSComm1().is_open()) << "kept for the job's next exchange";
    auto second = make_engine();
    ASSERT_TRUE(await(second->TX(0x0100, ResultKind::Single, 52)));
    EXPECT_FALSE(first->MSComm1().is_open()) << "let go for the other engine";
    EXPECT_TRUE(second->MSComm1().is_open());
    second->abort();
    EXPECT_FALSE(second->MSComm1().is_open()) << "a stopped job holds nothing";

    // The first engine lost its port to the second, so this read has to open it again without any
    // call from the test.
    ASSERT_TRUE(await(first->TX(0x0100, ResultKind::Single, 52)));
    // A read makes three attempts, so all three must go unanswered for it to fail. Three requests
    // have gone out by now, which puts the silence on requests 4, 5 and 6.
    for (int k = 1; k <= 3; ++k)
        faults.at(faults.requests() + k, test::silent());
    EXPECT_FALSE(await(first->TX(0x0100, ResultKind::Single, 52)));
    EXPECT_FALSE(first->MSComm1().is_open()) << "after a failure the next exchange opens afresh";

    ASSERT_TRUE(await(first->TX(0x0100, ResultKind::Single, 52)));
    // Another program may use the port as soon as the job's engine is gone.
    first.reset();
    // This port bypasses the line and its engines, so nobody would let go on its behalf. It can
    // open only because destroying the first engine released the device.
    SerialPort other(app.ports);
    other.set_comm_port(app.line.settings().com_port);
    EXPECT_TRUE(other.open());
}

// Request 1 is spoiled and request 2 is answered properly, so the caller sees a plain success and
// just the count of 2 shows the retry.
TEST_P(EngineOverLink, BadCrcThenGoodReplyReturnsTheSecondReply) {
    fail_requests(FaultKind::BadCrc, {1});
    auto engine = make_engine();
    EXPECT_EQ(*await(engine->TX(0x0100, ResultKind::Single, 52)), regular_block_a());
    EXPECT_EQ(engine->requests_sent(), 2);
}

// The error tells whether the meter said anything usable: silence and bytes unrelated to the
// request end as NoReply, a damaged, short or exception reply as BadReply. Either way a read gives
// up after three requests.
TEST_P(EngineOverLink, FailedReadsTakeThreeAttempts) {
    struct Case {
        FaultKind fault;
        LinkError error;
    } cases[] = {
        {FaultKind::Silent, LinkError::NoReply},
        {FaultKind::Exception, LinkError::BadReply}, // 5 bytes never reach the threshold
        {FaultKind::Short, LinkError::BadReply},
        {FaultKind::BadCrc, LinkError::BadReply},
        // Bytes that are no frame of the request's answer nothing.
        {FaultKind::Garbage, LinkError::NoReply},
    };
    for (const auto& c : cases) {
        faults.clear();
        // Taken afresh for each case, so the faults land on this case's three attempts whatever
        // the earlier cases have sent.
        const int first = faults.requests() + 1;
        fail_requests(c.fault, {first, first + 1, first + 2});
        auto engine = make_engine();
        const auto r = await(engine->TX(0x0100, ResultKind::Single, 52));
        ASSERT_FALSE(r.ok()) << static_cast<int>(c.fault);
        EXPECT_EQ(r.error().error, c.error) << static_cast<int>(c.fault);
        EXPECT_EQ(engine->requests_sent(), 3) << static_cast<int>(c.fault);
        // A failed read must leave nothing behind: neither an open port nor a running timer that
        // could fire into a later exchange.
        EXPECT_FALSE(engine->MSComm1().is_open());
        EXPECT_FALSE(engine->Timer1().isActive());
    }
}

// Unlike a read, a write is not repeated when no reply comes: the failure is reported after a
// single request.
TEST_P(EngineOverLink, WriteIsOneAttempt) {
    auto engine = make_engine();
    EXPECT_TRUE(await(engine->TX_set(WriteKind::Single, 68, 1.25f)));
    EXPECT_EQ(image.get_float(68), 1.25f);
    // The integer goes out as 32 bits over registers 118 and 119, high word first, so a small
    // value such as 12 shows up in 119.
    EXPECT_TRUE(await(engine->TX_set(WriteKind::Integer, 118, 12.5f))); // ties to even: 12
    EXPECT_EQ(image.page0(119), 12);
    // The top bit alone is the most negative 32-bit value; it checks that the page number keeps
    // all its bits and its sign on the way.
    EXPECT_TRUE(await(engine->lock_set(static_cast<std::int32_t>(0x80000000u))));
    EXPECT_EQ(image.page_register(), static_cast<std::int32_t>(0x80000000u));

    fail_requests(FaultKind::Silent, {faults.requests() + 1});
    const int sent = engine->requests_sent();
    const auto r = await(engine->TX_set(WriteKind::Integer, 118, 3));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().error, LinkError::NoReply);
    EXPECT_EQ(engine->requests_sent(), sent + 1);
}

// Port number 0 is turned down before anything is sent, on TCP too. Both counters stay at 0: the
// engine's own and the meter's.
TEST_P(EngineOverLink, NoPortNumberSendsNothing) {
    configure([](LinkSettings& s) { s.com_port = 0; });
    auto engine = make_engine();
    EXPECT_FALSE(await(engine->TX(0x0100, ResultKind::Single, 52)).ok());
    const Reply block = await(engine->read(6, 636));
    ASSERT_FALSE(block.ok());
    EXPECT_EQ(block.error().error, LinkError::NoPort);
    EXPECT_EQ(block.error().where, QStringLiteral("COM0"));
    EXPECT_EQ(engine->requests_sent(), 0);
    EXPECT_EQ(faults.requests(), 0);
}

TEST_P(EngineOverLink, RecordBlockReadIsOneRequest) {
    auto engine = make_engine();
    ASSERT_TRUE(await(engine->lock_set(1)));
    const Reply block = await(engine->read(6, 636));
    ASSERT_TRUE(block.ok());
    // 636 registers are 1272 bytes; three bytes of header and two of CRC make 1277. The record is
    // therefore compared from offset 3.
    ASSERT_EQ(block->size(), 1277u);
    const auto record = image.record_bytes(0);
    EXPECT_TRUE(std::equal(record.begin(), record.end(), block->begin() + 3));
}

TEST_P(EngineOverLink, SecondTransactionOnTheLineDuringAWaitIsRefused) {
    fail_requests(FaultKind::Delay, {1}, 100);
    auto first = make_engine();
    auto second = make_engine();
    // The task runs up to its first wait as soon as TX is called, so the line is already taken
    // before anything is awaited. The 100 ms delay keeps it taken while the second engine tries.
    auto waiting = first->TX(0x0100, ResultKind::Single, 52); // in flight from here
    const auto refused = await(second->TX(0x0160, ResultKind::Single, 52));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().error, LinkError::Busy);
    EXPECT_EQ(second->requests_sent(), 0);
    // The refusal must not disturb the exchange in flight: the first engine still gets its full
    // block, from its one request.
    EXPECT_EQ(*await(std::move(waiting)), regular_block_a());
    EXPECT_EQ(faults.requests(), 1);
}

TEST_P(EngineOverLink, AbortEndsTheWaitAndRefusesLaterExchangesUntilResumed) {
    fail_requests(FaultKind::Silent, {1});
    auto engine = make_engine(EngineOptions{}); // 1000 ms: the abort comes first
    // The timer fires inside the event loop that await runs, 100 ms into a wait of 1000 ms, so the
    // abort meets an exchange still in flight.
    QTimer::singleShot(100, [&] { engine->abort(); });
    const auto stopped = await(engine->TX(0x0100, ResultKind::Single, 52));
    ASSERT_FALSE(stopped.ok());
    EXPECT_EQ(stopped.error().error, LinkError::Aborted);
    EXPECT_EQ(engine->requests_sent(), 1) << "no further attempt";
    EXPECT_FALSE(app.line.busy());

    // Its job was stopped: nothing more goes out, unless it undoes something first.
    const auto refused = await(engine->lock_set(0));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().error, LinkError::Aborted);
    EXPECT_EQ(faults.requests(), 1);
    // The abort sticks to the engine until this call. The meter's count goes from 1 to 2 only now,
    // which shows the refused write never went out.
    engine->resume();
    EXPECT_TRUE(await(engine->lock_set(0)));
    EXPECT_EQ(faults.requests(), 2);
}

// A single value that is 0 must still count as a success, so the result is judged by ok() and not
// by what it holds.
TEST_P(EngineOverLink, OneValueReadIsASuccess) {
    auto engine = make_engine();
    const auto page = await(engine->TX(1, ResultKind::Int16, 1));
    ASSERT_TRUE(page.ok());
    EXPECT_EQ(*page, (Values{0}));
}

TEST_P(EngineOverLink, RepliesReachWhicheverEngineIsInFlight) {
    // No engine is wired to the line: each reply goes to the engine that
    // waits, whichever was made first, and late bytes to nobody.
    auto main_window = make_engine();
    auto other_window = make_engine();
    EXPECT_EQ(*await(other_window->TX(0x0100, ResultKind::Single, 52)), regular_block_a());
    EXPECT_TRUE(await(main_window->TX(0, ResultKind::Int16, 2)).ok());
    // The engine made first is destroyed while the other lives on; the line must not keep pointing
    // at it when the next reply arrives.
    main_window.reset();
    EXPECT_TRUE(await(other_window->lock_set(0)));
    EXPECT_FALSE(app.line.busy()) << "released after the exchange";
}

TEST_P(EngineOverLink, FailuresAreToldToTheLineButNotAStop) {
    QList<LinkFault> told;
    QObject::connect(&app.line, &Line::exchange_failed, [&told](const LinkFault& f) { told << f; });
    auto engine = make_engine();
    // A write uses one request, so fault 1 hits the write below and fault 2 the slow engine's,
    // which keeps that one waiting until the stop. Request 3 is answered.
    fail_requests(FaultKind::Silent, {1, 2});
    EXPECT_FALSE(await(engine->lock_set(1)));
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].error, LinkError::NoReply);

    auto slow = make_engine(EngineOptions{}); // 1000 ms: the stop comes first
    QTimer::singleShot(50, [&] { slow->abort(); });
    EXPECT_FALSE(await(slow->lock_set(1)));
    EXPECT_EQ(told.size(), 1) << "a stop by the operator is no failure of the link";
    EXPECT_TRUE(await(engine->lock_set(1)));
}

// The naming function makes the instances end in Serial and Tcp where GoogleTest would otherwise
// number them 0 and 1.
INSTANTIATE_TEST_SUITE_P(Links, EngineOverLink, ::testing::Values(Via::Serial, Via::Tcp),
                         [](const auto& info) {
                             return std::string(info.param == Via::Serial ? "Serial" : "Tcp");
                         });

class EngineTwoLines : public test::MeterFixture {};

TEST_F(EngineTwoLines, ExchangesOnTwoLinesEndIndependently) {
    // A second meter on a line of its own: the same program waits on both.
    meter::MeterImage image_b{meter::RecordMemory{10, 424, -1}};
    meter::FaultPlan faults_b;
    meter::ServerOptions options;
    options.frozen = true;
    meter::MeterServer server_b(image_b, faults_b, options);
    const QString path_b = dir.filePath(QStringLiteral("meter_b"));
    const auto opened = server_b.open_pty(path_b);
    ASSERT_TRUE(opened) << opened.error().toStdString();
    // Line B has a port directory of its own, so its port 1 leads to the second meter and does not
    // clash with port 1 of the fixture's line.
    PortDirectory ports_b;
    ports_b.set(1, path_b);
    Line line_b(ports_b, app.traffic);
    image_b.set_float(0x0100, 123.5f);

    // 300 ms is well within the 1000 ms time-out engine A is given, so its read is late but
    // succeeds at the first attempt.
    faults.at(1, Fault{FaultKind::Delay, 300}); // line A's meter answers late
    auto engine_a = make_engine(EngineOptions{});
    Engine engine_b(line_b, fast());
    QStringList ended;
    // The captured reference lives in the lambda object, not in the coroutine, so read must
    // outlive both tasks. The name is taken by value because the coroutine still needs it after
    // the wait.
    auto read = [&ended](Engine& engine, QString name) -> QCoro::Task<LinkResult<Values>> {
        auto r = co_await engine.TX(0x0100, ResultKind::Single, 52);
        ended << name;
        co_return r;
    };
    auto a = read(*engine_a, QStringLiteral("A"));
    auto b = read(engine_b, QStringLiteral("B"));
    EXPECT_TRUE(app.line.busy() && line_b.busy()) << "both in flight at once";
    // The order of these awaits does not decide the outcome: each task enters its own name in
    // ended when it finishes, while one event loop serves both lines.
    const auto result_b = await(std::move(b));
    const auto result_a = await(std::move(a));
    EXPECT_EQ(ended, (QStringList{"B", "A"})) << "the later line did not wait for the earlier";
    ASSERT_TRUE(result_a.ok() && result_b.ok());
    EXPECT_FLOAT_EQ(static_cast<float>((*result_a)[0]), image.get_float(0x0100));
    EXPECT_FLOAT_EQ(static_cast<float>((*result_b)[0]), 123.5f);
}

class EngineTiming : public test::MeterFixture {};

TEST_F(EngineTiming, SilentMeterCostsThreeTimeOutsForAReadAndOneForAWrite) {
    // Requests 1 to 3 are the read's attempts and request 4 is the write's single one.
    for (int r = 1; r <= 4; ++r)
        faults.at(r, Fault{FaultKind::Silent});
    auto engine = make_engine(EngineOptions{}); // the main window's 1000 ms
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(await(engine->TX(0x0100, ResultKind::Single, 52)).ok());
    const auto read_ms = clock.restart();
    const auto write = await(engine->TX_set(WriteKind::Integer, 0, 0));
    const auto write_ms = clock.elapsed();
    EXPECT_EQ(engine->requests_sent(), 4);
    // Three waits of 1000 ms give the lower bound for the read, one gives it for the write. The
    // upper bounds are loose; the count of 4 requests is what fixes the number of attempts.
    EXPECT_GE(read_ms, 3000);
    EXPECT_LT(read_ms, 6000);
    EXPECT_GE(write_ms, 1000);
    EXPECT_LT(write_ms, 3000);
    ASSERT_FALSE(write.ok());
    EXPECT_EQ(write.error().error, LinkError::NoReply);
}

class EnginePorts : public test::MeterFixture {};

// Two different reasons are kept apart: port 2 is listed but its path does not exist, so the fault
// names the path; port 7 is not listed at all, so the fault names COM7.
TEST_F(EnginePorts, PortThatCannotBeOpenedFailsAtOnceWithItsReason) {
    const QString missing = dir.filePath(QStringLiteral("nothing-here"));
    ports.set(2, missing);
    configure([](LinkSettings& s) { s.com_port = 2; });
    auto engine = make_engine();
    const auto read = await(engine->TX(0, ResultKind::Int16, 2));
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), LinkFault(LinkError::Port, PortError::Missing, missing));
    EXPECT_EQ(describe(read.error()), QStringLiteral("串口设备不存在：") + missing);
    EXPECT_EQ(engine->requests_sent(), 0);
    const auto write = await(engine->TX_set(WriteKind::Integer, 0, 0));
    ASSERT_FALSE(write.ok());
    EXPECT_EQ(write.error().port, PortError::Missing);

    configure([](LinkSettings& s) { s.com_port = 7; }); // no COM7 at all
    const auto none = await(engine->TX(0, ResultKind::Int16, 2));
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error(), LinkFault(LinkError::Port, PortError::NoSuchPort, "COM7"));
}

TEST_F(EnginePorts, PortHeldByAnotherProgramIsBusy) {
    SerialPort holder(ports);
    holder.set_comm_port(1);
    ASSERT_TRUE(holder.open().ok());
    auto engine = make_engine();
    const auto busy = await(engine->TX(0, ResultKind::Int16, 2));
    ASSERT_FALSE(busy.ok());
    EXPECT_EQ(busy.error().port, PortError::Busy);
    holder.close();
    // The same engine succeeds once the holder has closed, so a busy port is tried anew at the
    // next exchange.
    EXPECT_EQ(*await(engine->TX(0, ResultKind::Int16, 2)), (Values{0, 0}));
}

// With this option a write whose port cannot be opened still takes the full time-out before it
// returns, and the error remains the port's, not NoReply. Without it such a failure comes back at
// once.
TEST_F(EnginePorts, HarmonicsWriteWaitsForTheTimeOutWhenThePortFails) {
    configure([](LinkSettings& s) { s.com_port = 9; });
    EngineOptions o = fast();
    o.write_waits_after_setup_failure = true;
    auto engine = make_engine(o);
    QElapsedTimer clock;
    clock.start();
    const auto r = await(engine->lock_set(0x40000000));
    EXPECT_GE(clock.elapsed(), o.timeout_ms);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().error, LinkError::Port);
}

} // namespace
