// The diagnostics window over the in-process meter with a reversed current
// transformer on B and a distorted supply: the verdict, the phasors and the
// limits of each poll handed to it, the harmonic orders and identification
// of its own read, and the one-page report as the operator gets it (the PDF's
// text read back with pdftotext). From the main window: the button opens it,
// its polls reach it, and its read and a poll never run at once. In English
// its words fit and every text is whole: table rows as tall as their wrapped
// texts, the phasor labels apart and within the diagram, its note wrapped.

#include "diagnostics/commissioning_report.h"
#include "diagnostics/diagnostics_window.h"
#include "diagnostics/phasor_diagram.h"
#include "harmonics/harmonic_acquisition.h"
#include "measure/regular_poll.h"
#include "meter_values.h"
#include "platform/language.h"
#include "shell/main_window.h"
#include "support/meter_fixture.h"
#include "support/widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

using namespace dpm;
using test::child;

namespace {

// The virtual meter wired and supplied as given, for one test.
class MeterInstalled : public test::MeterFixture {
protected:
    void install(const meter::Installation& installation) {
        meter::set_installation(installation);
        image = meter::MeterImage(meter::RecordMemory{10, 424, -1}); // harmonics from it
        configure([](link::LinkSettings& s) { s.com_port = 1; });
    }
    void TearDown() override {
        meter::set_installation({});
        test::MeterFixture::TearDown();
    }
    static meter::Installation ct_reversed_on_b_at_thd(double thd_u) {
        meter::Installation i;
        i.ct_reversed = 2;
        i.thd_u = thd_u;
        return i;
    }
};

QStringList column(const QTableWidget& table, int col) {
    QStringList texts;
    for (int row = 0; row < table.rowCount(); ++row)
        texts << (table.item(row, col) ? table.item(row, col)->text() : QString());
    return texts;
}

// Each row of `table`: its height, and the height each of its texts takes
// wrapped at its column's width (less the margins a cell keeps).
struct RowFit {
    int height;
    std::vector<std::pair<QString, int>> needed;
    int most_needed() const {
        int most = 0;
        for (const auto& n : needed)
            most = std::max(most, n.second);
        return most;
    }
};
std::vector<RowFit> row_fits(const QTableWidget& table) {
    const QFontMetrics fm(table.font());
    const int margin =
        table.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &table) + 1;
    std::vector<RowFit> rows;
    for (int row = 0; row < table.rowCount(); ++row) {
        RowFit fit{table.rowHeight(row), {}};
        for (int col = 0; col < table.columnCount(); ++col)
            if (const QTableWidgetItem* item = table.item(row, col))
                fit.needed.emplace_back(
                    item->text(),
                    fm.boundingRect(QRect(0, 0, table.columnWidth(col) - 2 * margin, 10000),
                                    Qt::TextWordWrap, item->text())
                        .height());
        rows.push_back(std::move(fit));
    }
    return rows;
}

