// The forwarder between the store and one output, against a scripted
// output (our own interface; the real outputs are tested against real
// servers): batches in order, taken records acknowledged, a refusal offered
// again after a pause doubling to its longest, new polls awaited, and stop().

#include "agent/poll_store.h"
#include "agent/store_forwarder.h"
#include "agent/store_records.h"
#include "platform/pending.h"
#include "support/await.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <deque>
#include <memory>

using namespace dpm;
using namespace std::chrono_literals;
using agent::PollRecord;

namespace {

// Takes or refuses each batch as scripted (takes when the script has run
// out), optionally holding its answer until released.
class ScriptedOutput : public agent::StoreOutput {
public:
    QString output_name() const override { return QStringLiteral("mqtt"); }
    QCoro::Task<bool> deliver(std::vector<PollRecord> batch) override {
        std::vector<std::uint64_t> seqs;
        for (const PollRecord& r : batch) {
            EXPECT_TRUE(test::is_poll_for(r));
            seqs.push_back(r.seq);
        }
        offers.push_back(seqs);
        if (held) {
            auto release = held;
            co_await *release;
        }
        const bool take = answers.empty() || answers.front();
        if (!answers.empty()) answers.pop_front();
        co_return take;
    }

    std::deque<bool> answers;
    std::vector<std::vector<std::uint64_t>> offers;
    std::shared_ptr<Pending<bool>> held;
};

std::vector<std::uint64_t> range(std::uint64_t from, std::uint64_t to) {
    std::vector<std::uint64_t> out;
    for (std::uint64_t s = from; s <= to; ++s)
        out.push_back(s);
    return out;
}

QCoro::Task<> note_end(QCoro::Task<> task, bool& ended) {
    co_await task;
    ended = true;
}

class StoreForwarderTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto s = agent::PollStore::open({dir_.path(), {QStringLiteral("mqtt")}});
        ASSERT_TRUE(s.ok());
        store_ = std::move(*s);
    }
    void append(std::uint64_t from, std::uint64_t to) {
        for (std::uint64_t seq = from; seq <= to; ++seq)
            ASSERT_TRUE(
                store_->append(test::time_for(seq), test::meter_for(seq), test::samples_for(seq))
                    .ok());
    }

    QTemporaryDir dir_;
    std::unique_ptr<agent::PollStore> store_;
    ScriptedOutput output_;
};

TEST_F(StoreForwarderTest, DeliversTheBacklogInBatchesThenWaitsForNewPolls) {
    append(1, 250);
    agent::StoreForwarder f(*store_, output_, {100, 1s, 60s});
    f.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.delivered() == 250; }, 10000));
    ASSERT_EQ(output_.offers.size(), 3u);
    EXPECT_EQ(output_.offers[0], range(1, 100));
    EXPECT_EQ(output_.offers[1], range(101, 200));
    EXPECT_EQ(output_.offers[2], range(201, 250));
    EXPECT_FALSE(store_->has_pending(QStringLiteral("mqtt")));

    // Woken by the store once new polls are on the disk.
    append(251, 253);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.delivered() == 253; }, 10000));
    EXPECT_EQ(output_.offers.back(), range(251, 253));
    EXPECT_EQ(output_.offers.size(), 4u);
    test::await(f.stop());
    EXPECT_FALSE(f.running());
}

TEST_F(StoreForwarderTest, ARefusedBatchIsOfferedAgainAfterAPauseThatDoublesToItsLongest) {
    append(1, 5);
    output_.answers = {false, false, false, false, true, false, true};
    agent::StoreForwarder f(*store_, output_, {100, 10ms, 40ms});
    std::vector<std::chrono::milliseconds> pauses;
    QObject::connect(&f, &agent::StoreForwarder::pausing,
                     [&](std::chrono::milliseconds p, const QString&) { pauses.push_back(p); });
    f.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.delivered() == 5; }, 10000));
    EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{10ms, 20ms, 40ms, 40ms}));
    ASSERT_EQ(output_.offers.size(), 5u);
    for (const auto& offer : output_.offers)
        EXPECT_EQ(offer, range(1, 5));

    // After a success the pause starts short again.
    append(6, 6);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.delivered() == 6; }, 10000));
    EXPECT_EQ(pauses.back(), 10ms);
    EXPECT_EQ(f.refusals(), 5u);
    test::await(f.stop());
}

TEST_F(StoreForwarderTest, StopEndsAWaitAtOnceAndABatchOutAfterItsAnswer) {
    {
        agent::StoreForwarder idle(*store_, output_);
        idle.start();
        test::await(idle.stop());
        EXPECT_FALSE(idle.running());
        EXPECT_TRUE(output_.offers.empty());
    }
    {
        // Stopped in a pause of a minute: ends without waiting it out.
        output_.answers = {false};
        append(1, 3);
        agent::StoreForwarder pausing(*store_, output_, {100, 60s, 60s});
        pausing.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return pausing.refusals() == 1; }, 10000));
        test::await(pausing.stop());
        EXPECT_FALSE(pausing.running());
    }
    output_.held = std::make_shared<Pending<bool>>();
    agent::StoreForwarder f(*store_, output_);
    f.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return output_.offers.size() == 2; }, 10000));
    bool ended = false;
    note_end(f.stop(), ended);
    QTest::qWait(50);
    EXPECT_FALSE(ended);
    output_.held->set(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 10000));
    // The batch it was given before the stop is taken; nothing more is offered.
    EXPECT_EQ(f.delivered(), 3u);
    EXPECT_FALSE(store_->has_pending(QStringLiteral("mqtt")));
    EXPECT_EQ(output_.offers.size(), 2u);
}

} // namespace
