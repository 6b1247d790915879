/*
 * Shows the survey of the main window's polls as a banner, tables and a phasor diagram, and starts
 * the jobs that read more from the meter or write the report. One shared SiteSurvey holds the
 * data: take_poll() and the read job feed it, and show_survey() redraws the widgets from it after
 * each change. The buttons follow three members, the two job pointers and the line-free flag,
 * through show_state(), so whatever changes one of these calls it afterwards. The jobs run on
 * their own and report back through signals, and the read tells the main window with
 * busy_changed() when it takes and gives up the line.
 */
#include "diagnostics/diagnostics_window.h"

#include "diagnostics/commissioning_report.h"
#include "diagnostics/phasor_diagram.h"
#include "diagnostics/severity_colors.h"
#include "diagnostics/survey_read.h"
#include "platform/dialog_prompt.h"

#include <QCloseEvent>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace dpm::diagnostics {

namespace {

// The table starts without rows, as the show functions fill it. The last column takes the spare
// width unless the caller turns that off to stretch another one.
QTableWidget* make_table(const QStringList& headers, QWidget* parent) {
    auto* t = new QTableWidget(0, static_cast<int>(headers.size()), parent);
    t->setHorizontalHeaderLabels(headers);
    t->verticalHeader()->setVisible(false);
    // Each row as tall as its wrapped texts at the columns' widths of the moment: whole, and no
    // taller than they need.
    t->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setWordWrap(true);
    t->horizontalHeader()->setStretchLastSection(true);
    return t;
}

// The item belongs to nobody until setItem() hands it to a table. The default colour is an invalid
// one, which leaves the table's own background.
QTableWidgetItem* cell(const QString& text, QColor background = {}) {
    auto* item = new QTableWidgetItem(text);
    item->setToolTip(text); // a long text cut by its column
    if (background.isValid()) item->setBackground(background);
    return item;
}

// The wiring's state as the banner says it ("接线有故障", "wiring faulty"): a
// phrase of its own in each language, where the bare severity word would read
// "wiring Fault".
QString wiring_phrase(Severity s) {
    switch (s) {
    case Severity::Good:
        return DiagnosticsWindow::tr("接线正常");
    case Severity::Warning:
        return DiagnosticsWindow::tr("接线需注意");
    case Severity::Fault:
        return DiagnosticsWindow::tr("接线有故障");
    }
    // Reached only by a value outside the three above, which gives an empty phrase.
    return {};
}

// The harmonics have no valid time until they are read; a dash then stands in the status line.
QString time_of(const QDateTime& t) {
    return t.isValid() ? t.toString(QStringLiteral("hh:mm:ss")) : QStringLiteral("—");
}

} // namespace

