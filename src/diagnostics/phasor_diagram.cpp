/*
 * Draws the arrows in plot coordinates where the voltage circle has radius 1, so that the data can
 * be set without knowing the widget's size. The constructor creates the items once; show_phasors
 * then only changes their ends, texts and visibility and queues a replot. During that replot, and
 * again at each resize, lay_out_texts wraps the note, has fit_circle set the axis ranges and only
 * then moves the labels apart. That order matters, because the pixel places of tips and labels
 * follow from the axis ranges.
 */
#include "diagnostics/phasor_diagram.h"

#include "diagnostics/label_layout.h"
#include "measure/trend_chart.h"

#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dpm::diagnostics {

namespace {
constexpr double kReach = 1.6; // the axes' span in circle radii until the plot knows its size
constexpr double kCurrentLength = 0.72;
constexpr double kLabelOffset = 0.05;  // circle radii between an arrow's tip and its label
constexpr double kSmallestRadius = 30; // pixels

// Degrees run counter-clockwise from the right: radius 1 at -120° is about (-0.5, -0.87). A
// negative radius gives the opposite point, which the spokes use.
QPointF point_at(double radius, double degrees) {
    const double a = degrees * std::numbers::pi / 180;
    return {radius * std::cos(a), radius * std::sin(a)};
}

// Voltages take 0..2 and currents 3..5, so the current of phase 2 is 4. `phase` must be 1..3.
std::size_t slot(bool current, int phase) {
    return static_cast<std::size_t>((current ? 3 : 0) + phase - 1);
}

// `text` broken into lines no wider than `width` pixels, where the language breaks lines.
QString wrapped(const QString& text, const QFont& font, double width) {
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width decides how many characters the line takes, so it is set before the line's
            // start and length are read.
            line.setLineWidth(width);
            lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
    }
    return lines.join(QLatin1Char('\n'));
}

// The anchors are worked out from the item's present text, font and position, so the rectangle is
// right straight after a change, before anything is drawn.
QRectF rect_of(const QCPItemText& text) {
    return QRectF(text.topLeft->pixelPosition(), text.bottomRight->pixelPosition());
}
} // namespace

QString PhasorDiagram::sequence_note() {
    return tr("电压按标准相序绘制（0°、−120°、+120°）\n仪表不测量电压之间的相角");
}

PhasorDiagram::PhasorDiagram(QWidget* parent) : QCustomPlot(parent) {
    setObjectName(QStringLiteral("phasors"));
    setAntialiasedElements(QCP::aeAll);
    xAxis->setVisible(false);
    yAxis->setVisible(false);
    xAxis->grid()->setVisible(false);
    yAxis->grid()->setVisible(false);
    axisRect()->setAutoMargins(QCP::msNone);
    axisRect()->setMargins({4, 4, 4, 4});
    xAxis->setRange(-kReach, kReach);
    yAxis->setRange(-kReach, kReach);

    const QPen grid(QColor(200, 200, 200), 1, Qt::DashLine);
    for (double r : {1.0, kCurrentLength}) {
        auto* circle = new QCPItemEllipse(this);
        circle->topLeft->setCoords(-r, r);
        circle->bottomRight->setCoords(r, -r);
        circle->setPen(grid);
    }
    // Each spoke spans a whole diameter, so half a turn of them marks all twelve directions.
    for (int degrees = 0; degrees < 180; degrees += 30) {
        auto* spoke = new QCPItemLine(this);
        spoke->start->setCoords(point_at(-1.0, degrees));
        spoke->end->setCoords(point_at(1.0, degrees));
        spoke->setPen(QPen(QColor(225, 225, 225), 1));
    }
    for (int k = 0; k < 6; ++k) {
        const bool current = k >= 3;
        const int phase = k % 3 + 1;
        QColor color = measure::TrendChart::series_color(2 * (phase - 1) + (current ? 1 : 0));
        color = color.darker(phase == 3 ? 135 : 115);
        auto* arrow = new QCPItemLine(this);
        arrow->setHead(
            QCPLineEnding(QCPLineEnding::esSpikeArrow, current ? 9 : 12, current ? 12 : 16));
        arrow->setPen(QPen(color, current ? 2 : 3, current ? Qt::DashLine : Qt::SolidLine));
        arrow->start->setCoords(0, 0);
        arrow->end->setCoords(0, 0);
        // The plot owns its items; these pointers only refer to them.
        arrows_[static_cast<std::size_t>(k)] = arrow;
        auto* text = new QCPItemText(this);
        text->setColor(color);
        QFont f = font();
        f.setBold(!current);
        text->setFont(f);
        labels_[static_cast<std::size_t>(k)] = text;
    }
    empty_ = new QCPItemText(this);
    empty_->position->setCoords(0, 0);
    empty_->setText(tr("尚无召测数据"));
    note_ = new QCPItemText(this);
    // Placed as a fraction of the axis rectangle, the note stays where it is when fit_circle
    // changes the axis ranges.
    note_->position->setType(QCPItemPosition::ptAxisRectRatio);
    note_->position->setCoords(0.5, 0.995);
    note_->setPositionAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    note_->setText(sequence_note());
    note_->setColor(QColor(90, 90, 90));
    connect(this, &QCustomPlot::afterLayout, this, &PhasorDiagram::lay_out_texts);
    show_phasors(std::nullopt);
}

