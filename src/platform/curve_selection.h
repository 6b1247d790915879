#pragma once
// Which curves a chart draws: one check box per series, all checked at
// start, and at least one stays checked ("至少应选择一条曲线！").

#include <functional>
#include <vector>

namespace dpm::platform {

class Prompt;

class CurveSelection {
public:
    CurveSelection(Prompt& prompt, int series) : prompt_(prompt), checked_(series, true) {}

    // Box k was clicked and now shows `checked`. Returns the series to draw;
    // unchecking the last box checks it again and then says so.
    std::vector<int> click(int k, bool checked);
    bool checked(int k) const { return valid(k) && checked_[static_cast<std::size_t>(k)]; }
    std::vector<int> shown() const;
    // The state at opening, without a message.
    void set(int k, bool on) {
        if (valid(k)) checked_[static_cast<std::size_t>(k)] = on;
    }
    int size() const { return static_cast<int>(checked_.size()); }
    // Called after the last box was checked again and before the message shows.
    void set_rechecked(std::function<void(int)> f) { rechecked_ = std::move(f); }

private:
    bool valid(int k) const { return k >= 0 && k < size(); }

    Prompt& prompt_;
    std::vector<bool> checked_;
    std::function<void(int)> rechecked_;
};

} // namespace dpm::platform
