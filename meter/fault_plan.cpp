#include "fault_plan.h"

#include <sstream>

namespace dpm::meter {

namespace {
constexpr FaultKind kKinds[] = {FaultKind::Silent,    FaultKind::BadCrc,  FaultKind::Short,
                                FaultKind::Exception, FaultKind::Garbage, FaultKind::Delay};
// The names "--fault" takes.
const char* kind_name(FaultKind k) {
    switch (k) {
    case FaultKind::Silent:
        return "silent";
    case FaultKind::BadCrc:
        return "crc";
    case FaultKind::Short:
        return "short";
    case FaultKind::Exception:
        return "exception";
    case FaultKind::Delay:
        return "delay";
    case FaultKind::Garbage:
        return "garbage";
    case FaultKind::None:
        break;
    }
    return "none";
}
} // namespace

void FaultPlan::random(double rate, unsigned seed, int delay_ms) {
    rate_ = rate;
    random_delay_ms_ = delay_ms;
    rng_.seed(seed);
}

void FaultPlan::clear() {
    planned_.clear();
    rate_ = 0;
}

Fault FaultPlan::next() {
    ++counter_;
    Fault f;
    if (auto it = planned_.find(counter_); it != planned_.end()) {
        f = it->second;
    } else if (rate_ > 0 && std::uniform_real_distribution<double>(0, 1)(rng_) < rate_) {
        const int last = random_delay_ms_ > 0 ? 5 : 4;
        f.kind = kKinds[std::uniform_int_distribution<int>(0, last)(rng_)];
        f.delay_ms = f.kind == FaultKind::Delay ? random_delay_ms_ : 0;
    }
    if (f.kind != FaultKind::None) ++injected_[f.kind];
    return f;
}

std::string FaultPlan::summary() const {
    std::string s;
    for (const FaultKind k : kKinds) {
        const auto it = injected_.find(k);
        if (!s.empty()) s += ", ";
        s += std::string(kind_name(k)) + ' ' +
             std::to_string(it == injected_.end() ? 0 : it->second);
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
    if (kind == "silent")
        f.kind = FaultKind::Silent;
    else if (kind == "crc")
        f.kind = FaultKind::BadCrc;
    else if (kind == "short")
        f.kind = FaultKind::Short;
    else if (kind == "exception")
        f.kind = FaultKind::Exception;
    else if (kind == "delay")
        f.kind = FaultKind::Delay;
    else if (kind == "garbage")
        f.kind = FaultKind::Garbage;
    else
        return "unknown fault: " + kind;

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
