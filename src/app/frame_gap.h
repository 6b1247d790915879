#pragma once
// The extra silence before each request (LinkSettings::gap_ms), with one
// range wherever it is entered: dpm-cli's --gap, a line's `gap` in the
// agent's configuration, the settings file and the link bar.

#include <optional>

namespace dpm::app {

// Ten seconds is beyond what any meter or gateway asks for: a larger number
// is a slip of the keyboard, and would starve a poll of its own cadence.
inline constexpr int kGapLastMs = 10000;

// The gap in milliseconds, 0..kGapLastMs; empty outside that range.
constexpr std::optional<int> gap_from(long long ms) {
    if (ms < 0 || ms > kGapLastMs) return std::nullopt;
    return static_cast<int>(ms);
}

} // namespace dpm::app
