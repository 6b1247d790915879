#pragma once
// The harmonics window frm_xb ("谐波数据"): charts of the active phase on the
// left, the buttons, the progress bar and the three-sheet workbook on the
// right. Opened modally by the main window; closed only by "退出", which is
// off while an acquisition or the export runs. It shows its jobs' state and
// forwards clicks; the acquisition and the export are jobs.

#include "harmonics/harmonic_acquisition.h"
#include "platform/workbook.h"
#include "ui/tool_window.h"

#include <QPointer>

class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace dpm::platform {
class WorkbookView;
}
namespace dpm::ui {
class ShadowTitle;
}

namespace dpm::harmonics {

class WaveformChart;
class HarmonicBarChart;

class HarmonicsWindow : public ui::ToolWindow {
    Q_OBJECT
public:
    explicit HarmonicsWindow(app::AppContext& app, QWidget* parent = nullptr);

    // Refills both charts from the active sheet.
    void re_chart();
    // Command1: one acquisition; false when refused (one runs, or the export).
    bool acquire();
    platform::Workbook& F1Book1() { return *book_; }
    WaveformChart& waveform() const { return *waveform_; }
    HarmonicBarChart& bars() const { return *bars_; }
    QString title() const;
    int shown_sheet() const { return shown_sheet_; }

private:
    void show_state() override;
    void sheet_checked(int sheet);

    std::shared_ptr<platform::Workbook> book_;
    QPointer<HarmonicAcquisition> acquisition_;
    int shown_sheet_ = 0;
    int emptied_from_ = 0; // of the last acquisition: the export says so
    WaveformChart* waveform_ = nullptr;
    HarmonicBarChart* bars_ = nullptr;
    ui::ShadowTitle* title_ = nullptr;
    std::array<QPushButton*, 5> commands_{};
    QProgressBar* bar_ = nullptr;
    platform::WorkbookView* grid_ = nullptr;
};

} // namespace dpm::harmonics
