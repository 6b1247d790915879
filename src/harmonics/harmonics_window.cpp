/*
 * Builds the harmonics window and keeps its charts, title and buttons in step with one shared
 * workbook. A click on "召测数据" makes an acquisition job that writes into that workbook. Its refill
 * signal, like a change of the active sheet, leads to re_chart, which reads the cell texts back
 * and hands them to both charts. The sheet number doubles as the phase number throughout, 1 to 3
 * for A to C. How the last acquisition ended is kept for the export, whose closing message names
 * the phases left empty.
 */
#include "harmonics/harmonics_window.h"

#include "harmonics/harmonic_charts.h"
#include "harmonics/harmonic_layout.h"
#include "platform/prompt.h"
#include "platform/workbook_view.h"
#include "ui/shadow_title.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QVBoxLayout>

namespace dpm::harmonics {

HarmonicsWindow::HarmonicsWindow(app::AppContext& app, QWidget* parent)
    : ui::ToolWindow(app, parent), book_(std::make_shared<platform::Workbook>()) {
    setObjectName(QStringLiteral("frm_xb"));
    setWindowTitle(tr("谐波数据"));
    // No close box: "退出" is the only way out.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint |
                   Qt::WindowMinMaxButtonsHint);
    setWindowState(Qt::WindowMaximized);

    // A missing design is reported and construction goes on, so the window opens all the same.
    if (const auto loaded = load_harmonic_grid(*book_); !loaded)
        app_.prompt.message(tr("表格设计缺失：") + loaded.error());

    // Left: title, chart options, the two charts.
    auto* left = new QFrame(this);
    left->setObjectName(QStringLiteral("Picture1"));
    auto* lcol = new QVBoxLayout(left);
    title_ = new ui::ShadowTitle(tr("50次谐波数据  "), 18, QStringLiteral("Label2"), left);
    title_->setMinimumHeight(40);
    lcol->addWidget(title_);

    auto* options = new QHBoxLayout;
    options->addWidget(new QLabel(tr("谐波图形："), left));
    auto* way1 = new QRadioButton(tr("方式一"), left);
    way1->setObjectName(QStringLiteral("Option1_0"));
    way1->setChecked(true);
    way1->setToolTip(tr("电压、电流各用一根纵轴"));
    auto* way2 = new QRadioButton(tr("方式二"), left);
    way2->setObjectName(QStringLiteral("Option1_1"));
    way2->setVisible(false);
    auto* zoom = new QPushButton(tr("恢复100%"), left);
    zoom->setObjectName(QStringLiteral("Command4"));
    zoom->setToolTip(tr("两个图形恢复到全部数据"));
    // The slot in commands_ is the number in the object name; slot 0 stays null.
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
    lcol->addWidget(new QLabel(tr("棒形图："), left));
    bars_ = new HarmonicBarChart(left);
    bars_->setMinimumHeight(220);
    lcol->addWidget(bars_, 1);

    // Right: buttons, progress bar, the workbook.
    auto* right = new QWidget(this);
    auto* rcol = new QVBoxLayout(right);
    auto* buttons = new QHBoxLayout;
    // The order here is the order on screen, the number picks the slot: "保存为Excel" stands second
    // but is commands_[3]. The macro merely marks the text for translation; the lookup happens in
    // the loop and needs the same context string.
    const std::pair<int, const char*> captions[] = {
        {1, QT_TRANSLATE_NOOP("dpm::harmonics", "召测数据")},
        {3, QT_TRANSLATE_NOOP("dpm::harmonics", "保存为Excel")},
        {2, QT_TRANSLATE_NOOP("dpm::harmonics", "退出")}};
    for (const auto& [index, caption] : captions) {
        auto* b = new QPushButton(QCoreApplication::translate("dpm::harmonics", caption), right);
        b->setObjectName(QStringLiteral("Command%1").arg(index));
        b->setMinimumHeight(32);
        commands_[static_cast<std::size_t>(index)] = b;
        buttons->addWidget(b);
    }
    commands_[1]->setToolTip(tr("依次召测A、B、C三相的谐波和波形"));
    commands_[3]->setToolTip(tr("将三相的谐波、波形数据保存为Excel文件"));
    rcol->addLayout(buttons);
    bar_ = new QProgressBar(right);
    bar_->setObjectName(QStringLiteral("PBar1"));
    bar_->setRange(0, 100);
    bar_->setVisible(false);
    rcol->addWidget(bar_);
    grid_ = new platform::WorkbookView(book_.get(), right);
    grid_->setObjectName(QStringLiteral("F1Book1"));
    // The phase tabs stay whole: a tab behind scroll arrows or cut short
    // hides which phase it is, so the bar's full width is the workbook's
    // minimum and the charts give way.
    grid_->tabs()->setElideMode(Qt::ElideNone);
    grid_->tabs()->setUsesScrollButtons(false);
    rcol->addWidget(grid_, 1);

