#include "harmonics/harmonics_window.h"

#include "harmonics/harmonic_charts.h"
#include "harmonics/harmonic_layout.h"
#include "platform/prompt.h"
#include "platform/workbook_view.h"
#include "shell/app_context.h"
#include "ui/shadow_title.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace dpm::harmonics {

HarmonicsWindow::HarmonicsWindow(shell::AppContext& app, QWidget* parent)
    : QDialog(parent), app_(app) {
    setObjectName(QStringLiteral("frm_xb"));
    setWindowTitle(QStringLiteral("谐波数据"));
    // No close box: "退出" is the only way out.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint |
                   Qt::WindowMinMaxButtonsHint);
    setWindowState(Qt::WindowMaximized);

    QString why;
    if (!load_harmonic_grid(book_, &why))
        app_.prompt.message(QStringLiteral("表格设计缺失：") + why);
    acquisition_ = new HarmonicAcquisition(app_.link, book_, app_.prompt, this);
    export_ = new platform::WorkbookExport(
        book_, app_.prompt, app_.clock,
        {QStringLiteral("谐波数据"), QStringLiteral("导出谐波数据成功！")},
        {[this] { return acquisition_->running(); }, [this](bool on) { exporting_ = on; }, {}},
        this);

    // Left: title, chart options, the two charts.
    auto* left = new QFrame(this);
    left->setObjectName(QStringLiteral("Picture1"));
    auto* lcol = new QVBoxLayout(left);
    title_ =
        new ui::ShadowTitle(QStringLiteral("50次谐波数据  "), 18, QStringLiteral("Label2"), left);
    title_->setMinimumHeight(40);
    lcol->addWidget(title_);

    auto* options = new QHBoxLayout;
    options->addWidget(new QLabel(QStringLiteral("谐波图形："), left));
    auto* way1 = new QRadioButton(QStringLiteral("方式一"), left);
    way1->setObjectName(QStringLiteral("Option1_0"));
    way1->setChecked(true);
    way1->setToolTip(QStringLiteral("电压、电流各用一根纵轴"));
    auto* way2 = new QRadioButton(QStringLiteral("方式二"), left);
    way2->setObjectName(QStringLiteral("Option1_1"));
    way2->setVisible(false);
    auto* zoom = new QPushButton(QStringLiteral("恢复100%"), left);
    zoom->setObjectName(QStringLiteral("Command4"));
    zoom->setToolTip(QStringLiteral("两个图形恢复到全部数据"));
    commands_[4] = zoom;
    options->addWidget(way1);
    options->addWidget(way2);
    options->addSpacing(16);
    options->addWidget(zoom);
    options->addStretch();
    lcol->addLayout(options);
    waveform_ = new WaveformChart(left);
    waveform_->setMinimumHeight(220);
    lcol->addWidget(waveform_, 1);
    lcol->addWidget(new QLabel(QStringLiteral("棒形图："), left));
    bars_ = new HarmonicBarChart(left);
    bars_->setMinimumHeight(220);
    lcol->addWidget(bars_, 1);

    // Right: buttons, progress bar, the workbook.
    auto* right = new QWidget(this);
    auto* rcol = new QVBoxLayout(right);
    auto* buttons = new QHBoxLayout;
    const std::pair<int, const char*> captions[] = {
        {1, "召测数据"}, {3, "保存为Excel"}, {2, "退出"}};
    for (const auto& [index, caption] : captions) {
        auto* b = new QPushButton(QString::fromUtf8(caption), right);
        b->setObjectName(QStringLiteral("Command%1").arg(index));
        b->setMinimumHeight(32);
        commands_[static_cast<std::size_t>(index)] = b;
        buttons->addWidget(b);
    }
    commands_[1]->setToolTip(QStringLiteral("依次召测A、B、C三相的谐波和波形"));
    commands_[3]->setToolTip(QStringLiteral("将三相的谐波、波形数据保存为Excel文件"));
    rcol->addLayout(buttons);
    bar_ = new QProgressBar(right);
    bar_->setObjectName(QStringLiteral("PBar1"));
    bar_->setRange(0, 100);
    bar_->setVisible(false);
    rcol->addWidget(bar_);
    grid_ = new platform::WorkbookView(&book_, right);
    grid_->setObjectName(QStringLiteral("F1Book1"));
    rcol->addWidget(grid_, 1);

    auto* root = new QHBoxLayout(this);
    root->addWidget(left, 3);
    root->addWidget(right, 2);

    connect(commands_[1], &QPushButton::clicked, acquisition_, &HarmonicAcquisition::acquire);
    connect(commands_[2], &QPushButton::clicked, this, &QDialog::accept);
    connect(commands_[3], &QPushButton::clicked, this, &HarmonicsWindow::export_clicked);
    connect(zoom, &QPushButton::clicked, this, [this] {
        waveform_->zoom_reset();
        bars_->zoom_reset();
    });
    for (QRadioButton* way : {way1, way2})
        connect(way, &QRadioButton::clicked, this,
                [this, way1] { waveform_->set_arrangement(way1->isChecked()); });
    connect(acquisition_, &HarmonicAcquisition::refill, this, &HarmonicsWindow::re_chart);
    connect(acquisition_, &HarmonicAcquisition::state_changed, this, &HarmonicsWindow::show_state);
    connect(acquisition_, &HarmonicAcquisition::progress_changed, bar_, &QProgressBar::setValue);
    connect(&book_, &platform::Workbook::active_sheet_changed, this,
            &HarmonicsWindow::sheet_checked);
    connect(export_, &platform::WorkbookExport::finished, this, [this](bool ok) {
        // The chosen folder becomes the start folder of the other windows' exports.
        if (ok) app_.texts.save_dir = QFileInfo(export_->path()).absolutePath();
        show_state();
    });

    // chart_init: zeros in the start colours, the placeholders on sheet 1.
    put_placeholders(book_);
    sheet_checked(book_.active_sheet());
    show_state();
}

QPushButton* HarmonicsWindow::command(int index) const {
    return index >= 0 && index < static_cast<int>(commands_.size())
               ? commands_[static_cast<std::size_t>(index)]
               : nullptr;
}

QString HarmonicsWindow::title() const {
    return title_->text();
}

void HarmonicsWindow::sheet_checked(int sheet) {
    if (sheet == shown_sheet_) return;
    shown_sheet_ = sheet;
    re_chart();
}

void HarmonicsWindow::re_chart() {
    const int sheet = book_.active_sheet();
    const QString text = QChar(u'@' + sheet) + QStringLiteral("相50次谐波数据");
    title_->setText(text);
    const PhaseCurves curves = read_curves(book_, sheet);
    waveform_->show_phase(curves, sheet);
    bars_->show_phase(curves, sheet);
}

void HarmonicsWindow::export_clicked() {
    if (!export_->start(app_.texts.save_dir)) return;
    show_state();
}

void HarmonicsWindow::show_state() {
    const bool running = acquisition_->running();
    // Besides "退出", the acquisition also keeps "召测数据" and the export
    // off: one acquisition at a time, and no file of half-written sheets.
    commands_[1]->setEnabled(!running && !export_->running());
    commands_[2]->setEnabled(!running && !export_->running());
    commands_[3]->setEnabled(!running && !export_->running());
    bar_->setVisible(acquisition_->progress_visible());
    bar_->setValue(acquisition_->progress());
}

void HarmonicsWindow::reject() {
    if (acquisition_->running() || export_->running()) return;
    QDialog::reject();
}

void HarmonicsWindow::closeEvent(QCloseEvent* event) {
    if (acquisition_->running() || export_->running()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace dpm::harmonics