QString pdf_text(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(20000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

TEST_F(MeterInstalled, TheWindowJudgesEachPollReadsHarmonicsAndWritesTheReport) {
    install(ct_reversed_on_b_at_thd(10));
    auto prompt = std::make_shared<test::ScriptedPrompt>();
    diagnostics::DiagnosticsWindow window(app, prompt);
    window.show();
    auto* banner = child<QLabel>(window, QStringLiteral("verdict_banner"));
    auto* verdicts = child<QTableWidget>(window, QStringLiteral("verdicts"));
    auto* quality = child<QTableWidget>(window, QStringLiteral("quality"));
    auto* phasors = child<diagnostics::PhasorDiagram>(window, QStringLiteral("phasors"));
    auto* read = child<QPushButton>(window, QStringLiteral("survey_read"));
    ASSERT_TRUE(banner && verdicts && quality && phasors && read);
    EXPECT_TRUE(banner->text().startsWith(QStringLiteral("尚无召测数据")));
    EXPECT_TRUE(phasors->label(false, 1).isEmpty());

    auto data = measure::MeasureData::create(10);
    ASSERT_TRUE(data);
    ASSERT_TRUE(test::run(new measure::RegularPoll(app, *data, std::nullopt)));
    window.take_poll((*data)->history, (*data)->hist_row);

    EXPECT_TRUE(banner->text().startsWith(QStringLiteral("故障"))) << banner->text().toStdString();
    ASSERT_EQ(verdicts->rowCount(), 1);
    EXPECT_EQ(verdicts->item(0, 0)->text(), QStringLiteral("故障"));
    EXPECT_TRUE(verdicts->item(0, 1)->text().startsWith(QStringLiteral("B相电流互感器可能接反")));
    // IA lags UA (below the axis); UB at -120°: its reversed current points the other way,
    // at about 30° (-120° + 180° less the load's lag).
    EXPECT_LT(phasors->tip(true, 1).y(), 0);
    const QPointF ib = phasors->tip(true, 2);
    const double ib_degrees = std::atan2(ib.y(), ib.x()) * 180 / M_PI;
    EXPECT_GT(ib_degrees, 10);
    EXPECT_LT(ib_degrees, 60);
    EXPECT_NEAR(phasors->tip(false, 1).x(), 1.0, 0.02) << "UA along 0°";
    EXPECT_TRUE(phasors->label(true, 1).startsWith(QStringLiteral("IA "))) << "IA drawn";
    // The poll's limits: THD-U 10 % is beyond its 8 %.
    const QStringList quantities = column(*quality, 0), results = column(*quality, 3);
    ASSERT_EQ(quantities.size(), 8);
    EXPECT_EQ(results.count(QStringLiteral("超限")), 3) << "THD-U of each phase";

    // The read: the 5th order of each phase is beyond 6 % at THD-U 10 %.
    window.set_line_free(false);
    EXPECT_FALSE(read->isEnabled()) << "not while the main window polls";
    window.set_line_free(true);
    ASSERT_TRUE(read->isEnabled());
    read->click();
    EXPECT_TRUE(window.busy());
    ASSERT_TRUE(test::settle(app));
    EXPECT_FALSE(window.busy());
    EXPECT_EQ(prompt->shown, QStringList{QStringLiteral("召测谐波与标识:成功!")});
    EXPECT_TRUE(child<QLabel>(window, QStringLiteral("identification"))
                    ->text()
                    .contains(QStringLiteral("仪表型号:DPM-3A")));
    const QStringList after = column(*quality, 0);
    for (const char* phase : {"A相", "B相", "C相"}) {
        const QString order5 = QString::fromUtf8(phase) + QStringLiteral(" 5次谐波");
        EXPECT_TRUE(after.contains(order5)) << order5.toStdString();
    }
    EXPECT_EQ(after.size(), 8 + 3 + 3) << "the poll's rows, one summary a phase, three orders";

    // A read that finds the meter on another page says so and reads no identification there.
    image.set_reported_position(3);
    read->click();
    ASSERT_TRUE(test::settle(app));
    image.set_reported_position(std::nullopt);
    EXPECT_EQ(last_request()[1], 0x10) << "the page release was the last request";
    EXPECT_TRUE(child<QLabel>(window, QStringLiteral("identification"))
                    ->text()
                    .contains(QStringLiteral("仪表型号:DPM-3A")))
        << "the identification read before stays";
    EXPECT_EQ(column(*quality, 0).size(), 8 + 3 + 3) << "and so do the harmonics";

    // The report.
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    prompt->save_answers = {path};
    child<QPushButton>(window, QStringLiteral("report"))->click();
    ASSERT_TRUE(test::settle(app));
    EXPECT_EQ(prompt->shown.last(), QStringLiteral("导出调试报告成功！"));
    EXPECT_EQ(app.preferences.export_folder(), dir.path()) << "the next export starts there";
    const QString text = pdf_text(path);
    for (const QString& expected :
         {QStringLiteral("现场调试报告"), QStringLiteral("仪表型号:DPM-3A"), QStringLiteral("COM1"),
          QStringLiteral("9600 bit/s"), QStringLiteral("接线检查：故障"),
          QStringLiteral("B相电流互感器可能接反"), QStringLiteral("A相电压总谐波畸变率"),
          QStringLiteral("C相 5次谐波"), QStringLiteral("仅供参考")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n"
                                             << text.toStdString();
}

TEST_F(MeterInstalled, ItSurveysItsPollsTenMinutesAtATime) {
    install({});
    QDateTime now(QDate(2026, 3, 2), QTime(10, 0));
    app.clock = [&now] { return now; };
    diagnostics::DiagnosticsWindow window(app, std::make_shared<test::ScriptedPrompt>());
    auto* note = child<QLabel>(window, QStringLiteral("interval_note"));
    auto* table = child<QTableWidget>(window, QStringLiteral("interval_survey"));
    auto* tabs = child<QTabWidget>(window, QStringLiteral("quality_tabs"));
    ASSERT_TRUE(note && table && tabs);
    auto data = measure::MeasureData::create(10);
    ASSERT_TRUE(data);
    ASSERT_TRUE(test::run(new measure::RegularPoll(app, *data, std::nullopt)));
    // A poll a minute until `until`.
    const auto poll_until = [&](QTime until) {
        for (; now.time() < until; now = now.addSecs(60))
            window.take_poll((*data)->history, (*data)->hist_row);
    };
    poll_until(QTime(10, 5));
    EXPECT_TRUE(note->text().startsWith(QStringLiteral("尚无完整的10分钟区间")))
        << note->text().toStdString();
    // 10:00 and 10:10 whole, 10:20 under way.
    poll_until(QTime(10, 25));
    EXPECT_TRUE(note->text().startsWith(QStringLiteral(
        "2个10分钟区间，有效2个，无效0个（召测缺失超过一半，不计入），覆盖率100.0%")))
        << note->text().toStdString();
    // Polling stopped from 10:25 to 11:00: 10:20 has half its polls and counts, 10:30-10:50 not.
    now = QDateTime(QDate(2026, 3, 2), QTime(11, 0));
    poll_until(QTime(11, 11));
    EXPECT_TRUE(note->text().startsWith(QStringLiteral("7个10分钟区间，有效4个，无效3个")))
        << note->text().toStdString();
    EXPECT_TRUE(note->text().contains(QStringLiteral("召测为抽样")));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("10分钟统计（4个区间）"));
    const QStringList quantities = column(*table, 0), limits = column(*table, 1),
                      n = column(*table, 2), results = column(*table, 5);
    ASSERT_EQ(quantities.size(), 12 + 3) << "8 share limits, 4 bands for all, 3 not measured";
    EXPECT_EQ(quantities.first(), QStringLiteral("A相电压"));
    EXPECT_EQ(limits[0], QStringLiteral("95%：207.0-253.0 V"));
    EXPECT_EQ(limits[1], QStringLiteral("100%：195.5-253.0 V"));
    EXPECT_EQ(n.count(QStringLiteral("4")), 12);
    EXPECT_EQ(results.mid(0, 12), QStringList(12, QStringLiteral("合格")));
    EXPECT_EQ(quantities.mid(12), (QStringList{QStringLiteral("闪变"), QStringLiteral("电压暂降"),
                                               QStringLiteral("电压暂升")}));
    EXPECT_EQ(results.mid(12), QStringList(3, QStringLiteral("未测量")));

    // On a 200 V supply the same intervals are beyond the bands (+10 %: 220 V).
    child<QDoubleSpinBox>(window, QStringLiteral("nominal"))->setValue(200);
    EXPECT_EQ(column(*table, 3)[0], QStringLiteral("N1=4（100.0%）"));
    EXPECT_EQ(column(*table, 5)[0], QStringLiteral("超限"));
}

TEST_F(MeterInstalled, FromTheMainWindowItFollowsThePollsAndNeverReadsBesideOne) {
    install(ct_reversed_on_b_at_thd(0));
    shell::MainWindow main(app, dir.filePath(QStringLiteral("para.vts")), {});
    main.load();
    main.show();
    configure([](link::LinkSettings& s) { s.com_port = 1; });
    QPushButton* start = child<QPushButton>(main, QStringLiteral("Command1_0"));
    ASSERT_TRUE(start);
    start->click(); // one poll before the window opens: it starts from it
    ASSERT_TRUE(test::settle(app));
    child<QPushButton>(main, QStringLiteral("Diagnostics"))->click();
    QWidget* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("diagnostics")) window = w;
    ASSERT_TRUE(window && window->isVisible());
    auto* verdicts = child<QTableWidget>(*window, QStringLiteral("verdicts"));
    auto* read = child<QPushButton>(*window, QStringLiteral("survey_read"));
    auto* times = child<QLabel>(*window, QStringLiteral("times"));
    ASSERT_TRUE(verdicts && read && times);
    EXPECT_EQ(verdicts->rowCount(), 1);
    EXPECT_TRUE(times->text().startsWith(QStringLiteral("召测 1 次")))
        << times->text().toStdString();

    // Polling: each poll reaches the window, and the read waits for the line.
    child<QCheckBox>(main, QStringLiteral("Check1"))->setChecked(true);
    start->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return times->text().startsWith(QStringLiteral("召测 3 次")); }, 10000));
    EXPECT_FALSE(read->isEnabled());
    start->click(); // "停止"
    ASSERT_TRUE(test::settle(app));
    ASSERT_TRUE(read->isEnabled());

    // Reading: the main window starts nothing on the line meanwhile.
    read->click();
    EXPECT_FALSE(start->isEnabled());
    EXPECT_FALSE(child<QPushButton>(main, QStringLiteral("CurtButton2"))->isEnabled());
    // The read's message comes up over the diagnostics window.
    QMessageBox* box = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (box = window->findChild<QMessageBox*>()) != nullptr; }, 20000));
    EXPECT_EQ(box->text(), QStringLiteral("召测谐波与标识:成功!"));
    box->accept();
    ASSERT_TRUE(test::settle(app));
    EXPECT_TRUE(start->isEnabled());

    // Closed during a read: the read stops, the meter's page is released, the line is free.
    const int before = faults.requests();
    faults.at(before + 5, {meter::FaultKind::Delay, 400}); // the read is under way meanwhile
    read->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return faults.requests() >= before + 5; }, 5000));
    window->close();
    ASSERT_TRUE(test::settle(app));
    EXPECT_EQ(image.page_register(), harmonics::HarmonicAcquisition::kRelease);
    EXPECT_TRUE(start->isEnabled());
    EXPECT_EQ(window->findChild<QMessageBox*>(), nullptr) << "a stopped read says nothing";

    // Closed while the read's message is up: the message goes with the window.
    window->show();
    read->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (box = window->findChild<QMessageBox*>()) != nullptr; }, 20000));
    const QPointer<QMessageBox> open_box = box; // answered, it deletes itself
    window->close();
    ASSERT_TRUE(test::settle(app));
    EXPECT_TRUE(open_box.isNull() || !open_box->isVisible());
}

