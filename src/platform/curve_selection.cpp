/*
 * Keeps one flag per curve and lists the checked ones in ascending order. click() stores the new
 * state and takes it back if no curve would be left; set() applies no such rule.
 */
#include "platform/curve_selection.h"

#include "platform/prompt.h"

#include <QCoreApplication>

namespace dpm::platform {

std::vector<int> CurveSelection::shown() const {
    std::vector<int> list;
    for (int k = 0; k < size(); ++k)
        if (checked_[static_cast<std::size_t>(k)]) list.push_back(k);
    return list;
}

std::vector<int> CurveSelection::click(int k, bool checked) {
    if (!valid(k)) return shown();
    checked_[static_cast<std::size_t>(k)] = checked;
    std::vector<int> list = shown();
    // An empty list means box k has just gone off, so k alone is put back.
    if (list.empty()) {
        checked_[static_cast<std::size_t>(k)] = true;
        list = {k};
        // The box shows its tick again before the message asks for attention.
        if (rechecked_) rechecked_(k);
        prompt_.message(QCoreApplication::translate("dpm::platform", "至少应选择一条曲线！"));
    }
    return list;
}

} // namespace dpm::platform