DiagnosticsWindow::DiagnosticsWindow(app::AppContext& app, std::shared_ptr<platform::Prompt> prompt,
                                     QWidget* parent)
    : QWidget(parent, Qt::Window), app_(app), prompt_(std::move(prompt)) {
    // Made here rather than in the initialiser list's default, as the fallback needs this window
    // to put its boxes over. prompt_ is set from here on, so the jobs can be handed it unchecked.
    if (!prompt_) prompt_ = std::make_shared<platform::DialogPrompt>(this);
    setObjectName(QStringLiteral("diagnostics"));
    setWindowTitle(tr("现场诊断"));
    resize(1100, 700);

    auto* root = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    banner_ = new QLabel(this);
    banner_->setObjectName(QStringLiteral("verdict_banner"));
    banner_->setMargin(6);
    banner_->setAutoFillBackground(true);
    QFont big = banner_->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    banner_->setFont(big);
    top->addWidget(banner_, 1);
    top->addWidget(new QLabel(tr("标称相电压"), this));
    nominal_ = new QDoubleSpinBox(this);
    nominal_->setObjectName(QStringLiteral("nominal"));
    // Range and value are set before the signal is connected below: a change emitted now would run
    // show_survey() on labels and tables that do not exist yet.
    nominal_->setRange(50, 1000);
    nominal_->setDecimals(0);
    nominal_->setValue(survey_->nominal());
    nominal_->setSuffix(QStringLiteral(" V"));
    nominal_->setToolTip(tr("供电的标称相电压：电压限值为其±10%，断线判断以其为准"));
    // A new nominal voltage judges the polls already held again, so verdicts, limits and intervals
    // change at once without another poll.
    connect(nominal_, &QDoubleSpinBox::valueChanged, this, [this](double volts) {
        survey_->set_nominal(volts);
        show_survey();
    });
    top->addWidget(nominal_);
    root->addLayout(top);
    identification_ = new QLabel(this);
    identification_->setObjectName(QStringLiteral("identification"));
    identification_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    root->addWidget(identification_);

    auto* split = new QSplitter(Qt::Horizontal, this);
    auto* left = new QSplitter(Qt::Vertical, split);
    auto* wiring = new QGroupBox(tr("接线检查"), left);
    auto* wiring_layout = new QVBoxLayout(wiring);
    verdicts_ = make_table({tr("结论"), tr("说明")}, wiring);
    verdicts_->setObjectName(QStringLiteral("verdicts"));
    // The verdict word keeps just its own width; the explanation, being the last column, takes the
    // rest and wraps.
    verdicts_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    wiring_layout->addWidget(verdicts_);
    auto* quality = new QGroupBox(tr("电能质量（%1）").arg(indicative_note()), left);
    auto* quality_layout = new QVBoxLayout(quality);
    quality_ = make_table({tr("项目"), tr("测量值"), tr("限值"), tr("结果")}, quality);
    quality_->setObjectName(QStringLiteral("quality"));
    // The quantity takes the width the numbers leave: its long captions wrap least.
    quality_->horizontalHeader()->setStretchLastSection(false);
    quality_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < 4; ++column)
        quality_->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    // The latest poll, and the survey of the 10-minute intervals polled so far.
    quality_tabs_ = new QTabWidget(quality);
    quality_tabs_->setObjectName(QStringLiteral("quality_tabs"));
    // Adding the table to the tabs takes it over from the group box it was made in.
    quality_tabs_->addTab(quality_, tr("最近一次召测"));
    auto* intervals = new QWidget(quality_tabs_);
    auto* intervals_layout = new QVBoxLayout(intervals);
    intervals_layout->setContentsMargins(0, 0, 0, 0);
    interval_note_ = new QLabel(intervals);
    interval_note_->setObjectName(QStringLiteral("interval_note"));
    interval_note_->setWordWrap(true);
    intervals_layout->addWidget(interval_note_);
    interval_survey_ = make_table({tr("项目"), tr("限值"), QStringLiteral("N"), tr("超限"),
                                   tr("最小/最大/95%分位"), tr("结果")},
                                  intervals);
    interval_survey_->setObjectName(QStringLiteral("interval_survey"));
    interval_survey_->horizontalHeader()->setStretchLastSection(false);
    interval_survey_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < 6; ++column)
        interval_survey_->horizontalHeader()->setSectionResizeMode(column,
                                                                   QHeaderView::ResizeToContents);
    intervals_layout->addWidget(interval_survey_, 1);
    // This is tab 1, the index by which show_interval_survey() renames it with the number of valid
    // intervals.
    quality_tabs_->addTab(intervals, tr("10分钟统计"));
    quality_layout->addWidget(quality_tabs_);
    // Both boxes were made with the splitter as parent; adding them in this order fixes the
    // indexes the stretch factors use, 0 for the wiring and 1 for the quality.
    left->addWidget(wiring);
    left->addWidget(quality);
    left->setStretchFactor(0, 2);
    left->setStretchFactor(1, 3);
    auto* diagram = new QGroupBox(tr("相量图"), split);
    auto* diagram_layout = new QVBoxLayout(diagram);
    phasors_ = new PhasorDiagram(diagram);
    phasors_->setMinimumSize(320, 320);
    diagram_layout->addWidget(phasors_);
    split->addWidget(left);
    split->addWidget(diagram);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    root->addWidget(split, 1);

    auto* bottom = new QHBoxLayout;
    times_ = new QLabel(this);
    times_->setObjectName(QStringLiteral("times"));
    bottom->addWidget(times_, 1);
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 100);
    progress_->setMaximumWidth(200);
    progress_->setVisible(false);
    bottom->addWidget(progress_);
    read_button_ = new QPushButton(tr("召测谐波与标识"), this);
    read_button_->setObjectName(QStringLiteral("survey_read"));
    read_button_->setToolTip(
        tr("召测三相谐波（判断2～25次谐波限值）和仪表型号、版本；召测数据时不可用"));
    connect(read_button_, &QPushButton::clicked, this, &DiagnosticsWindow::start_read);
    report_button_ = new QPushButton(tr("导出调试报告"), this);
    report_button_->setObjectName(QStringLiteral("report"));
    report_button_->setToolTip(tr("将仪表标识、通讯设置、接线检查、相量图和电能质量"
                                  "保存为一页PDF"));
    connect(report_button_, &QPushButton::clicked, this, &DiagnosticsWindow::start_report);
    auto* close = new QPushButton(tr("关闭"), this);
    close->setObjectName(QStringLiteral("close"));
    // Through QWidget::close, so the button takes the same way as the window frame's and
    // closeEvent() stops the read.
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    for (QPushButton* b : {read_button_, report_button_, close}) {
        b->setMinimumHeight(30);
        bottom->addWidget(b);
    }
    root->addLayout(bottom);
    // Both need every widget above to exist. They give the state before any poll: a grey banner,
    // and a read button that stays disabled until set_line_free(true).
    show_survey();
    show_state();
}

