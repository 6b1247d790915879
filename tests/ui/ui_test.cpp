// The window outline, the frame lines and the self-closing wait dialog.

#include "ui/progress_dialog.h"
#include "ui/window_shape.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <array>

using namespace dpm::ui;

// The first argument sets only where the top edge ends: 606 is 612 - 6, while the other points use
// the area's own 610 and 93. The top right cut is therefore 4 wide and 6 high, the bottom left one
// 6 by 6.
TEST(CutCorners, HexagonFollowsTheInnerArea) {
    EXPECT_EQ(cut_corners_polygon(612, {610, 93}),
              QPolygon({{0, 0}, {606, 0}, {610, 6}, {610, 93}, {6, 93}, {0, 87}}));
}

namespace {
// The four edges (left, top, right, bottom) of the rings around a control
// at (20, 30) of 100 x 40, written out: at distance k the bottom edge ends
// at L + Wc + k + 1.
using Edges = std::array<std::pair<QPoint, QPoint>, 4>;
// Distance 1 worked out: left 20 - 1 = 19, top 30 - 1 = 29, right 20 + 100 + 1 = 121, bottom 30 +
// 40 + 1 = 71.
const Edges kRing1{
    {{{19, 29}, {19, 71}}, {{19, 29}, {121, 29}}, {{121, 29}, {121, 71}}, {{19, 71}, {122, 71}}}};
const Edges kRing2{
    {{{18, 28}, {18, 72}}, {{18, 28}, {122, 28}}, {{122, 28}, {122, 72}}, {{18, 72}, {123, 72}}}};
const Edges kRing3{
    {{{17, 27}, {17, 73}}, {{17, 27}, {123, 27}}, {{123, 27}, {123, 73}}, {{17, 73}, {124, 73}}}};

struct Ring {
    const Edges* edges;
    // lt colours the left and top edges, rb the right and bottom ones. This relies on the edge
    // order in Edges, where indexes 0 and 1 are left and top.
    int lt, rb; // grey levels, -1 black
};
} // namespace

// The outer ring lies at depth + 1 and the last one at distance 1, so at depth 0 both fall on the
// same lines and are still listed twice. Style 1 with nesting at depth 2 steps through 3, 2 and 1,
// then repeats 1 with the levels swapped: 4 rings, 16 lines.
TEST(DrawFrame, RingsAndLevelsByStyleDepthAndNesting) {
    const QRect c(20, 30, 100, 40);
    const struct {
        const char* name;
        int depth;
        // An empty style gives the levels of style 0, and an empty nesting adds no rings.
        std::optional<int> style, nesting;
        std::vector<Ring> rings; // in drawing order, the inner ring last
    } cases[] = {
        {"style 3, depth 2, no nesting", 2, 3, 0, {{&kRing3, 128, 240}, {&kRing1, 128, 240}}},
        {"style 0, depth 0, nesting", 0, 0, 1, {{&kRing1, 240, 128}, {&kRing1, 240, 128}}},
        {"style 7 as 3", 2, 7, 0, {{&kRing3, 128, 240}, {&kRing1, 128, 240}}},
        {"style omitted",
         1,
         std::nullopt,
         std::nullopt,
         {{&kRing2, 240, 128}, {&kRing1, 240, 128}}},
        {"style 1 nested",
         2,
         1,
         1,
         {{&kRing3, 240, 128}, {&kRing2, 240, 128}, {&kRing1, 240, 128}, {&kRing1, 128, 240}}},
        {"style 4", 0, 4, 0, {{&kRing1, 192, 192}, {&kRing1, 192, 192}}},
        {"negative style", 1, -1, 0, {{&kRing2, -1, -1}, {&kRing1, -1, -1}}},
    };
    auto grey = [](int level) {
        return level < 0 ? QColor(Qt::black) : QColor(level, level, level);
    };
    for (const auto& tc : cases) {
        std::vector<FrameLine> expected;
        for (const Ring& r : tc.rings)
            for (std::size_t e = 0; e < 4; ++e)
                expected.push_back(
                    {(*r.edges)[e].first, (*r.edges)[e].second, grey(e < 2 ? r.lt : r.rb)});
        const auto got = frame_lines(c, tc.depth, tc.style, tc.nesting);
        // A fatal check, because the loop below indexes expected by the size of got.
        ASSERT_EQ(got.size(), expected.size()) << tc.name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].from, expected[i].from) << tc.name << " line " << i;
            EXPECT_EQ(got[i].to, expected[i].to) << tc.name << " line " << i;
            EXPECT_EQ(got[i].color, expected[i].color) << tc.name << " line " << i;
        }
    }
}

