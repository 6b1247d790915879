/*
 * Places labels greedily in one pass: each is tested where it wants to be, then along six rays
 * from there, two pixels further out each round, and the first clear spot is final. A label once
 * placed is not moved again, so the order of the wishes is their priority. Each result is an
 * obstacle for the labels after it.
 */
#include "diagnostics/label_layout.h"

#include <algorithm>
#include <numbers>

namespace dpm::diagnostics {

namespace {
constexpr double kStep = 2; // pixels between the places tried
constexpr double kGap = 2;  // pixels kept free between two labels

bool clear(const QRectF& r, std::span<const QRectF> taken, std::span<const QRectF> obstacles,
           const QRectF& bounds) {
    // Only the overlap tests use the grown rectangle: a label may still touch the edge of the
    // bounds.
    const QRectF spaced = r.adjusted(-kGap, -kGap, kGap, kGap);
    const auto overlaps = [&spaced](const QRectF& o) { return spaced.intersects(o); };
    return bounds.contains(r) && std::none_of(taken.begin(), taken.end(), overlaps) &&
           std::none_of(obstacles.begin(), obstacles.end(), overlaps);
}
} // namespace

std::vector<QRectF> spread_labels(std::span<const LabelWish> wishes,
                                  std::span<const QRectF> obstacles, const QRectF& bounds,
                                  double reach) {
    std::vector<QRectF> placed;
    placed.reserve(wishes.size());
    for (const LabelWish& w : wishes) {
        const QPointF out = w.outward;
        const QPointF across(-out.y(), out.x());
        // Outwards first: the label stays beside its own arrow's tip.
        const QPointF ways[] = {out,
                                across,
                                -across,
                                (out + across) / std::numbers::sqrt2,
                                (out - across) / std::numbers::sqrt2,
                                -out};
        QRectF chosen = w.rect;
        bool found = clear(w.rect, placed, obstacles, bounds);
        for (double d = kStep; !found && d <= reach; d += kStep)
            for (const QPointF& way : ways) {
                const QRectF moved = w.rect.translated(way * d);
                if (clear(moved, placed, obstacles, bounds)) {
                    chosen = moved;
                    found = true;
                    break;
                }
            }
        // Pushed even when no place was clear, so the results keep the indices of the wishes.
        placed.push_back(chosen);
    }
    return placed;
}

} // namespace dpm::diagnostics