DiagnosticsWindow::~DiagnosticsWindow() {
    // The jobs wind down on their own with the survey they share.
    if (read_) read_->abort();
    // Only destroying the window aborts the report. Closing it merely rejects an open question, so
    // a report already being written goes on.
    if (report_) report_->abort();
}

// The abort is not waited for: busy() can stay true after the window has closed, and
// busy_changed() tells when the job has finished and the line is given back.
void DiagnosticsWindow::closeEvent(QCloseEvent* event) {
    if (read_) read_->abort();
    // A question or message of the window's jobs goes with it (a box answered so counts as
    // Cancel): hidden with the window, it would hold its job for good.
    for (QDialog* dialog : findChildren<QDialog*>())
        if (dialog->isVisible()) dialog->reject();
    QWidget::closeEvent(event);
}

void DiagnosticsWindow::take_poll(const platform::Workbook& history, int row) {
    survey_->take_poll(history, row, app_.clock());
    show_survey();
}

// Only the button follows the flag. A read already running is not stopped when it turns false.
void DiagnosticsWindow::set_line_free(bool free) {
    line_free_ = free;
    show_state();
}

// Over a gateway it gives host, port and meter address, otherwise the serial port. Port 3 found at
// /dev/ttyUSB0, 9600 baud and address 5 give "COM3（/dev/ttyUSB0），9600 bit/s，仪表地址 5"; when the port
// has no path, the brackets go too.
QString DiagnosticsWindow::link_text() const {
    const link::LinkSettings& s = app_.line.settings();
    const QString address = tr("仪表地址 %1").arg(s.address.value());
    if (s.use_tcp) {
        link::TcpLink& tcp = app_.line.tcp();
        return tr("网口 %1:%2，%3").arg(tcp.remote_host()).arg(tcp.remote_port()).arg(address);
    }
    const QString path = app_.ports.path_for(s.com_port);
    return tr("COM%1%2，%3 bit/s，%4")
        .arg(s.com_port)
        .arg(path.isEmpty() ? QString() : tr("（%1）").arg(path))
        .arg(s.baud)
        .arg(address);
}

// Checked here as well as by the disabled button: one read at a time, and only on a free line. The
// job gets the survey as a shared pointer, so it can still write to it after this window is gone.
void DiagnosticsWindow::start_read() {
    if (read_ || !line_free_) return;
    auto* job = new SurveyRead(app_, survey_, prompt_);
    read_ = job;
    progress_->setValue(0);
    connect(job, &SurveyRead::progress_changed, progress_, &QProgressBar::setValue);
    // Emitted while the job runs, so what has been read so far shows before the end.
    connect(job, &SurveyRead::survey_changed, this, &DiagnosticsWindow::show_survey);
    connect(job, &platform::Job::finished, this, [this] {
        // Cleared before the calls below, as show_state() and the receivers of busy_changed(),
        // through busy(), look at this pointer and would still see a running read.
        read_ = nullptr; // it goes on its own
        show_survey();
        show_state();
        emit busy_changed();
    });
    // Started after the connections are made, so that even a job that ends at once is heard.
    // show_state() then looks at read_ afresh and is right in either case.
    job->start();
    show_state();
    emit busy_changed();
}

