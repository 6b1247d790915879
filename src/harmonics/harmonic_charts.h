#pragma once
// The two charts of the harmonics window, on QCustomPlot: the waveform chart
// VtChart1(0) (128 samples of voltage and current as lines) and the bar chart
// VtChart1(1) (the 50 harmonic contents, voltage and current side by side).
// Both draw the active phase in its colour; neither holds data of its own
// beyond what the last refill gave it.

#include "harmonics/harmonic_layout.h"

#include <qcustomplot.h>

namespace dpm::harmonics {

// The colour of phase 1..3 (A yellow, B green, C red).
QColor phase_color(int phase);

class WaveformChart : public QCustomPlot {
    Q_OBJECT
public:
    explicit WaveformChart(QWidget* parent = nullptr);
    void chart_init();
    // "方式一": voltage against the left axis, current against the right one;
    // otherwise ("方式二") both against the left axis.
    void set_arrangement(bool own_axes);
    void show_phase(const PhaseCurves& curves, int phase);
    void zoom_reset();
    QCPGraph* series(int s) const { return graphs_[static_cast<std::size_t>(s)]; }

private:
    std::array<QCPGraph*, 2> graphs_{};
};

class HarmonicBarChart : public QCustomPlot {
    Q_OBJECT
public:
    explicit HarmonicBarChart(QWidget* parent = nullptr);
    void chart_init();
    void show_phase(const PhaseCurves& curves, int phase);
    void zoom_reset();
    QCPBars* series(int s) const { return bars_[static_cast<std::size_t>(s)]; }

private:
    std::array<QCPBars*, 2> bars_{};
};

} // namespace dpm::harmonics
