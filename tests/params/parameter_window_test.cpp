// The parameter window offscreen: controls built from the map, presets, the
// status line during a read, a greyed enable box.

#include "params/parameter_window.h"
#include "support/meter_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace dpm;
using params::ParameterWindow;

namespace {

// Drives a parameter window that is shown but not operated by hand, against a simulated meter. The
// fixture supplies the shared state: `image` holds the meter's registers, `faults` counts requests
// and can delay one, and `prompt` records messages and answers file dialogs. A test sets
// registers, clicks a button, lets `test::settle` finish the work, then compares widgets, messages
// and registers. Controls are looked up by object name, so renaming one in the window breaks these
// tests.
class ParameterWindowTest : public test::MeterFixture {};

TEST_F(ParameterWindowTest, ControlsFollowTheMapPresetsAndTheRead) {
    app.preferences.set_main_title(QStringLiteral("DPM"));
    ParameterWindow window(app);
    // Needed for the later status line checks: isVisible() is false for a child whose window is
    // not shown.
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("仪表参数设置 [DPM]"));
    const auto& map = params::parameter_map();
    EXPECT_EQ(window.findChildren<QCheckBox*>(QRegularExpression("^Check2_")).size(), 30);
    EXPECT_EQ(window.findChildren<QComboBox*>().size(), 12);
    EXPECT_EQ(window.findChildren<QLineEdit*>(QRegularExpression("^Combo2_")).size(), 15);
    for (std::size_t k = 0; k < map.size(); ++k)
        EXPECT_EQ(window.selection(k)->text(), map[k].caption);
    // Until the first read no control shows what could pass for the meter's value.
    for (const QComboBox* list : window.findChildren<QComboBox*>()) {
        // Index -1 is Qt's "no current item"; index 0 would show the first choice as though it had
        // been read.
        EXPECT_EQ(list->currentIndex(), -1) << list->objectName().toStdString();
        EXPECT_EQ(list->currentText(), QString()) << list->objectName().toStdString();
    }
    for (const QLineEdit* number :
         window.findChildren<QLineEdit*>(QRegularExpression("^(Combo2|Text1)_")))
        EXPECT_EQ(number->text(), QString()) << number->objectName().toStdString();
    // Type and name are both needed here, because the Combo2_ prefix is shared with the line edits
    // counted above. The pointer is kept and read again after the download of values, so the
    // control must survive it.
    auto* wiring = window.findChild<QComboBox*>(QStringLiteral("Combo2_42"));
    ASSERT_TRUE(wiring);
    EXPECT_FALSE(window.selection(27)->isChecked()) << "继电器动作方式 unticked at opening";
    EXPECT_TRUE(window.selection(0)->isChecked());

    // Clearing everything first means the ticks found after the next preset were set by that
    // preset and not left from opening.
    window.findChild<QRadioButton*>(QStringLiteral("Option1_1"))->click(); // 全不选
    for (std::size_t k = 0; k < map.size(); ++k)
        EXPECT_FALSE(window.selection(k)->isChecked());
    window.findChild<QRadioButton*>(QStringLiteral("Option1_0"))->click(); // 常规
    EXPECT_FALSE(window.selection(0)->isChecked());
    EXPECT_TRUE(window.selection(3)->isChecked());
    // selection() takes the position in the map, not the row number: position 24 is row 54.
    EXPECT_FALSE(window.selection(24)->isChecked()) << "row 54 is not general";