// The content is put together at the click, from the survey, link and time of that moment. The
// line need not be free, so a report can be started while polls or a read go on.
void DiagnosticsWindow::start_report() {
    if (report_) return;
    auto* job =
        new ReportExport(app_, prompt_, report_content(*survey_, link_text(), app_.clock()));
    report_ = job;
    connect(job, &platform::Job::finished, this, [this] {
        report_ = nullptr;
        show_state();
    });
    job->start();
    show_state();
}

// The one place that sets these three states after construction.
void DiagnosticsWindow::show_state() {
    read_button_->setEnabled(line_free_ && !read_);
    report_button_->setEnabled(!report_);
    progress_->setVisible(!read_.isNull());
}

// Redraws everything from the survey and keeps nothing of its own, so it may be called at any time
// and as often as wanted.
void DiagnosticsWindow::show_survey() {
    const SiteSurvey& s = *survey_;
    const auto verdicts = s.verdicts();
    const auto quality = s.quality();
    const Severity overall = s.overall();
    // The wiring is judged apart from the overall severity: the banner leads with the overall word
    // and then says for wiring and power quality separately how each stands.
    const Severity wiring = worst(verdicts);
    const bool quality_within =
        std::all_of(quality.begin(), quality.end(), [](const auto& r) { return r.within(); });

    // The missing poll is asked first. Without it the lists may be empty, and an empty list counts
    // as within its limits, so the banner would speak of a state nobody measured.
    QString banner;
    if (!s.latest())
        banner = tr("尚无召测数据：请在主界面召测数据");
    else if (overall == Severity::Good)
        banner = tr("正常：接线与电能质量均未发现问题");
    else
        banner = tr("%1：%2，%3")
                     .arg(severity_word(overall), wiring_phrase(wiring),
                          quality_within ? tr("电能质量合格") : tr("电能质量超限"));
    banner_->setText(banner);
    QPalette p = banner_->palette();
    // Visible only because the constructor turned on the label's automatic background fill. Grey
    // stands for no poll yet.
    p.setColor(QPalette::Window,
               s.latest() ? severity_color(overall, true) : QColor(235, 235, 235));
    banner_->setPalette(p);

    identification_->setText(tr("仪表标识：") +
                             (s.identification().isEmpty() ? tr("未召测") : s.identification()));
    times_->setText(tr("召测 %1 次，最近 %2；谐波召测 %3")
                        .arg(s.polls())
                        .arg(s.poll_stamp().isEmpty() ? QStringLiteral("—") : s.poll_stamp(),
                             time_of(s.harmonics_time())));

    // Dropping all rows deletes their items, so no verdict of an earlier poll stays behind when
    // the list gets shorter.
    verdicts_->setRowCount(0);
    const auto add_verdict = [this](Severity severity, const QString& text) {
        const int row = verdicts_->rowCount();
        verdicts_->insertRow(row);
        verdicts_->setItem(row, 0, cell(severity_word(severity), severity_color(severity, true)));
        verdicts_->setItem(row, 1, cell(text));
    };
    // No verdicts after a poll means nothing was found, and a green row says so. Before the first
    // poll the table stays empty instead.
    if (s.latest() && verdicts.empty())
        add_verdict(Severity::Good, tr("各项测量值相互一致，未发现接线问题"));
    for (const Verdict& v : verdicts)
        add_verdict(v.severity, v.text);

    // Rows are kept and their items replaced, as setItem() deletes the one it finds in the cell.
    quality_->setRowCount(static_cast<int>(quality.size()));
    for (int row = 0; row < static_cast<int>(quality.size()); ++row) {
        const QualityRow& q = quality[static_cast<std::size_t>(row)];
        // A value beyond its limit is shown as a warning here, never as a fault.
        const Severity severity = q.within() ? Severity::Good : Severity::Warning;
        quality_->setItem(row, 0, cell(q.quantity));
        quality_->setItem(row, 1, cell(q.value_text()));
        quality_->setItem(row, 2, cell(q.limit_text()));
        quality_->setItem(
            row, 3, cell(q.within() ? tr("合格") : tr("超限"), severity_color(severity, true)));
    }

    // An empty optional tells the diagram that there is no poll to draw.
    phasors_->show_phasors(s.latest() ? std::optional(phasors_of(*s.latest())) : std::nullopt);
    show_interval_survey();
}

