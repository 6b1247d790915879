// Labels that want the same place move apart by the least distance, stay
// within the drawing and off its caption; a label with room stays put.

#include "diagnostics/label_layout.h"

#include <gtest/gtest.h>

#include <vector>

using namespace dpm::diagnostics;

namespace {

const QRectF kBounds(0, 0, 400, 400);
const QPointF kLeft(-1, 0), kRight(1, 0), kDown(0, 1);

QRectF box(double x, double y) {
    return {x, y, 70, 30};
}

} // namespace

TEST(LabelLayout, LabelsThatWantOnePlaceMoveApartAndStayWhole) {
    // A box at x 380 ends at 450, so it has to come back at least 50 pixels to fit a drawing 400
    // wide. The one at y 360 ends at 390 and covers 20 pixels of a caption that reaches the bottom
    // edge, so it cannot escape downwards, the way it points.
    const struct {
        const char* name;
        std::vector<LabelWish> wishes;
        std::vector<QRectF> obstacles;
    } cases[] = {
        {"two arrows the same way", {{box(100, 200), kLeft}, {box(104, 204), kLeft}}, {}},
        {"six labels on one spot", std::vector<LabelWish>(6, LabelWish{box(165, 185), kRight}), {}},
        {"at the edge, pointing out of the drawing",
         {{box(330, 185), kRight}, {box(330, 185), kRight}},
         {}},
        {"beyond the edge", {{box(380, 185), kRight}}, {}},
        {"on the caption", {{box(160, 360), kDown}}, {QRectF(50, 370, 300, 30)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<QRectF> placed = spread_labels(c.wishes, c.obstacles, kBounds);
        ASSERT_EQ(placed.size(), c.wishes.size());
        for (std::size_t k = 0; k < placed.size(); ++k) {
            EXPECT_EQ(placed[k].size(), c.wishes[k].rect.size()) << k;
            EXPECT_TRUE(kBounds.contains(placed[k])) << k;
            // Taking j below k tests each pair once. For QRectF, rectangles that only share an
            // edge do not intersect, so touching labels would pass here; the next test checks the
            // gap.
            for (std::size_t j = 0; j < k; ++j)
                EXPECT_FALSE(placed[k].intersects(placed[j])) << k << " over " << j;
            for (const QRectF& o : c.obstacles)
                EXPECT_FALSE(placed[k].intersects(o)) << k;
        }
    }
}

TEST(LabelLayout, TheFirstStaysAndTheNextMovesTheLeastDistance) {
    // To clear the first label leftwards, the second must end at 98. At 70 wide it would go from
    // 96 to 28, 68 pixels, so moving up by 30 + 2 = 32 is shorter. At 20 wide it goes from 96 to
    // 78, and 18 is less than 32.
    const struct {
        const char* name;
        QSizeF size;
        QPointF moved; // of the second label
    } cases[] = {
        // Two pixels kept free between labels.
        {"a wide label goes across its arrow", {70, 30}, {0, -32}},
        {"a narrow one outwards along it", {20, 30}, {-18, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<LabelWish> wishes = {{QRectF(QPointF(100, 200), c.size), kLeft},
                                               {QRectF(QPointF(96, 200), c.size), kLeft},
                                               {QRectF(QPointF(250, 50), c.size), kRight}};
        const std::vector<QRectF> placed = spread_labels(wishes, {}, kBounds);
        EXPECT_EQ(placed[0], wishes[0].rect);
        EXPECT_EQ(placed[1].topLeft() - wishes[1].rect.topLeft(), c.moved);
        EXPECT_EQ(placed[2], wishes[2].rect) << "a label with room stays";
    }
}