    auto* root = new QHBoxLayout(this);
    root->addWidget(left, 3);
    root->addWidget(right, 2);

    connect(commands_[1], &QPushButton::clicked, this, &HarmonicsWindow::acquire);
    set_exit_button(commands_[2]);
    connect(commands_[3], &QPushButton::clicked, this, [this] {
        // Built at the click, so it tells of the acquisition that ended last before it.
        QString done = tr("导出谐波数据成功！");
        if (emptied_from_ > 0) {
            // Said with the file: those sheets hold no values of the meter.
            QStringList phases;
            // '@' is the character before 'A', so phase 1 gives 'A'. With emptied_from_ at 2 the
            // loop collects B and C, and the note reads "B、C相召测失败，表中无数据。".
            for (int p = emptied_from_; p <= kPhases; ++p)
                phases << QString(QChar(u'@' + p));
            done += QLatin1Char('\n') + phases.join(tr("、")) + tr("相召测失败，表中无数据。");
        }
        start_export({QStringLiteral("谐波数据"), done}, book_);
    });
    connect(zoom, &QPushButton::clicked, this, [this] {
        waveform_->zoom_reset();
        bars_->zoom_reset();
    });
    // Radio buttons of one parent exclude each other, so the state of way1 alone tells which was
    // chosen, whichever was clicked.
    for (QRadioButton* way : {way1, way2})
        connect(way, &QRadioButton::clicked, this,
                [this, way1] { waveform_->set_arrangement(way1->isChecked()); });
    connect(book_.get(), &platform::Workbook::active_sheet_changed, this,
            &HarmonicsWindow::sheet_checked);

    // chart_init: zeros in the start colours, the placeholders on sheet 1.
    put_placeholders(*book_);
    // shown_sheet_ is still 0 here, so this first call gets past the check for an unchanged sheet
    // and fills the charts. The placeholders must be in place before it: they have blanks after
    // the colon, which read back as 0.
    sheet_checked(book_->active_sheet());
    show_state();
}

bool HarmonicsWindow::acquire() {
    // One acquisition at a time, and no file of half-written sheets.
    if (busy()) return false;
    // The job gets its own share of the workbook. All connections are made before run(), so no
    // signal is missed should the job emit at once.
    auto* job = new HarmonicAcquisition(app_, book_);
    acquisition_ = job;
    connect(job, &HarmonicAcquisition::refill, this, &HarmonicsWindow::re_chart);
    connect(job, &HarmonicAcquisition::progress_changed, bar_, &QProgressBar::setValue);
    // A run that ended well has read all three phases, so the number returns to 0 and the export
    // adds no note.
    connect(job, &platform::Job::finished, this,
            [this, job](bool ok) { emptied_from_ = ok ? 0 : job->emptied_from(); });
    return run(job);
}

QString HarmonicsWindow::title() const {
    return title_->text();
}

// Choosing the sheet already shown costs no redraw. New values on that same sheet therefore have
// to come through re_chart directly, as the job's refill does.
void HarmonicsWindow::sheet_checked(int sheet) {
    if (sheet == shown_sheet_) return;
    shown_sheet_ = sheet;
    re_chart();
}

void HarmonicsWindow::re_chart() {
    const int sheet = book_->active_sheet();
    const QString text = QChar(u'@' + sheet) + tr("相50次谐波数据");
    title_->setText(text);
    // Both charts draw from this one reading, so they agree even if the cells change later. For
    // sheet 3 the title starts with "C" and the curves take the colour of phase 3.
    const PhaseCurves curves = read_curves(*book_, sheet);
    waveform_->show_phase(curves, sheet);
    bars_->show_phase(curves, sheet);
}

void HarmonicsWindow::show_state() {
    // Besides "退出", a running job keeps "召测数据" and the export off: one
    // acquisition at a time, and no file of half-written sheets.
    commands_[1]->setEnabled(!busy());
    commands_[3]->setEnabled(!busy());
    // busy() is also true during an export, which has no progress to show here, so the bar asks
    // the acquisition itself. The pointer is null before the first acquisition and again once its
    // job is deleted.
    const bool acquiring = acquisition_ && acquisition_->running();
    bar_->setVisible(acquiring);
    // The bar keeps its value while hidden; without this a second acquisition would open with the
    // first one's last figure.
    if (acquiring) bar_->setValue(acquisition_->progress());
}

} // namespace dpm::harmonics
