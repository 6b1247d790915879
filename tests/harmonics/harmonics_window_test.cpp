// The harmonics window offscreen: its shape, the buttons during an
// acquisition, the progress bar, the charts after refills, and the sheet
// tabs whole in each language.

#include "harmonics/harmonic_charts.h"
#include "harmonics/harmonics_window.h"
#include "platform/language.h"
#include "platform/workbook_view.h"
#include "support/meter_fixture.h"
#include "support/widgets.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace dpm;
using harmonics::HarmonicsWindow;
using test::child;

namespace {

class HarmonicsWindowTest : public test::MeterFixture {
protected:
    static QPushButton* command(const HarmonicsWindow& w, int index) {
        return child<QPushButton>(w, QStringLiteral("Command%1").arg(index));
    }
    static QProgressBar* bar(const HarmonicsWindow& w) {
        return child<QProgressBar>(w, QStringLiteral("PBar1"));
    }
};

TEST_F(HarmonicsWindowTest, ShowsTheAcquisitionAndRefillsTheChartsOfTheActivePhase) {
    HarmonicsWindow window(app);
    window.show();
    EXPECT_FALSE(window.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("谐波数据"));
    EXPECT_FALSE(bar(window)->isVisible());
    EXPECT_EQ(window.title(), QStringLiteral("A相50次谐波数据"));
    EXPECT_EQ(window.waveform().series(0)->data()->size(), 128);
    EXPECT_EQ(window.bars().series(1)->data()->size(), 50);

    // Sheet B before any acquisition: title, green, zeros.
    window.F1Book1().set_active_sheet(2);
    EXPECT_EQ(window.shown_sheet(), 2);
    EXPECT_EQ(window.title(), QStringLiteral("B相50次谐波数据"));
    EXPECT_EQ(window.waveform().series(1)->pen().color(), QColor(0, 255, 0));
    EXPECT_EQ(window.bars().series(0)->brush().color(), QColor(0, 255, 0));
    EXPECT_DOUBLE_EQ(window.waveform().series(0)->data()->at(5)->value, 0);

    // During the acquisition "退出" is off and the bar counts up.
    faults.at(5, meter::Fault{meter::FaultKind::Delay, 150});
    bool exit_off = false, bar_shown = false, stayed_open = false, second_refused = false;
    QTimer::singleShot(60, [&] {
        exit_off = !command(window, 2)->isEnabled();
        bar_shown = bar(window)->isVisible();
        QTest::keyClick(&window, Qt::Key_Escape); // the page must be released first
        window.close();
        stayed_open = window.isVisible();
        second_refused = !window.acquire() && !command(window, 3)->isEnabled();
    });
    QList<int> values;
    QObject::connect(bar(window), &QProgressBar::valueChanged, [&](int v) { values << v; });
    command(window, 1)->click();
    ASSERT_TRUE(test::settle(app));
    EXPECT_TRUE(exit_off);
    EXPECT_TRUE(bar_shown);
    EXPECT_TRUE(stayed_open) << "no close during an acquisition";
    EXPECT_TRUE(second_refused) << "no second acquisition, no export of half-written sheets";
    EXPECT_EQ(faults.requests(), 33) << "one acquisition's requests";
    EXPECT_TRUE(values.contains(16) && values.contains(48));
    EXPECT_EQ(values.last(), 100);
    EXPECT_TRUE(command(window, 2)->isEnabled());
    EXPECT_FALSE(bar(window)->isVisible());
    EXPECT_EQ(prompt.shown, QStringList{QStringLiteral("召测波形曲线:成功!")});

    // The refill after it shows the active sheet (B), in green, with its data.
    EXPECT_EQ(window.title(), QStringLiteral("B相50次谐波数据"));
    EXPECT_EQ(window.waveform().series(0)->pen().color(), QColor(0, 255, 0));
    EXPECT_DOUBLE_EQ(window.bars().series(0)->data()->at(0)->value, 100);
    window.F1Book1().set_active_sheet(3);
    EXPECT_EQ(window.bars().series(0)->brush().color(), QColor(255, 0, 0));
    EXPECT_NE(window.waveform().series(0)->data()->at(20)->value, 0);

    // A harmonic cell edited to text without a number reads 0 at the next refill.
    window.F1Book1().set_text(3, 3, 2, QStringLiteral("01:abc"));
    window.re_chart();
    EXPECT_DOUBLE_EQ(window.bars().series(0)->data()->at(0)->value, 0);

    // "方式一" clicked again refreshes the charts and keeps the operator's zoom.
    window.waveform().xAxis->setRange(10, 20);
    child<QRadioButton>(window, QStringLiteral("Option1_0"))->click();
    EXPECT_EQ(window.waveform().xAxis->range(), QCPRange(10, 20));

    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(window.isVisible()) << "Escape never closes it; only 退出 does";
    command(window, 2)->click();
    EXPECT_FALSE(window.isVisible());
    window.show();
    window.close();
    EXPECT_FALSE(window.isVisible()) << "a close request when idle closes it";
}

// A second acquisition that fails at phase B: the failure is said, the
// charts of B show no earlier values, and the export says what it holds.
TEST_F(HarmonicsWindowTest, AFailedAcquisitionIsSaidAndLeavesNoEarlierSheetBehind) {
    HarmonicsWindow window(app);
    window.show();
    window.F1Book1().set_active_sheet(2);
    command(window, 1)->click();
    ASSERT_TRUE(test::settle(app));
    ASSERT_NE(window.bars().series(0)->data()->at(0)->value, 0);

    const int first = faults.requests();
    for (int r : {15, 16, 17}) // B's voltage harmonics: three silent attempts
        faults.at(first + r, test::silent());
    prompt.shown.clear();
    command(window, 1)->click();
    ASSERT_TRUE(test::settle(app));
    EXPECT_EQ(prompt.shown, QStringList{QStringLiteral("召测谐波、波形数据:失败!")});
    EXPECT_DOUBLE_EQ(window.bars().series(0)->data()->at(0)->value, 0) << "B shows no old values";

    prompt.save_answers.push_back(dir.filePath(QStringLiteral("h.xlsx")));
    command(window, 3)->click();
    ASSERT_TRUE(test::settle(app));
    EXPECT_EQ(prompt.shown.last(),
              QStringLiteral("导出谐波数据成功！\nB、C相召测失败，表中无数据。"));
}

// Each phase's sheet tab shows its whole name, in either language, on a
// laptop screen: none cut at the bar's end, none elided, no scroll arrows.
TEST_F(HarmonicsWindowTest, EverySheetTabShowsItsWholeName) {
    for (const platform::Language language :
         {platform::Language::Chinese, platform::Language::English}) {
        platform::Translations translations;
        ASSERT_TRUE(translations.use(language, platform::Language::Chinese,
                                     QCoreApplication::applicationDirPath()));
        HarmonicsWindow window(app);
        window.show();
        window.setWindowState(Qt::WindowNoState);
        window.resize(1366, 768);
        window.layout()->activate();
        const QTabBar* tabs =
            child<platform::WorkbookView>(window, QStringLiteral("F1Book1"))->tabs();
        ASSERT_EQ(tabs->count(), 3);
        const QRect shown =
            tabs->rect().intersected(QRect(tabs->mapFrom(&window, QPoint(0, 0)), window.size()));
        for (int i = 0; i < tabs->count(); ++i) {
            SCOPED_TRACE(tabs->tabText(i).toStdString());
            EXPECT_TRUE(shown.contains(tabs->tabRect(i)))
                << "tab " << i << " at " << tabs->tabRect(i).right() << ", bar shown to "
                << shown.right();
            EXPECT_GE(tabs->tabRect(i).width(),
                      tabs->fontMetrics().horizontalAdvance(tabs->tabText(i)));
        }
        for (const QToolButton* arrow : tabs->findChildren<QToolButton*>())
            EXPECT_FALSE(arrow->isVisible()) << "scroll arrows hide tabs";
    }
}

} // namespace
