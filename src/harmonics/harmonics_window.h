#pragma once
// The harmonics window frm_xb ("谐波数据"): charts of the active phase on the
// left, the buttons, the progress bar and the three-sheet workbook on the
// right. Opened modally by the main window; closed only by "退出", which is
// off while an acquisition runs. It shows its logic's state and forwards
// clicks; the acquisition and the export are the logic.

#include "harmonics/harmonic_acquisition.h"
#include "platform/workbook.h"
#include "platform/workbook_export.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace dpm::shell {
struct AppContext;
}
namespace dpm::platform {
class WorkbookView;
}
namespace dpm::ui {
class ShadowTitle;
}

namespace dpm::harmonics {

class WaveformChart;
class HarmonicBarChart;

class HarmonicsWindow : public QDialog {
    Q_OBJECT
public:
    explicit HarmonicsWindow(shell::AppContext& app, QWidget* parent = nullptr);

    // Refills both charts from the active sheet.
    void re_chart();
    HarmonicAcquisition& acquisition() { return *acquisition_; }
    platform::WorkbookExport& workbook_export() { return *export_; }
    platform::Workbook& F1Book1() { return book_; }
    WaveformChart& waveform() const { return *waveform_; }
    HarmonicBarChart& bars() const { return *bars_; }
    QPushButton* command(int index) const;
    QProgressBar* PBar1() const { return bar_; }
    QString title() const;
    int shown_sheet() const { return shown_sheet_; }

public slots:
    // Closing during an acquisition is refused: the page must be released first.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void show_state();
    void sheet_checked(int sheet);
    void export_clicked();

    shell::AppContext& app_;
    platform::Workbook book_;
    HarmonicAcquisition* acquisition_;
    platform::WorkbookExport* export_;
    bool exporting_ = false;
    int shown_sheet_ = 0;
    WaveformChart* waveform_ = nullptr;
    HarmonicBarChart* bars_ = nullptr;
    ui::ShadowTitle* title_ = nullptr;
    std::array<QPushButton*, 5> commands_{};
    QProgressBar* bar_ = nullptr;
    platform::WorkbookView* grid_ = nullptr;
};

} // namespace dpm::harmonics
