#pragma once
// The reference check of commissioning: a reading the engineer took with a
// clamp meter (a phase's current, optionally its voltage) against the
// meter's own value. Within the tolerance it passes; a meter reading a whole
// multiple (or a whole fraction) of the reference points at a transformer
// ratio set wrong (200/5 typed as 5/5 reads 40 times too low); anything
// else is a difference to look into.

#include "diagnostics/wiring_check.h"

#include <QString>

namespace dpm::diagnostics {

enum class Quantity { Current, Voltage };

struct ReferenceVerdict {
    Severity severity = Severity::Good;
    // Meter over reference; NaN when there was nothing to compare.
    double ratio = 0;
    // The whole factor a ratio set wrong would give: 40 (40 times the
    // reference) or -40 (a fortieth of it); 0 when the ratio is no such factor.
    int factor = 0;
    QString text;
};

struct ReferenceTolerance {
    double relative = 0.05;   // a clamp meter's and the meter's errors together
    double factor_band = 0.1; // how near a whole factor a ratio must come
    double smallest = 0.05;   // A or V below which a reading says nothing
};

ReferenceVerdict check_reference(Quantity quantity, int phase, double meter, double reference,
                                 const ReferenceTolerance& tolerance = {});

} // namespace dpm::diagnostics
