#pragma once
// The colours of a verdict, in the window and in the report alike: green,
// amber, red; strong for text, light for a cell's background.

#include "diagnostics/wiring_check.h"

#include <QColor>

namespace dpm::diagnostics {

inline QColor severity_color(Severity s, bool light = false) {
    switch (s) {
    case Severity::Good:
        return light ? QColor(200, 230, 201) : QColor(46, 125, 50);
    case Severity::Warning:
        return light ? QColor(255, 224, 178) : QColor(230, 130, 0);
    case Severity::Fault:
        return light ? QColor(255, 205, 210) : QColor(198, 40, 40);
    }
    return light ? QColor(Qt::white) : QColor(Qt::black);
}

} // namespace dpm::diagnostics
