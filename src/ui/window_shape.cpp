#include "ui/window_shape.h"

#include <QFrame>
#include <QPainter>
#include <QRegion>
#include <QWidget>

#include <array>
#include <cmath>

namespace dpm::ui {

QPolygon cut_corners_polygon(int outer_width, QSize inner) {
    const int w = outer_width;
    const int cw = inner.width();
    const int ch = inner.height();
    return QPolygon({QPoint(0, 0), QPoint(w - 6, 0), QPoint(cw, 6), QPoint(cw, ch), QPoint(6, ch),
                     QPoint(0, ch - 6)});
}

void cut_corners(QWidget* window) {
    if (!window) return;
    // Outer width at 96 dpi, whatever the actual display.
    const double scale = window->logicalDpiX() > 0 ? 96.0 / window->logicalDpiX() : 1.0;
    const int outer = static_cast<int>(std::lround(window->frameGeometry().width() * scale));
    const QPolygon outline = cut_corners_polygon(outer, window->size());
    window->setMask(QRegion(outline, Qt::OddEvenFill));
    window->update();
}

namespace {
struct Levels {
    int outer_lt, outer_rb, inner_lt, inner_rb;
};
constexpr std::array<Levels, 5> kLevels{{
    {240, 128, 240, 128},
    {240, 128, 128, 240},
    {128, 240, 240, 128},
    {128, 240, 128, 240},
    {192, 192, 192, 192},
}};

QColor grey(std::optional<int> level) {
    return level ? QColor(*level, *level, *level) : QColor(Qt::black);
}

// The bottom edge ends one pixel further right than the top one, so that
// its last pixel (drawn up to its end point) closes the corner.
void ring(std::vector<FrameLine>& out, const QRect& c, int k, QColor lt, QColor rb) {
    const int l = c.left(), t = c.top(), w = c.width(), h = c.height();
    out.push_back({{l - k, t - k}, {l - k, t + h + k}, lt});
    out.push_back({{l - k, t - k}, {l + w + k, t - k}, lt});
    out.push_back({{l + w + k, t - k}, {l + w + k, t + h + k}, rb});
    out.push_back({{l - k, t + h + k}, {l + w + k + 1, t + h + k}, rb});
}
} // namespace

std::vector<FrameLine> frame_lines(const QRect& control, int depth, std::optional<int> style,
                                   std::optional<int> nesting) {
    int s = style.value_or(0);
    if (s > 4) s = 3;
    std::optional<Levels> levels;
    if (s >= 0) levels = kLevels[static_cast<std::size_t>(s)];
    auto level = [&](int Levels::*member) {
        return levels ? std::optional<int>((*levels).*member) : std::nullopt;
    };

    std::vector<FrameLine> lines;
    const int d = depth + 1;
    const QColor outer_lt = grey(level(&Levels::outer_lt));
    const QColor outer_rb = grey(level(&Levels::outer_rb));
    if (nesting.value_or(0) != 0)
        for (int k = d; k >= 1; --k)
            ring(lines, control, k, outer_lt, outer_rb);
    else
        ring(lines, control, d, outer_lt, outer_rb);
    // The inner ring at distance 1: its bottom edge ends at L + Wc + 2 like any ring's.
    ring(lines, control, 1, grey(level(&Levels::inner_lt)), grey(level(&Levels::inner_rb)));
    return lines;
}

void draw_frame(QPainter& painter, QWidget* control, int depth, std::optional<int> style,
                std::optional<int> nesting) {
    if (!control) return;
    if (auto* frame = qobject_cast<QFrame*>(control)) frame->setFrameShape(QFrame::NoFrame);
    if (!control->parentWidget()) return; // no position on a container
    painter.save();
    for (const FrameLine& line : frame_lines(control->geometry(), depth, style, nesting)) {
        painter.setPen(line.color);
        // Up to but not including the end point: one pixel shorter.
        const QPoint step((line.to.x() > line.from.x()) - (line.to.x() < line.from.x()),
                          (line.to.y() > line.from.y()) - (line.to.y() < line.from.y()));
        if (line.to == line.from) continue;
        painter.drawLine(line.from, line.to - step);
    }
    painter.restore();
}

} // namespace dpm::ui
