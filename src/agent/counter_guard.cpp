/*
 * Filters a poll's samples against state kept per meter name and, within it, per quantity and
 * phase block. pass() lets other quantities through and hands each finite counter value to take(),
 * which decides whether it goes out and updates that counter's state. The flags take() raises are
 * added to the meter's totals once per poll, so two counters reset in one poll count as one.
 * Nothing here locks, so calls must not overlap across threads.
 */
#include "agent/counter_guard.h"

#include <charconv>
#include <cmath>

namespace dpm::agent {

namespace {

QString number(double v) {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, v);
    return QString::fromLatin1(text, written.ptr - text);
}

} // namespace

CounterGuard::CounterGuard(int confirm, Log log)
    : confirm_(confirm < 1 ? 1 : confirm), log_(std::move(log)) {}

// With confirm_ 3 and a good value of 100, the reads 5, 6, 4, 4, 5 give low_polls 1, 2, 1, 2, 3:
// the 4 after the 6 starts a new chain, and the last 5 is published as the reset's new good value.
bool CounterGuard::take(const QString& meter, Counter& c, const Sample& s, bool& reset,
                        bool& glitch) {
    if (!c.good || s.value >= *c.good) {
        if (c.low_polls > 0) glitch = true;
        c.good = s.value;
        c.low_polls = 0;
        return true;
    }
    // Below the last good value: a new chain when it is lower still than the read before.
    c.low_polls = c.low_polls > 0 && s.value >= c.last_low ? c.low_polls + 1 : 1;
    c.last_low = s.value;
    if (c.low_polls < confirm_) return false;
    if (log_)
        log_(QStringLiteral("%1: energy counter %2 reset from %3 to %4 %5, confirmed over %6 polls")
                 .arg(meter, s.key(), number(*c.good), number(s.value),
                      QString::fromLatin1(s.quantity->unit))
                 .arg(confirm_));
    reset = true;
    c.good = s.value;
    c.low_polls = 0;
    return true;
}

std::vector<Sample> CounterGuard::pass(const QString& meter, std::vector<Sample> samples) {
    Meter& m = meters_[meter];
    bool reset = false, glitch = false;
    std::vector<Sample> out;
    out.reserve(samples.size());
    for (const Sample& s : samples) {
        // The pointer's distance from the table's start is the quantity's index; a null quantity
        // gives -1 and passes through as no counter.
        const std::ptrdiff_t q = s.quantity ? s.quantity - kQuantities.data() : -1;
        const bool counter = q >= 0 && q < static_cast<std::ptrdiff_t>(kQuantities.size()) &&
                             s.quantity->counter && s.block >= 0 &&
                             s.block < static_cast<int>(kPhases.size());
        if (!counter) {
            out.push_back(s);
            continue;
        }
        // No number is no reading: left out, and the counter's state stays as it was.
        if (!std::isfinite(s.value)) continue;
        // One row per quantity, kPhases.size() wide; the range checks above keep the index inside
        // the array.
        Counter& c = m.counters[static_cast<std::size_t>(q) * kPhases.size() +
                                static_cast<std::size_t>(s.block)];
        if (take(meter, c, s, reset, glitch)) out.push_back(s);
    }
    m.resets += reset ? 1 : 0;
    m.glitches += glitch ? 1 : 0;
    return out;
}

void CounterGuard::pass(PollRecord& record) {
    record.samples = pass(record.meter, std::move(record.samples));
}

long long CounterGuard::resets(const QString& meter) const {
    const auto m = meters_.find(meter);
    return m == meters_.end() ? 0 : m->second.resets;
}

long long CounterGuard::glitches(const QString& meter) const {
    const auto m = meters_.find(meter);
    return m == meters_.end() ? 0 : m->second.glitches;
}

} // namespace dpm::agent
