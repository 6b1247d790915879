#pragma once
// The phasor diagram: U and I of the three phases as arrows from the centre,
// the voltages on the outer circle, the currents scaled to the largest of
// them, each labelled with its magnitude and angle. The meter measures no
// angle between the voltages, which the diagram says under the circle.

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

    // "电压按标准相序绘制……"
    static QString sequence_note();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void keep_round();

    std::array<QCPItemLine*, 6> arrows_{};
    std::array<QCPItemText*, 6> labels_{};
    QCPItemText* empty_ = nullptr;
};

} // namespace dpm::diagnostics