    image.set_long(156, 2);
    // Holds the sixth request for 150 ms so that the 80 ms timer below fires while the read is
    // still going. If the read ended sooner, the status would be empty and the buttons enabled,
    // and the test would fail.
    faults.at(6, meter::Fault{meter::FaultKind::Delay, 150});
    QString status_during;
    bool buttons_off = false;
    QTimer::singleShot(80, [&] {
        // A hidden status line counts as empty, so text left in an invisible label cannot satisfy
        // the check.
        status_during =
            window.status_line()->isVisible() ? window.status_line()->text() : QString();
        buttons_off = !window.button(0)->isEnabled() && !window.button(2)->isEnabled();
    });
    window.button(0)->click();
    ASSERT_TRUE(test::settle(app));
    EXPECT_EQ(status_during, QStringLiteral("召测:"));
    EXPECT_TRUE(buttons_off);
    EXPECT_FALSE(window.status_line()->isVisible());
    EXPECT_EQ(prompt.shown, QStringList{QStringLiteral("成功!")});
    EXPECT_EQ(wiring->currentText(), QStringLiteral("三相四线"));
    // The meter's 2 has to be translated, not cast: in Qt the value 2 is Checked and
    // PartiallyChecked is 1.
    EXPECT_EQ(window.findChild<QCheckBox*>(QStringLiteral("Check1_0"))->checkState(),
              Qt::PartiallyChecked)
        << "enable 2 shown greyed";
    EXPECT_EQ(window.findChild<QLineEdit*>(QStringLiteral("Text1_32"))->text(),
              QStringLiteral("180.0"));
    EXPECT_TRUE(window.identification()->text().startsWith(QStringLiteral("仪表型号:DPM-3A")));
}

// Opened and "设置" at once: nothing was read or entered, so nothing is sent
// and no register of the meter changes.
TEST_F(ParameterWindowTest, SetBeforeAnyReadChangesNoRegister) {
    ParameterWindow window(app);
    window.show();
    std::vector<std::uint16_t> before;
    for (long reg = 0; reg < 200; ++reg)
        before.push_back(image.page0(reg));
    window.button(1)->click();
    ASSERT_TRUE(test::settle(app));
    // Stricter than the register comparison below, which would miss a write of the value already
    // there.
    EXPECT_EQ(faults.requests(), 0);
    for (long reg = 0; reg < 200; ++reg)
        EXPECT_EQ(image.page0(reg), before[static_cast<std::size_t>(reg)]) << reg;
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_TRUE(prompt.shown[0].contains(QStringLiteral("未召测也未输入，未设置：")));
}

// A read stopped by a value no control can take: the status line stays
// beside the message and after it, with how far the read got, until an
// action completes; every button works again.
TEST_F(ParameterWindowTest, AReadStoppedByAValueLeavesTheWindowUsable) {
    ParameterWindow window(app);
    window.show();
    image.set_long(146, 5);
    QString status_at_message;
    // Runs as the message is shown, so it catches the status line at that moment rather than after
    // the read has ended.
    prompt.on_shown = [&](const QString&) {
        status_at_message =
            window.status_line()->isVisible() ? window.status_line()->text() : QString();
    };
    window.button(0)->click();
    ASSERT_TRUE(test::settle(app));
    EXPECT_EQ(prompt.shown, QStringList{QStringLiteral("无效的属性值：设置线制： 5")});
    EXPECT_TRUE(status_at_message.startsWith(QStringLiteral("召测：已处理 ")))
        << status_at_message.toStdString();
    for (int b = 0; b < 3; ++b)
        EXPECT_TRUE(window.button(b)->isEnabled()) << b;
    EXPECT_TRUE(window.status_line()->isVisible());
    EXPECT_EQ(window.status_line()->text(), status_at_message);

    image.set_long(146, 0);
    // The callback refers to locals of this test, while prompt belongs to the fixture and outlives
    // them.
    prompt.on_shown = nullptr;
    window.button(0)->click();
    ASSERT_TRUE(test::settle(app));
    EXPECT_EQ(prompt.shown.last(), QStringLiteral("成功!"));
    EXPECT_FALSE(window.status_line()->isVisible()) << "the read completed";
}

} // namespace