void PhasorDiagram::show_phasors(const std::optional<Phasors>& phasors) {
    empty_->setVisible(!phasors);
    double largest_i = 0, largest_u = 0;
    if (phasors)
        for (std::size_t k = 0; k < 3; ++k) {
            largest_i = std::max(largest_i, phasors->current[k].magnitude);
            largest_u = std::max(largest_u, phasors->voltage[k].magnitude);
        }
    for (int k = 0; k < 6; ++k) {
        const bool current = k >= 3;
        const int phase = k % 3 + 1;
        QCPItemLine* arrow = arrows_[static_cast<std::size_t>(k)];
        QCPItemText* text = labels_[static_cast<std::size_t>(k)];
        if (!phasors) {
            arrow->setVisible(false);
            text->setVisible(false);
            continue;
        }
        const Phasor& p =
            (current ? phasors->current : phasors->voltage)[static_cast<std::size_t>(phase - 1)];
        const double largest = current ? largest_i : largest_u;
        // Each quantity is scaled to its own largest: currents of 5, 4 and 2.5 A get lengths 0.72,
        // 0.576 and 0.36. When all are zero the length is 0 instead of a division by zero.
        const double length =
            largest > 0 ? (current ? kCurrentLength : 1.0) * p.magnitude / largest : 0;
        const QPointF end = point_at(length, p.degrees);
        arrow->end->setCoords(end);
        // An arrow too short to see is hidden, but its label stays and still gives the value.
        arrow->setVisible(length > 1e-3);
        // The label just beyond the tip, on the side away from the centre.
        const QPointF at = point_at(std::max(length, 0.1) + kLabelOffset, p.degrees);
        text->position->setCoords(at);
        // Kept apart from the item's position, which lay_out_texts overwrites with the shifted
        // place.
        wanted_[static_cast<std::size_t>(k)] = at;
        degrees_[static_cast<std::size_t>(k)] = p.degrees;
        const double c = std::cos(p.degrees * std::numbers::pi / 180);
        const double sn = std::sin(p.degrees * std::numbers::pi / 180);
        // The alignment puts the label's side or corner nearest the centre at the position, so the
        // text grows away from the arrow. At 0° that is the middle of its left edge; at -120° it
        // is its top right corner. Within about 20° of an axis the label is centred on it.
        const Qt::Alignment h = c > 0.35    ? Qt::AlignLeft
                                : c < -0.35 ? Qt::AlignRight
                                            : Qt::AlignHCenter;
        const Qt::Alignment v = sn > 0.35    ? Qt::AlignBottom
                                : sn < -0.35 ? Qt::AlignTop
                                             : Qt::AlignVCenter;
        text->setPositionAlignment(h | v);
        const QChar name(QLatin1Char(static_cast<char>('A' + phase - 1)));
        // A current's label gives the angle I-U the meter measured.
        text->setText(current ? QStringLiteral("I%1 %2 A\nφ %3°")
                                    .arg(name)
                                    .arg(p.magnitude, 0, 'f', 2)
                                    .arg(p.measured, 0, 'f', 1)
                              : QStringLiteral("U%1\n%2 V").arg(name).arg(p.magnitude, 0, 'f', 1));
        text->setVisible(true);
    }
    replot(QCustomPlot::rpQueuedReplot);
}

QPointF PhasorDiagram::tip(bool current, int phase) const {
    const QCPItemLine* arrow = arrows_[slot(current, phase)];
    return arrow->visible() ? arrow->end->coords() : QPointF();
}

