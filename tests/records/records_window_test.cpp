// The records window offscreen: a download into the table, the cell view of
// a clicked row, the chart and its boxes, closing during a download.

#include "platform/language.h"
#include "platform/number_format.h"
#include "records/cell_view.h"
#include "records/record_chart.h"
#include "records/record_table_model.h"
#include "records/records_window.h"
#include "support/meter_fixture.h"

#include <QAbstractItemModelTester>

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace dpm;
using records::RecordsWindow;

namespace {

class RecordsWindowTest : public test::MeterFixture {
protected:
    // Runs `action` once the meter has seen request `request` (counted from `first`).
    void at_request(int first, int request, QObject* context, std::function<void()> action) {
        auto* poll = new QTimer(context);
        QObject::connect(poll, &QTimer::timeout, context, [=, this] {
            if (faults.requests() - first < request) return;
            poll->stop();
            poll->deleteLater();
            action();
        });
        poll->start(5);
    }
    QString cell(RecordsWindow& w, int row, int col) { return w.cell_view().text(1, row, col); }
};

TEST_F(RecordsWindowTest, DownloadFillsTableChartAndCellView) {
    image.set_records({7, 1732, 2});
    configure([](link::LinkSettings& s) { s.baud = 115200; });
    RecordsWindow window(app);
    window.show();
    EXPECT_FALSE(window.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(window.chart().points(), 0);
    window.command(0)->click();
    ASSERT_TRUE(test::settle(app));
    ASSERT_FALSE(prompt.shown.isEmpty());
    EXPECT_TRUE(prompt.shown.last().startsWith(QStringLiteral("召测数据：7条,耗时:")));
    EXPECT_EQ(window.table_view()->model()->rowCount(), 28);
    EXPECT_EQ(window.table_view()->model()->headerData(1, Qt::Horizontal).toString(),
              QStringLiteral("电压(V)"));
    EXPECT_EQ(window.chart().points(), 7);
    EXPECT_TRUE(window.chart().curve(0)->visible());
    EXPECT_FALSE(window.chart().curve(1)->visible());

    // A phase row of a full record: values, the row label, THD standard, harmonics.
    window.show_row(1);
    EXPECT_EQ(cell(window, 2, 3), window.table().text(1, 2));
    EXPECT_EQ(cell(window, 10, 7), QStringLiteral("A"));
    EXPECT_EQ(cell(window, 11, 1), window.table().number(1, 28).value_or(0) > 0
                                       ? QStringLiteral("CSA")
                                       : QStringLiteral("IEC"));
    EXPECT_EQ(cell(window, 14, 2),
              QStringLiteral("01:") + platform::format_number(*window.table().number(1, 37),
                                                              QStringLiteral("######0.00")));
    EXPECT_TRUE(cell(window, 11, 7).isEmpty()) << "no mode on a phase row";
    // The total row of the record with a bad checksum: "?", the mode word, IEC, bare orders.
    window.show_row(12);
    EXPECT_EQ(cell(window, 10, 7), QStringLiteral("?"));
    EXPECT_EQ(cell(window, 11, 1), QStringLiteral("IEC"));
    EXPECT_EQ(cell(window, 14, 2), QStringLiteral("01:"));
    EXPECT_FALSE(cell(window, 11, 7).isEmpty());

    // Unticking the only box of a curve list ticks it again and says so.
    for (int k : {0, 3})
        window.curve_box(k)->click();
    prompt.shown.clear();
    window.curve_box(6)->click();
    EXPECT_TRUE(window.curve_box(6)->isChecked());
    EXPECT_EQ(prompt.shown, QStringList{QStringLiteral("至少应选择一条曲线！")});
    EXPECT_TRUE(window.chart().curve(6)->visible());

    // The read-out: left of the first point nothing changes; on point 3 it names record 3.
    EXPECT_FALSE(window.chart().record_at(0.5, 1e12));
    EXPECT_EQ(window.chart().record_at(3.4, 1e12), 3);
    EXPECT_FALSE(window.chart().record_at(8.2, 1e12)) << "right of the last point";
}

TEST_F(RecordsWindowTest, CellViewOfModeWords) {
    records::RecordTable table;
    platform::Workbook view;
    records::load_cell_view(view);
    EXPECT_EQ(view.text(1, 12, 1), QStringLiteral("1~~50次谐波数据 %   "));
    EXPECT_EQ(view.text(1, 10, 6), QStringLiteral("相位："));
    const struct {
        int mode;
        const char* word;
    } modes[] = {{0, "RMS"}, {1, "AC"}, {3, "V-MEAN"}, {4, ""}, {-1, ""}};
    for (const auto& m : modes) {
        records::Record r;
        r.phases = {std::vector<float>(26, 1), std::vector<float>(26, 2),
                    std::vector<float>(26, 3)};
        r.mode = m.mode;
        table.put(1, r);
        records::fill_cell_view(table, 4, view);
        EXPECT_EQ(view.text(1, 11, 7), QString::fromUtf8(m.word)) << m.mode;
    }
}

// "返回主界面" during a download asks first: Cancel keeps the window and the
// download, OK stops it and closes.
TEST_F(RecordsWindowTest, BackToTheMainWindowDuringADownloadAsksFirst) {
    const QString question =
        QStringLiteral("正在召测数据，返回主界面将停止召测并丢弃已召测的记录，确定吗？");
    for (const bool discard : {false, true}) {
        SCOPED_TRACE(discard ? "OK" : "Cancel");
        image.set_records({30, 424, -1});
        faults.clear();
        prompt.shown.clear();
        const int first = faults.requests();
        faults.at(first + 6, meter::Fault{meter::FaultKind::Delay, 300}); // the second block
        RecordsWindow window(app);
        window.show();
        prompt.answers = {discard};
        at_request(first, 6, &window, [&] { window.command(3)->click(); });
        window.command(0)->click();
        ASSERT_TRUE(test::settle(app));
        ASSERT_FALSE(prompt.shown.isEmpty());
        EXPECT_EQ(prompt.shown[0], question);
        EXPECT_EQ(window.isVisible(), !discard);
        if (discard) {
            EXPECT_EQ(faults.requests() - first, 6) << "no further block";
            EXPECT_EQ(prompt.shown.size(), 1) << "no summary";
        } else {
            EXPECT_TRUE(prompt.shown.last().startsWith(QStringLiteral("召测数据：30条")));
            EXPECT_EQ(window.table().records(), 30);
        }
    }
}

// "停止" where "召测数据" was: the buttons keep their places while the
// progress bar shows, and the chart shows what the table then holds.
TEST_F(RecordsWindowTest, StopStaysUnderTheCursorAndTheChartFollowsTheTable) {
    image.set_records({40, 424, -1});
    configure([](link::LinkSettings& s) { s.baud = 115200; });
    RecordsWindow window(app);
    window.resize(1000, 700);
    window.show();
    window.command(0)->click();
    ASSERT_TRUE(test::settle(app));
    ASSERT_EQ(window.chart().points(), 40);

    const int first = faults.requests();
    faults.at(first + 6, meter::Fault{meter::FaultKind::Delay, 300}); // the second block
    const QRect before = window.command(0)->geometry();
    QRect during;
    QString caption;
    at_request(first, 6, &window, [&] {
        during = window.command(0)->geometry();
        caption = window.command(0)->text();
        window.command(0)->click(); // the same place, a second time
    });
    window.command(0)->click();
    ASSERT_TRUE(test::settle(app));
    EXPECT_EQ(caption, QStringLiteral("停止"));
    EXPECT_EQ(during, before);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.table().records(), 6);
    EXPECT_EQ(window.chart().points(), 6) << "not the 40 of the download before";

    // A read-out of another length leaves the chart as large as it was.
    const QSize chart_size = window.chart().size();
    emit window.chart().readout(QStringLiteral("6"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(window.record_label()->text(), QStringLiteral("6"));
    EXPECT_EQ(window.chart().size(), chart_size);
}

// "返回主界面" while the table is being written to the file the operator
// named: the window stays until the file is written and said so, then goes.
TEST_F(RecordsWindowTest, BackToTheMainWindowDuringAnExportWritesTheFileFirst) {
    RecordsWindow window(app);
    for (int n = 1; n <= 3; ++n) {
        records::Record r;
        r.phases = {std::vector<float>(26, static_cast<float>(n)), std::vector<float>(26, 2),
                    std::vector<float>(26, 3)};
        window.table().put(n, std::move(r));
    }
    window.table().set_row_count(4 * 3);
    window.show();
    const QString path = dir.filePath(QStringLiteral("records.xlsx"));
    prompt.save_answers.push_back(path);
    window.command(2)->click(); // "保存为Excel"
    ASSERT_TRUE(window.busy()) << "the export runs";
    window.command(3)->click(); // "返回主界面"
    EXPECT_TRUE(window.isVisible()) << "not before the file is written";
    EXPECT_FALSE(window.command(3)->isEnabled()) << "the click was taken";
    ASSERT_TRUE(test::settle(app));
    EXPECT_EQ(prompt.shown, QStringList{QStringLiteral("导出记录成功！")});
    EXPECT_TRUE(QFileInfo(path).size() > 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 5000))
        << "closed once it was written";
}

// The meter restarts in the middle of a download and "重试" is answered: the
// table and the chart hold the meter's records only, none of the zeros its
// registers show before the records' page is selected again.
TEST_F(RecordsWindowTest, AMeterRestartedMidDownloadGivesTheTableAndChartOnlyItsRecords) {
    image.set_records({300, 424, -1});
    configure([](link::LinkSettings& s) { s.baud = 115200; });
    RecordsWindow window(app);
    window.show();
    const int first = faults.requests();
    at_request(first, 30, &window, [this] { power_off(); });
    prompt.on_shown = [this](const QString& text) {
        if (text == QStringLiteral("召测数据记录，失败！") && !server) power_on({300, 424, -1});
    };
    prompt.answers = {true}; // "重试"
    window.command(0)->click();
    ASSERT_TRUE(test::settle(app));
    ASSERT_EQ(prompt.shown.size(), 2) << prompt.shown.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(prompt.shown[1].startsWith(QStringLiteral("召测数据：300条,")));
    ASSERT_EQ(window.chart().points(), 300);
    for (int n = 1; n <= 300; ++n)
        ASSERT_EQ(window.table().text(4 * n, 1), QStringLiteral("Σ")) << n;
    bool found = false;
    const QCPRange volts = window.chart().curve(0)->getValueRange(found);
    ASSERT_TRUE(found);
    EXPECT_GT(volts.lower, 200) << "no record of 0 V";
    EXPECT_LT(volts.upper, 260);
    EXPECT_GT(window.chart().yAxis->range().lower, 150) << "the axis spans the voltages";
}

// The table's column names are shown whole in either language once the
// template gave them ("Reactive (Var)" was cut in English).
TEST_F(RecordsWindowTest, EveryColumnNameIsShownWhole) {
    image.set_records({3, 424, -1});
    configure([](link::LinkSettings& s) { s.baud = 115200; });
    for (const platform::Language language :
         {platform::Language::Chinese, platform::Language::English}) {
        SCOPED_TRACE(language == platform::Language::English ? "English" : "Chinese");
        platform::Translations translations;
        ASSERT_TRUE(translations.use(language, platform::Language::Chinese,
                                     QCoreApplication::applicationDirPath()));
        RecordsWindow window(app);
        window.show();
        window.command(0)->click();
        ASSERT_TRUE(test::settle(app));
        const QHeaderView* header = window.table_view()->horizontalHeader();
        for (int c = 0; c < records::kColumns; ++c)
            EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c))
                << window.table_view()
                       ->model()
                       ->headerData(c, Qt::Horizontal)
                       .toString()
                       .toStdString();
        EXPECT_EQ(header->sectionSize(1), window.table().column_width(2))
            << "a name that fits keeps the template's width";
    }
}

