#pragma once
// Which trend curves are drawn: one check box per series, all checked at
// start, and at least one stays checked.

#include "measure/trend_data.h"

#include <array>
#include <vector>

namespace dpm::platform {
class Prompt;
}

namespace dpm::measure {

class CurveSelection {
public:
    explicit CurveSelection(platform::Prompt& prompt) : prompt_(prompt) { checked_.fill(true); }

    // Box k was clicked and now shows `checked`. Returns the series to draw;
    // unchecking the last box checks it again and says so.
    std::vector<int> click(int k, bool checked);
    bool checked(int k) const { return k >= 0 && k < kSeries && checked_[static_cast<std::size_t>(k)]; }
    std::vector<int> shown() const;

private:
    platform::Prompt& prompt_;
    std::array<bool, kSeries> checked_{};
};

} // namespace dpm::measure