QString PhasorDiagram::label(bool current, int phase) const {
    const QCPItemText* text = labels_[slot(current, phase)];
    return text->visible() ? text->text() : QString();
}

QRectF PhasorDiagram::label_rect(bool current, int phase) const {
    return rect_of(*labels_[slot(current, phase)]);
}

QRectF PhasorDiagram::note_rect() const {
    return rect_of(*note_);
}

void PhasorDiagram::lay_out_texts() {
    const QRectF bounds = axisRect()->rect();
    // Wrapped from the full note each time, not from the text shown, so that lines broken for a
    // narrow window join again when it widens.
    note_->setText(wrapped(sequence_note(), note_->font(), bounds.width() - 8));
    const QRectF note = rect_of(*note_);
    fit_circle(QRectF(bounds.topLeft(), QPointF(bounds.right(), note.top())));
    // No label covers the note or an arrow's head (a label beside two heads would seem to name
    // either).
    std::vector<QRectF> obstacles{note};
    for (const QCPItemLine* arrow : arrows_)
        if (arrow->visible()) {
            // Read after fit_circle, since the new axis ranges move the tips.
            const QPointF tip = arrow->end->pixelPosition();
            obstacles.emplace_back(tip - QPointF(4, 4), QSizeF(8, 8));
        }
    // The voltages first: their labels stand on the circle, the currents' find room around them.
    std::vector<LabelWish> wishes;
    // Runs parallel to `wishes`. Hidden labels are in neither, so an index here is not a slot.
    std::vector<QCPItemText*> texts;
    for (std::size_t k = 0; k < labels_.size(); ++k) {
        QCPItemText* text = labels_[k];
        if (!text->visible()) continue;
        // Back to the wanted place first: the last layout left the label shifted, and measuring
        // from there would add one shift to another.
        text->position->setCoords(wanted_[k]);
        const double a = degrees_[k] * std::numbers::pi / 180;
        wishes.push_back({rect_of(*text), QPointF(std::cos(a), -std::sin(a))}); // y grows down
        texts.push_back(text);
    }
    const std::vector<QRectF> placed = spread_labels(wishes, obstacles, bounds);
    // The position is moved by the rectangle's shift, not set to its corner, because the alignment
    // decides which point of the text it holds.
    for (std::size_t k = 0; k < texts.size(); ++k)
        texts[k]->position->setPixelPosition(texts[k]->position->pixelPosition() +
                                             placed[k].topLeft() - wishes[k].rect.topLeft());
}

// The circle as large as `area` allows with a label beside each voltage's
// tip, round, in its middle. The room is kept for labels of the usual width
// also while none is shown, so that the first poll does not shrink the circle.
void PhasorDiagram::fit_circle(const QRectF& area) {
    const QFontMetricsF usual(labels_[3]->font());
    QSizeF room = usual
                      .boundingRect(QRectF(), Qt::TextDontClip | Qt::AlignCenter,
                                    QStringLiteral("IA 00.00 A\nφ -000.0°"))
                      .size();
    // A visible label larger than the usual one widens the room, and the circle shrinks for it.
    for (const QCPItemText* text : labels_)
        if (text->visible()) room = room.expandedTo(rect_of(*text).size());
    // With an area 400 pixels wide and labels 74 wide, the width allows (200 - 74) / 1.05 = 120;
    // the height may allow less. The lower limit keeps the radius positive for the divisions
    // below, even when the area is smaller than the labels.
    const double radius =
        std::max(std::min(area.width() / 2 - room.width(), area.height() / 2 - room.height()) /
                     (1 + kLabelOffset),
                 kSmallestRadius);
    const QPointF centre = area.center();
    const QRectF plot = axisRect()->rect();
    // Both axes get `radius` pixels to the unit, which keeps the circle round in a plot of any
    // shape.
    xAxis->setRange((plot.left() - centre.x()) / radius, (plot.right() - centre.x()) / radius);
    // Pixels grow downwards and the axis upwards, hence the swapped ends. With the plot from 0 to
    // 300, the centre at 130 and a radius of 100, the range is -1.7 to 1.3: the extra space below
    // holds the note.
    yAxis->setRange((centre.y() - plot.bottom()) / radius, (centre.y() - plot.top()) / radius);
}

} // namespace dpm::diagnostics
