/*
 * Keeps the set of checked curves from becoming empty: click() applies the change, and undoes it
 * when shown() then finds nothing checked.
 */
#include "measure/curve_selection.h"

#include "platform/prompt.h"

namespace dpm::measure {

std::vector<int> CurveSelection::shown() const {
    std::vector<int> list;
    for (int k = 0; k < kSeries; ++k)
        if (checked_[static_cast<std::size_t>(k)]) list.push_back(k);
    return list;
}

std::vector<int> CurveSelection::click(int k, bool checked) {
    // An index outside the series changes nothing; the caller gets the current list.
    if (k < 0 || k >= kSeries) return shown();
    checked_[static_cast<std::size_t>(k)] = checked;
    std::vector<int> list = shown();
    if (list.empty()) {
        checked_[static_cast<std::size_t>(k)] = true;
        list = {k};
        prompt_.message(QStringLiteral("至少应选择一条曲线！"));
    }
    return list;
}

} // namespace dpm::measure
