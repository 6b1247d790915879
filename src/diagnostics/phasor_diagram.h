#pragma once
// The phasor diagram: U and I of the three phases as arrows from the centre,
// the voltages on the outer circle, the currents scaled to the largest of
// them, each labelled with its magnitude and angle. The meter measures no
// angle between the voltages, which the diagram says under the circle.
// Every text stays whole at any size: the note wraps to the width, the
// circle leaves room for the labels, and labels of arrows that point the
// same way move apart.

#include "diagnostics/site_survey.h"

#include <qcustomplot.h>

#include <array>

namespace dpm::diagnostics {

class PhasorDiagram : public QCustomPlot {
    Q_OBJECT
public:
    explicit PhasorDiagram(QWidget* parent = nullptr);

    // Draws `phasors`; none: the empty circle and "尚无召测数据".
    void show_phasors(const std::optional<Phasors>& phasors);
    // The arrows as drawn, for tests: the tip of U or I of phase 1..3, in circle units.
    QPointF tip(bool current, int phase) const;
    QString label(bool current, int phase) const;
    // Where a label and the note are drawn, in pixels (as of the last replot).
    QRectF label_rect(bool current, int phase) const;
    QRectF note_rect() const;

    // "电压按标准相序绘制……"
    static QString sequence_note();

private:
    // Once the plot knows its size, before it draws.
    void lay_out_texts();
    void fit_circle(const QRectF& area);

    std::array<QCPItemLine*, 6> arrows_{};
    std::array<QCPItemText*, 6> labels_{};
    std::array<QPointF, 6> wanted_{}; // where each label would stand alone, in circle units
    std::array<double, 6> degrees_{}; // the direction of its arrow
    QCPItemText* empty_ = nullptr;
    QCPItemText* note_ = nullptr;
};

} // namespace dpm::diagnostics