TEST_F(MeterInstalled, TheReadSaysHowItWentAsAWhole) {
    const struct {
        const char* name;
        std::vector<int> silent_requests;
        const char* shown;
    } cases[] = {
        // The lock, the page, phase A's standard, then its head three times.
        {"phase A's harmonics unanswered", {4, 5, 6}, "召测谐波与标识:失败!"},
        // After the acquisition's 33 requests, three tries of each of the three identifiers.
        {"the identification unanswered",
         {34, 35, 36, 37, 38, 39, 40, 41, 42},
         "召测谐波成功，仪表未应答标识召测！"},
    };
    install({});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = faults.requests();
        for (const int r : c.silent_requests)
            faults.at(before + r, test::silent());
        auto prompt = std::make_shared<test::ScriptedPrompt>();
        diagnostics::DiagnosticsWindow window(app, prompt);
        window.set_line_free(true);
        child<QPushButton>(window, QStringLiteral("survey_read"))->click();
        ASSERT_TRUE(test::settle(app, 30000));
        EXPECT_EQ(prompt->shown, QStringList{QString::fromUtf8(c.shown)});
    }
}

TEST_F(MeterInstalled, InEnglishItsWordsFitAndEveryTextIsWhole) {
    platform::Translations translations;
    ASSERT_TRUE(translations.use(platform::Language::English, platform::Language::Chinese,
                                 QCoreApplication::applicationDirPath()));
    meter::Installation installation = ct_reversed_on_b_at_thd(10);
    installation.swap_a = 1, installation.swap_b = 3; // three verdicts
    install(installation);
    auto prompt = std::make_shared<test::ScriptedPrompt>();
    diagnostics::DiagnosticsWindow window(app, prompt);
    auto* verdicts = child<QTableWidget>(window, QStringLiteral("verdicts"));
    auto* quality = child<QTableWidget>(window, QStringLiteral("quality"));
    ASSERT_TRUE(verdicts && quality);
    const int line = QFontMetrics(verdicts->font()).lineSpacing();
    const auto expect_rows_whole = [&](const char* when) {
        SCOPED_TRACE(when);
        for (const QTableWidget* table : {verdicts, quality})
            for (const RowFit& row : row_fits(*table)) {
                for (const auto& [text, needed] : row.needed)
                    EXPECT_LE(needed, row.height) << "cut: " << text.toStdString();
                EXPECT_LT(row.height, row.most_needed() + line)
                    << "taller than its texts: " << row.needed.front().first.toStdString();
            }
        for (int row = 0; row < verdicts->rowCount(); ++row)
            EXPECT_LT(verdicts->visualItemRect(verdicts->item(row, 1)).bottom(),
                      verdicts->viewport()->height())
                << "the verdicts seen without scrolling";
    };
    // As the main window opens it: with the poll it read before.
    auto data = measure::MeasureData::create(10);
    ASSERT_TRUE(data);
    ASSERT_TRUE(test::run(new measure::RegularPoll(app, *data, std::nullopt)));
    window.take_poll((*data)->history, (*data)->hist_row);
    window.resize(1100, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EQ(verdicts->rowCount(), 3);
    expect_rows_whole("opened");
    EXPECT_EQ(child<QLabel>(window, QStringLiteral("verdict_banner"))->text(),
              QStringLiteral("Fault: wiring faulty, power quality out of limits"));
    EXPECT_TRUE(child<QLabel>(window, QStringLiteral("times"))
                    ->text()
                    .startsWith(QStringLiteral("Polls: 1, last ")));

    window.set_line_free(true);
    child<QPushButton>(window, QStringLiteral("survey_read"))->click();
    ASSERT_TRUE(test::settle(app));
    EXPECT_EQ(prompt->shown,
              QStringList{QStringLiteral("Read harmonics and identification: Done!")});
    ASSERT_GT(quality->rowCount(), 8) << "with the harmonics' rows";
    expect_rows_whole("after the read");

    // The survey's tab, its rows whole too.
    child<QTabWidget>(window, QStringLiteral("quality_tabs"))->setCurrentIndex(1);
    auto* survey = child<QTableWidget>(window, QStringLiteral("interval_survey"));
    ASSERT_TRUE(survey && QTest::qWaitFor([&] { return survey->isVisible(); }, 2000));
    QCoreApplication::processEvents();
    ASSERT_EQ(survey->rowCount(), 15);
    EXPECT_EQ(survey->item(14, 5)->text(), QStringLiteral("Not measured"));
    for (const RowFit& row : row_fits(*survey))
        for (const auto& [text, needed] : row.needed)
            EXPECT_LE(needed, row.height) << "cut: " << text.toStdString();
}

TEST(PhasorDiagram, LabelsStayApartAndWithinItsNoteWrapsToItsWidth) {
    platform::Translations translations;
    ASSERT_TRUE(translations.use(platform::Language::English, platform::Language::Chinese,
                                 QCoreApplication::applicationDirPath()));
    const struct {
        const char* name;
        std::array<double, 3> angles; // I-U of A, B and C as measured
    } readings[] = {
        {"IA and IC the same way (A and C swapped, B reversed)", {141.7, -157.2, -93.5}},
        {"each current along its voltage", {0, 0, 0}},
        {"all three currents the same way", {0, 120, -120}},
    };
    // The window's smallest diagram and the report's (60 mm at 4 pixels a millimetre).
    for (const int side : {320, 240})
        for (const auto& r : readings) {
            SCOPED_TRACE(std::string(r.name) + " at " + std::to_string(side) + " px");
            diagnostics::Reading reading;
            for (std::size_t k = 0; k < 3; ++k)
                reading.phases[k].u = 230, reading.phases[k].i = 4.4,
                reading.phases[k].angle = r.angles[k];
            diagnostics::PhasorDiagram diagram;
            diagram.resize(side, side);
            diagram.show();
            diagram.show_phasors(diagnostics::phasors_of(reading));
            diagram.replot();
            const QRectF whole(diagram.rect());
            const QRectF note = diagram.note_rect();
            EXPECT_TRUE(whole.contains(note)) << "the note whole";
            std::vector<QRectF> labels;
            for (const bool current : {false, true})
                for (int phase = 1; phase <= 3; ++phase)
                    labels.push_back(diagram.label_rect(current, phase));
            for (std::size_t k = 0; k < labels.size(); ++k) {
                EXPECT_TRUE(whole.contains(labels[k])) << "label " << k << " whole";
                EXPECT_FALSE(labels[k].intersects(note)) << "label " << k << " on the note";
                for (std::size_t j = 0; j < k; ++j)
                    EXPECT_FALSE(labels[k].intersects(labels[j])) << k << " over " << j;
            }
        }
}

TEST(CommissioningReport, ALongReportStaysOnOnePage) {
    QTemporaryDir dir;
    diagnostics::ReportContent c;
    c.made = QDateTime(QDate(2026, 12, 16), QTime(9, 0));
    c.link = QStringLiteral("COM1，9600 bit/s，仪表地址 1");
    for (int k = 0; k < 12; ++k)
        c.verdicts.push_back({"s-ui", diagnostics::Severity::Warning, 1,
                              QStringLiteral("A相视在功率与电压×电流不符：第%1条").arg(k + 1)});
    for (int k = 0; k < 90; ++k)
        c.quality.push_back({QStringLiteral("第%1行").arg(k + 1), 9.0, QStringLiteral("%"), 0, 8});
    const QString path = dir.filePath(QStringLiteral("long.pdf"));
    ASSERT_TRUE(diagnostics::write_report(path, c));
    // pdftotext gives some characters as their radical forms (行 as U+2F8F), so the
    // text is matched by its digits.
    const QString text = pdf_text(path);
    EXPECT_EQ(text.count(QLatin1Char('\f')), 1) << "one page";
    EXPECT_TRUE(text.contains(QStringLiteral("第8条")));
    EXPECT_FALSE(text.contains(QStringLiteral("第9条"))) << "eight verdicts shown of twelve";
    EXPECT_TRUE(text.contains(QStringLiteral("另有4条")));
    int last_row = 0;
    for (const auto& m :
         QRegularExpression(QStringLiteral("^第(\\d+)"), QRegularExpression::MultilineOption)
             .globalMatch(text))
        last_row = std::max(last_row, m.captured(1).toInt());
    const auto more = QRegularExpression(QStringLiteral("另有(\\d+)\\S（")).match(text);
    ASSERT_TRUE(more.hasMatch()) << text.toStdString();
    EXPECT_GE(last_row, 11) << "the poll's rows and the summaries fit";
    EXPECT_EQ(last_row + more.captured(1).toInt(), 90) << "the rows cut are counted";
}
