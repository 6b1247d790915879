#pragma once
// Window cosmetics: the hexagonal outline of small message windows (two
// opposite corners cut) and the grey three-dimensional frame painted around a
// control on its container's surface.

#include <QColor>
#include <QLine>
#include <QPolygon>
#include <QRect>

#include <optional>
#include <vector>

class QPainter;
class QWidget;

namespace dpm::ui {

// The outline's six points, relative to the window's outer top left corner:
// `outer_width` is the window's outer width in pixels at 96 dpi, `inner` its
// inner area. The right and bottom edges follow the inner area.
QPolygon cut_corners_polygon(int outer_width, QSize inner);
// Gives the window that outline as its mask.
void cut_corners(QWidget* window);

// One line of a frame, drawn from `from` up to but not including `to`.
struct FrameLine {
    QPoint from;
    QPoint to;
    QColor color;
};

// The lines of a frame around `control` (in the container's coordinates), in
// drawing order. A style above 4 counts as 3; a negative style draws black.
std::vector<FrameLine> frame_lines(const QRect& control, int depth, std::optional<int> style = {},
                                   std::optional<int> nesting = {});
// Paints the frame of `control` with `painter` (open on the control's
// container) and takes away the control's own border where it has one.
// Nothing is drawn for a control that has no parent to paint on.
void draw_frame(QPainter& painter, QWidget* control, int depth, std::optional<int> style = {},
                std::optional<int> nesting = {});

} // namespace dpm::ui
