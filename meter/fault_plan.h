#pragma once
// Faults the virtual meter injects into its answers: per request number
// (counted from 1 over the requests addressed to it) or at random with a seed.
// Delay holds a reply back while the master still waits; Late sends it only
// after the master's time-out has passed, as a meter that misses its slot.

#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace dpm::meter {

enum class FaultKind { None, Silent, BadCrc, Short, Exception, Delay, Garbage, Late };

struct Fault {
    FaultKind kind = FaultKind::None;
    int delay_ms = 0; // for Delay; for Late: after the master's time-out
};

class FaultPlan {
public:
    void at(int request, Fault fault) { planned_[request] = fault; }
    // Requests first..last go unanswered (a meter switched off for a while;
    // last 0: for good).
    void silence(int first, int last) { silent_.push_back({first, last}); }
    // Each request fails with probability `rate`, picking a fault kind at
    // random; with `delay_ms` above 0 a late reply is one of the kinds.
    void random(double rate, unsigned seed, int delay_ms = 0);
    void clear();
    // The fault for the next request; counts the request.
    Fault next();
    int requests() const { return counter_; }
    // What was injected so far, e.g. "silent 12, crc 9, short 11, exception 10, garbage 8, delay
    // 10, late 0".
    std::string summary() const;

    // "KIND[=MS]@N[,N...]", e.g. "silent@3,5", "delay=1500@1", "crc@2", "late=200@4".
    // Returns an error text when the item cannot be read.
    std::optional<std::string> parse(const std::string& item);

private:
    std::map<int, Fault> planned_;
    std::vector<std::pair<int, int>> silent_;
    double rate_ = 0;
    int random_delay_ms_ = 0;
    std::mt19937 rng_;
    int counter_ = 0;
    std::map<FaultKind, int> injected_;
};

} // namespace dpm::meter