// Shows the statistics over the 10-minute intervals, which are judged on the valid ones alone; the
// note above the table says how many were left out.
void DiagnosticsWindow::show_interval_survey() {
    const SurveyResult r = survey_->interval_survey();
    // Takes a share from 0 to 1: 0.125 becomes "12.5%".
    const auto percent = [](double share) {
        return QStringLiteral("%1%").arg(100 * share, 0, 'f', 1);
    };
    QString note = tr("%1个10分钟区间，有效%2个，无效%3个（召测缺失超过一半，不计入），覆盖率%4")
                       .arg(r.period)
                       .arg(r.valid)
                       .arg(r.invalid())
                       .arg(percent(r.coverage()));
    // With no interval complete the counts and the coverage would say nothing, so this text takes
    // their place.
    if (r.period == 0) note = tr("尚无完整的10分钟区间：统计从召测开始后的第一个整区间算起");
    interval_note_->setText(note + QLatin1Char('\n') + sampling_note());

    interval_survey_->setRowCount(0);
    const QColor grey(235, 235, 235);
    // Expects exactly five texts, for columns 0 to 4; the verdict with its colour goes into column
    // 5.
    const auto add_row = [this](const QStringList& texts, const QString& verdict, QColor colour) {
        const int row = interval_survey_->rowCount();
        interval_survey_->insertRow(row);
        for (int column = 0; column < static_cast<int>(texts.size()); ++column)
            interval_survey_->setItem(row, column, cell(texts[column]));
        interval_survey_->setItem(row, 5, cell(verdict, colour));
    };
    for (const SurveyQuantity& q : r.quantities) {
        const auto value = [&q](double v) { return QStringLiteral("%1").arg(v, 0, 'f', 2); };
        // Without a valid interval the minimum, maximum and percentile have no meaning, so a dash
        // is shown rather than their stored values.
        const QString figures = q.n > 0 ? QStringLiteral("%1 / %2 / %3 %4")
                                              .arg(value(q.min), value(q.max), value(q.p95), q.unit)
                                        : QStringLiteral("—");
        // One row for one limit. `outside` names the count of intervals beyond the band and
        // `shown` is the figures text, left empty on a second row so that it is not repeated.
        const auto limit_row = [&](const SurveyLimit& l, const QString& outside,
                                   const QString& shown) {
            // "95%：207.0-253.0 V": the share of the intervals the band must hold.
            const QString required = tr("%1：%2").arg(l.required_text(), l.band_text(q.unit));
            // With 3 intervals outside and a share of 0.015 the fourth column reads "N1=3（1.5%）".
            // A count of zero is asked before passes(), so a quantity without valid intervals is
            // grey and neither passed nor failed; share_outside() is called with that zero too.
            add_row(
                {q.quantity, required, QString::number(q.n),
                 tr("%1=%2（%3）").arg(outside).arg(l.outside).arg(percent(l.share_outside(q.n))),
                 shown},
                q.n == 0        ? tr("无有效区间")
                : l.passes(q.n) ? tr("合格")
                                : tr("超限"),
                q.n == 0
                    ? grey
                    : severity_color(l.passes(q.n) ? Severity::Good : Severity::Warning, true));
        };
        // Each quantity has this limit, held by a share of the intervals. The second, where there
        // is one, adds a row of its own, so a quantity takes one or two rows.
        limit_row(q.share, QStringLiteral("N1"), figures);
        if (q.all) limit_row(*q.all, QStringLiteral("N2"), QString());
    }
    // What the meter does not measure is listed too, in grey with dashes, so that its absence is
    // not taken for a pass.
    for (const QString& what : not_measured())
        add_row({what, QStringLiteral("—"), QStringLiteral("—"), QStringLiteral("—"),
                 QStringLiteral("—")},
                not_measured_word(), grey);
    // The count is that of the valid intervals, not of the whole period.
    quality_tabs_->setTabText(1, tr("10分钟统计（%1个区间）").arg(r.valid));
}

} // namespace dpm::diagnostics
