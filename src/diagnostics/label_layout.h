#pragma once
// Labels of a drawing that must not cover each other nor leave it: each
// label keeps the place it wants unless that overlaps a label placed before
// it or an obstacle (a caption), or reaches beyond the bounds; then it moves
// the least distance that clears them all, trying at each distance first
// outwards along its arrow, then across it, then back inwards.

#include <QPointF>
#include <QRectF>

#include <span>
#include <vector>

namespace dpm::diagnostics {

struct LabelWish {
    QRectF rect;     // where the label wants to be, in pixels
    QPointF outward; // a unit vector along its arrow, away from the centre
};

// Where each label goes, in the order given (earlier labels are placed first).
// A label that no place within `reach` pixels clears stays where it wants.
std::vector<QRectF> spread_labels(std::span<const LabelWish> wishes,
                                  std::span<const QRectF> obstacles, const QRectF& bounds,
                                  double reach = 200);

} // namespace dpm::diagnostics
