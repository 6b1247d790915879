/*
 * Decides for every request counted which fault its answer gets, and tallies the outcome. The plan
 * is filled first, by number, by range or as a random share. next() then looks at the silent
 * ranges, the planned numbers and the random share, in that order, so an earlier match hides a
 * later one. Ranges and numbers are compared with the counter that next() advances, so it has to
 * be called exactly once a request.
 */
#include "fault_plan.h"

#include <algorithm>
#include <iterator>
#include <sstream>

namespace dpm::meter {

namespace {
// Every fault kind with the name "--fault" takes, in the order the random
// faults draw them (a delayed reply drawn only with a delay given; a reply
// after the master's time-out never at random: it upsets the exchanges after it).
struct KindName {
    FaultKind kind;
    const char* name;
};
// next() draws by position, 0 to 4 without a delay and 0 to 5 with one: moving an entry changes
// what a seed yields.
constexpr KindName kKinds[] = {{FaultKind::Silent, "silent"},   {FaultKind::BadCrc, "crc"},
                               {FaultKind::Short, "short"},     {FaultKind::Exception, "exception"},
                               {FaultKind::Garbage, "garbage"}, {FaultKind::Delay, "delay"},
                               {FaultKind::Late, "late"}};
} // namespace

void FaultPlan::random(double rate, unsigned seed, int delay_ms) {
    rate_ = rate;
    random_delay_ms_ = delay_ms;
    rng_.seed(seed);
}

// The request count, the tally and the generator's state stay, so faults planned afterwards are
// still numbered from the first request counted.
void FaultPlan::clear() {
    planned_.clear();
    silent_.clear();
    rate_ = 0;
}

Fault FaultPlan::next() {
    ++counter_;
    Fault f;
    // Both ends belong to a range: {3, 8} covers requests 3 to 8, {3, 0} covers 3 and all after
    // it.
    const bool silenced = std::any_of(silent_.begin(), silent_.end(), [this](const auto& r) {
        return counter_ >= r.first && (r.second == 0 || counter_ <= r.second);
    });
    if (silenced) {
        f.kind = FaultKind::Silent;
    } else if (auto it = planned_.find(counter_); it != planned_.end()) {
        f = it->second;
    } else if (rate_ > 0 && std::uniform_real_distribution<double>(0, 1)(rng_) < rate_) {
        // Silenced and planned requests never get here and draw nothing, so planning one shifts
        // the random faults after it.
        const int last = random_delay_ms_ > 0 ? 5 : 4;
        f.kind = kKinds[std::uniform_int_distribution<int>(0, last)(rng_)].kind;
        f.delay_ms = f.kind == FaultKind::Delay ? random_delay_ms_ : 0;
    }
    if (f.kind != FaultKind::None) ++injected_[f.kind];
    return f;
}

std::string FaultPlan::summary() const {
    std::string s;
    for (const KindName& k : kKinds) {
        const auto it = injected_.find(k.kind);
        if (!s.empty()) s += ", ";
        s += std::string(k.name) + ' ' + std::to_string(it == injected_.end() ? 0 : it->second);
    }
    return s;
}

std::optional<std::string> FaultPlan::parse(const std::string& item) {
    const auto at_pos = item.find('@');
    if (at_pos == std::string::npos) return "fault needs @N: " + item;
    std::string kind = item.substr(0, at_pos);
    Fault f;
    if (const auto eq = kind.find('='); eq != std::string::npos) {
        try {
            f.delay_ms = std::stoi(kind.substr(eq + 1));
        } catch (...) {
            return "bad delay: " + item;
        }
        kind = kind.substr(0, eq);
    }
    const auto named = std::find_if(std::begin(kKinds), std::end(kKinds),
                                    [&](const KindName& k) { return kind == k.name; });
    if (named == std::end(kKinds)) return "unknown fault: " + kind;
    f.kind = named->kind;

    // Numbers are planned as they are read: crc@2,x leaves request 2 planned and returns the error
    // for x.
    std::stringstream list(item.substr(at_pos + 1));
    std::string n;
    while (std::getline(list, n, ',')) {
        try {
            const int request = std::stoi(n);
            if (request < 1) return "request numbers start at 1: " + item;
            planned_[request] = f;
        } catch (...) {
            return "bad request number: " + item;
        }
    }
    return std::nullopt;
}

} // namespace dpm::meter