TEST_F(RecordsWindowTest, ClosedDuringADownloadIsNeverTouchedAgain) {
    image.set_records({30, 424, -1});
    faults.at(4, meter::Fault{meter::FaultKind::Silent, 0});
    auto* window = new RecordsWindow(app);
    window->show();
    const QPointer<RecordsWindow> guard(window);
    QTimer::singleShot(200, [&] { delete guard.data(); }); // its window goes away mid-block
    window->command(0)->click();
    ASSERT_TRUE(test::settle(app));
    EXPECT_TRUE(guard.isNull());
    EXPECT_FALSE(app.line.busy());
    EXPECT_TRUE(prompt.shown.isEmpty());
}

TEST_F(RecordsWindowTest, TheTableModelKeepsQtsRulesThroughDownloadsAndClears) {
    image.set_records({40, 424, 3});
    configure([](link::LinkSettings& s) { s.baud = 115200; });
    auto table = std::make_shared<records::RecordTable>();
    records::RecordTableModel model(*table);
    // Any breach of the model's rules ends the test program here.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto loaded = table->load_template(
        records::RecordTable::find_template(QCoreApplication::applicationDirPath()));
    ASSERT_TRUE(loaded) << loaded.error().toStdString();
    for (int round = 0; round < 2; ++round) {
        table->clear();
        EXPECT_EQ(model.rowCount(), 0);
        ASSERT_TRUE(test::run(new records::RecordDownload(app, table)));
        EXPECT_EQ(model.rowCount(), 4 * 40);
        EXPECT_EQ(model.data(model.index(4 * 4 - 1, 0)).toString(), QStringLiteral("?"))
            << "the fourth record's checksum failed";
    }
}

} // namespace