TEST(DrawFrame, PaintsOnTheContainerAndDropsTheControlsBorder) {
    QWidget container;
    container.resize(200, 120);
    auto* control = new QLabel(&container);
    control->setFrameShape(QFrame::Box);
    control->setGeometry(20, 30, 100, 40);
    QImage surface(200, 120, QImage::Format_RGB32);
    surface.fill(Qt::white);
    QPainter painter(&surface);
    draw_frame(painter, control, 2, 3, 0);
    // An image takes one painter at a time, so this one must end before the second opens on the
    // same surface.
    painter.end();
    EXPECT_EQ(control->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(surface.pixelColor(17, 40), QColor(128, 128, 128)) << "left edge of the ring at 3";
    EXPECT_EQ(surface.pixelColor(123, 40), QColor(240, 240, 240)) << "right edge of the ring at 3";
    EXPECT_EQ(surface.pixelColor(19, 40), QColor(128, 128, 128)) << "inner ring";
    EXPECT_EQ(surface.pixelColor(18, 40), QColor(Qt::white)) << "no ring at 2";
    // The left edge runs to (17, 73) but leaves its end point unpainted, so this corner gets its
    // 240 from the bottom edge.
    EXPECT_EQ(surface.pixelColor(17, 73), QColor(240, 240, 240))
        << "bottom edge from its first point";
    // The inner bottom edge is listed as ending at x = 122, yet the last painted pixel is 121.
    // That extra unit fills the corner which the right edge, stopping short of y = 71, leaves
    // open.
    EXPECT_EQ(surface.pixelColor(121, 71), QColor(240, 240, 240)) << "inner bottom edge's end";
    EXPECT_EQ(surface.pixelColor(122, 71), QColor(Qt::white)) << "and not a pixel further";

    // QImage copies share pixels until one is written to, so this keeps the state before the
    // second call.
    QImage untouched = surface;
    QPainter again(&surface);
    QLabel orphan; // no container: nothing is drawn, nothing fails
    draw_frame(again, &orphan, 2, 3, 0);
    again.end();
    EXPECT_EQ(surface, untouched);
}

TEST(ProgressDialog, OpensOnAnyCallShowsTheMessageAndClosesItselfAfterASecond) {
    ProgressDialog dialog;
    EXPECT_FALSE(dialog.is_open());
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    // The window type is a value within the mask, not a single flag. Qt::Tool shares bits with
    // Dialog and Popup, so a plain & would accept those too.
    EXPECT_EQ((dialog.windowFlags() & Qt::WindowType_Mask), Qt::Tool) << "not in the taskbar";
    EXPECT_EQ(dialog.Command1()->text(), QStringLiteral("确定"));

    dialog.set_message(QStringLiteral("召测静态参数:进行中，请等待!"));
    EXPECT_TRUE(dialog.is_open());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.message(), QStringLiteral("召测静态参数:进行中，请等待!"));
    // The mask stays empty until the dialog has grown, so the size and outline checks below must
    // come after this wait.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.mask().isEmpty(),
                             2000); // the outline comes after the animation
    EXPECT_EQ(dialog.size(), ProgressDialog::kSize);
    EXPECT_FALSE(dialog.mask().contains(QPoint(dialog.width() - 2, 1))) << "top right corner cut";
    EXPECT_TRUE(dialog.mask().contains(QPoint(dialog.width() / 2, dialog.height() / 2)));

    // Set up before either closing, so that the final count covers both the timer and the button.
    QSignalSpy closed(&dialog, &ProgressDialog::closed);
    dialog.set_message(QStringLiteral("召测静态参数:成功!"));
    dialog.enable_button();
    dialog.start_close_timer();
    EXPECT_TRUE(dialog.Timer1().isActive());
    EXPECT_EQ(dialog.Timer1().interval(), 1000);
    // No events are processed since the timer started, so it cannot have fired yet; the wait below
    // runs the event loop.
    EXPECT_TRUE(dialog.is_open()) << "still open until the timer falls due";
    ASSERT_TRUE(closed.wait(2000));
    EXPECT_FALSE(dialog.isVisible());

    // The next caller operation opens it again from the start.
    dialog.enable_button();
    EXPECT_TRUE(dialog.is_open());
    // The earlier 成功 text is not carried over into the new opening.
    EXPECT_EQ(dialog.message(), QStringLiteral("通讯"));
    // click() does nothing on a disabled button, so this also shows that the button is enabled
    // here. It acts at once, without the event loop.
    dialog.Command1()->click();
    EXPECT_FALSE(dialog.is_open()) << "确定 closes at once";
    EXPECT_EQ(closed.count(), 2);
}