// "与文件比较": the meter is read into a form of the comparison's own and
// held against the file; the window keeps what the operator typed, nothing
// is written, and the table names the field with both values.
TEST_F(ParameterWindowTest, ComparingWithAFileShowsTheFieldsThatDifferAndWritesNothing) {
    ParameterWindow window(app);
    window.show();
    // 2.5 and 1.25 are exact in binary, so the texts compared below involve no rounding.
    image.set_float(68, 2.5f);
    auto* typed = window.findChild<QLineEdit*>(QStringLiteral("Combo2_3"));
    ASSERT_NE(typed, nullptr);
    QTest::keyClicks(typed, QStringLiteral("7"));
    // Read back from the control, so the final check holds whatever the control made of the
    // keystroke.
    const QString typed_text = typed->text();

    QTemporaryDir dir;
    // The file is closed when f goes out of scope, so its text is written out before the window
    // opens it.
    auto save = [&dir](const QString& name, const QByteArray& text) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return f.fileName();
    };
    const QString same =
        save(QStringLiteral("same.json"), R"([{"row": 14, "fields": [{"value": 2.5}]}])");
    // Both accepted shapes are covered: a bare array of rows above, an object with "rows" here.
    const QString other = save(QStringLiteral("other.json"),
                               R"({"rows": [{"row": 14, "fields": [{"value": 1.25}]}]})");
    const QString broken = save(QStringLiteral("broken.json"), "{");
    // Used in order, one for each comparison; nullopt stands for a cancelled file dialog.
    prompt.open_answers = {same, other, broken, std::nullopt};
    std::vector<std::uint16_t> before;
    for (long reg = 0; reg < 200; ++reg)
        before.push_back(image.page0(reg));

    auto compare = [&]() -> QDialog* {
        window.compare_button()->click();
        // EXPECT and not ASSERT, since ASSERT needs a function returning void.
        EXPECT_TRUE(test::settle(app));
        return window.findChild<QDialog*>(QStringLiteral("file_differences"));
    };
    QDialog* equal = compare();
    ASSERT_NE(equal, nullptr);
    EXPECT_EQ(equal->findChild<QLabel*>(QStringLiteral("summary"))->text(),
              QStringLiteral("仪表参数与文件相同：same.json"));
    EXPECT_EQ(equal->findChild<QTableWidget*>(), nullptr);
    // The next lookup goes by the same object name, so a dialog left alive could be found in place
    // of the new one.
    delete equal;

    QDialog* differing = compare();
    ASSERT_NE(differing, nullptr);
    EXPECT_EQ(differing->findChild<QLabel*>(QStringLiteral("summary"))->text(),
              QStringLiteral("1 项与文件不同：other.json"));
    auto* table = differing->findChild<QTableWidget*>(QStringLiteral("differences"));
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("14"));
    // Column 2 holds the file's value and column 3 the meter's.
    EXPECT_EQ(table->item(0, 2)->text(), QStringLiteral("1.25"));
    EXPECT_EQ(table->item(0, 3)->text(), QStringLiteral("2.5"));
    delete differing;

    EXPECT_TRUE(prompt.shown.isEmpty()) << "the table says the read went well";
    // Taken after two full reads; an unchanged count shows that the file is checked before the
    // meter is asked.
    const int requests = faults.requests();
    EXPECT_EQ(compare(), nullptr) << "a file that is no parameter file";
    EXPECT_EQ(faults.requests(), requests) << "costs no read";
    ASSERT_FALSE(prompt.shown.isEmpty());
    EXPECT_TRUE(prompt.shown.last().startsWith(QStringLiteral("参数文件无法使用：")))
        << prompt.shown.last().toStdString();
    EXPECT_EQ(compare(), nullptr) << "cancelled";
    EXPECT_EQ(prompt.open_requests.size(), 4u);

    EXPECT_EQ(typed->text(), typed_text) << "the window's own form stays";
    for (long reg = 2; reg < 200; ++reg) // 0-1: the page select of each read
        EXPECT_EQ(image.page0(reg), before[static_cast<std::size_t>(reg)]) << reg;
    EXPECT_TRUE(window.compare_button()->isEnabled());
}
