#pragma once
// Keeps energy counters from running backwards. A counter read lower than
// its last good value is most often a bad read (a transient 0, a block of
// another register), and published it would be a reset, then a jump back
// up the size of the whole counter in every total_increasing sensor and
// every Prometheus rate. So the low read is left out of the poll (no
// sample, rather than the last good value again: a gap is what it is), and
// a lower value is taken only when `confirm` polls in a row read it, each no
// lower than the one before (a meter that was reset counts up from its new
// start): then it is the meter's reset, logged and counted. A read back at
// or above the last good value ends the suspicion; the low reads were a
// glitch, counted too. The first read of a counter is taken as it is.

#include "agent/log.h"
#include "agent/poll_record.h"

#include <array>
#include <map>
#include <optional>

namespace dpm::agent {

class CounterGuard {
public:
    static constexpr int kDefaultConfirm = 3;
    explicit CounterGuard(int confirm = kDefaultConfirm, Log log = {});

    // The poll's samples with every counter that ran backwards left out
    // (until confirmed); other quantities as they came.
    std::vector<Sample> pass(const QString& meter, std::vector<Sample> samples);
    void pass(PollRecord& record);

    // Polls of the meter in which a counter's reset was confirmed, and in
    // which a counter's low reads were found to be glitches.
    long long resets(const QString& meter) const;
    long long glitches(const QString& meter) const;

private:
    struct Counter {
        std::optional<double> good; // the last value published
        int low_polls = 0;          // reads in a row below it
        double last_low = 0;
    };
    struct Meter {
        std::array<Counter, kQuantities.size() * kPhases.size()> counters;
        long long resets = 0, glitches = 0;
    };
    // Whether the sample is published.
    bool take(const QString& meter, Counter& c, const Sample& s, bool& reset, bool& glitch);

    int confirm_;
    Log log_;
    std::map<QString, Meter> meters_;
};

} // namespace dpm::agent
