// The main window shows its jobs' state and saves on every close; its
// controls are found by the names the operator's window gives them.

#include "link/tcp_link.h"
#include "measure/trend_chart.h"
#include "platform/dialog_prompt.h"
#include "platform/pending.h"
#include "platform/workbook.h"
#include "platform/workbook_view.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "support/meter_fixture.h"
#include "support/scripted_prompt.h"
#include "support/widgets.h"
#include "ui/progress_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace dpm;
using test::child;

namespace {

// The buttons are looked up by object name, so index 4 gives "Command1_4". In these tests 0 starts
// and stops the poll, 1 exports the history, 4 is "退出" and 10 clears.
QPushButton* command(const QWidget& window, int index) {
    return child<QPushButton>(window, QStringLiteral("Command1_%1").arg(index));
}
// Returns a reference to the chart's own data, not a copy, so a wait that calls this again sees
// the readings added meanwhile. The chart must exist, because the result of the lookup is
// dereferenced unchecked.
const measure::TrendData& trend(const QWidget& window) {
    return child<measure::TrendChart>(window, QStringLiteral("trend"))->data();
}
// The view must exist and hold a book, as both are dereferenced here. The reference lives no
// longer than the window's view.
const platform::Workbook& grid(const QWidget& window, const char* name) {
    return *child<platform::WorkbookView>(window, QString::fromLatin1(name))->book();
}

} // namespace

TEST(MainWindow, LinkBarAndButtonsFollowTheLinkAndEveryCloseSaves) {
    // The order of declaration matters: the window refers to the app and the app to the prompt, so
    // they must be destroyed in reverse, the window first.
    QTemporaryDir dir;
    test::ScriptedPrompt prompt;
    app::AppContext app(prompt);
    // The list skips COM2 on purpose of the later check: entry 1 of the box is COM3, so an entry's
    // index and its port number cannot be mistaken for one another.
    app.ports.set(1, QStringLiteral("/dev/ttyS0"));
    app.ports.set(3, QStringLiteral("/tmp/meter"), QStringLiteral("虚拟仪表"));
    const QString settings = dir.filePath(QStringLiteral("para.vts"));
    auto window =
        std::make_unique<shell::MainWindow>(app, settings, shell::MainWindowOptions{true});
    window->load();
    window->show();

    auto* port_box = child<QComboBox>(*window, QStringLiteral("Combo1_1"));
    ASSERT_TRUE(port_box);
    EXPECT_EQ(port_box->count(), 2);
    EXPECT_EQ(port_box->currentText(), QStringLiteral("COM1"));
    EXPECT_EQ(port_box->itemData(1, Qt::ToolTipRole).toString(),
              QStringLiteral("/tmp/meter (虚拟仪表)"));
    auto* device = child<QLabel>(*window, QStringLiteral("port_device"));
    ASSERT_TRUE(device);
    EXPECT_EQ(device->text(), QStringLiteral("/dev/ttyS0")) << "the device beside the port box";
    EXPECT_FALSE(window->windowFlags() & Qt::WindowCloseButtonHint);

    auto* read = command(*window, 0);
    auto* tcp_option = child<QRadioButton>(*window, QStringLiteral("Option1_1"));
    auto* connect = child<QPushButton>(*window, QStringLiteral("btnconect"));
    // Stops the test here if a control was renamed, before the pointers are used below.
    ASSERT_TRUE(read && tcp_option && connect);
    EXPECT_TRUE(read->isEnabled());
    // isVisible() is true only when the window itself is shown, so this tells something only
    // because show() came first.
    EXPECT_FALSE(connect->isVisible());
    tcp_option->click();
    // With TCP chosen and no connection made yet there is nothing to read from, so the read button
    // goes off until "连接" succeeds.
    EXPECT_FALSE(read->isEnabled());
    EXPECT_TRUE(connect->isVisible());
    EXPECT_EQ(connect->text(), QStringLiteral("连接"));

    // The TCP option is still on here: a serial port can be chosen all the same, and both the
    // line's settings and the device label follow it. Index 1 must give port 3, the second port
    // set above.
    window->link_bar().select(shell::kPortBox, 1);
    EXPECT_EQ(app.line.settings().com_port, 3);
    EXPECT_EQ(device->text(), QStringLiteral("/tmp/meter (虚拟仪表)"));
    // "退出" with the traffic monitor open ends the program: the monitor goes too.
    window->show_traffic_monitor();
    // The monitor is searched among the application's top-level windows by its object name, since
    // it is a window of its own. The pointer is read again after "退出", where the monitor must be
    // hidden.
    QWidget* monitor = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("traffic")) monitor = w;
    ASSERT_TRUE(monitor && monitor->isVisible());
    command(*window, 4)->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(monitor->isVisible());
    // The folder was new and empty, so a file found here was written by the window itself.
    EXPECT_TRUE(QFile::exists(settings));
    EXPECT_TRUE(prompt.shown.isEmpty()) << "no message at a normal start";
}

namespace {
// An operator who reads the first message before answering it.
class HesitantPrompt : public test::ScriptedPrompt {
public:
    // The base call comes first because it adds the text to `shown`: the first message then finds
    // a size of 1 and waits for answer(), a second finds 2 and returns at once. A test that clears
    // `shown` in between would make the next message count as the first again.
    QCoro::Task<> message(QString text, QString title = {}) override {
        co_await ScriptedPrompt::message(text, title);
        if (shown.size() == 1) co_await answer_;
    }
    // Resumes the coroutine suspended in message(), and with it the start that awaits the message.
    void answer() { answer_.set(true); }

private:
    // Its bool carries no meaning, as message() discards it; what counts is that a value was set.
    Pending<bool> answer_;
};
} // namespace

// With large fonts the warning comes first: the main window is neither
// filled nor shown until it is answered. What the load found to say (a
// settings file set aside) comes once the window shows, over it.
TEST(MainWindowStart, TheLargeFontWarningIsAnsweredBeforeTheWindowIsFilledAndShown) {
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("para.vts"));
    HesitantPrompt prompt;
    app::AppContext app(prompt);
    app.ports.set(1, QStringLiteral("/dev/ttyS0"));
    // Two ports, so that the filled box (2 entries) differs from the box before the load (6
    // entries) and the count tells whether the load has run.
    app.ports.set(3, QStringLiteral("/dev/ttyUSB0"));
    QFile cut(settings);
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // The text breaks off inside the "sheets" array, so it cannot be parsed and the load has
    // something to report.
    cut.write("{\"format\": \"dpm-workbook\", \"sheets\": [trunc");
    // Closing flushes the buffered text to the disk; the load must find it there.
    cut.close();
    shell::MainWindow window(app, settings, {});
    // Takes the window's visibility at the moment of each message. The expected {false, true}
    // means that the warning came before the window showed and the load's message after it.
    std::vector<bool> visible_at;
    prompt.on_shown = [&](const QString&) { visible_at.push_back(window.isVisible()); };
    bool loaded = false;
    // The start runs up to its first wait inside this call, so the warning is in `shown` on the
    // next line without a turn of the event loop. `true` stands for the large fonts; the callback
    // tells when the load is done.
    const auto started = shell::start_main_window(window, prompt, true, [&] { loaded = true; });

    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0], QStringLiteral("请将显示设置为小字体(96dpi)!,避免显示不正确！"));
    // Gives a start that wrongly went on a chance to do so. Without this turn of the event loop
    // the checks below could pass merely because nothing had run yet.
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.isVisible()) << "not before the warning is answered";
    EXPECT_FALSE(loaded);
    EXPECT_EQ(child<QComboBox>(window, QStringLiteral("Combo1_1"))->count(), 6)
        << "the port list is not filled yet";
    // An unreadable file is set aside by the load, so finding it still under its own name shows
    // that the load has not touched it.
    EXPECT_TRUE(QFile::exists(settings)) << "the settings file is not read yet";

    prompt.answer();
    // The rest of the start runs through the event loop, so the test waits for the second message
    // instead of expecting it right after answer().
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompt.shown.size() == 2; }));
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(child<QComboBox>(window, QStringLiteral("Combo1_1"))->count(), 2);
    EXPECT_TRUE(prompt.shown[1].startsWith(QStringLiteral("设置文件无法读取（内容无法识别）")))
        << prompt.shown[1].toStdString();
    EXPECT_EQ(visible_at, (std::vector<bool>{false, true}));
    window.close();
}

// The warning, a real message box, is the only window on the screen while
// it is open: its OK goes on to the main window instead of ending the program.
TEST(MainWindowStart, AnsweringTheLargeFontWarningDoesNotEndTheProgram) {
    QTemporaryDir dir;
    platform::DialogPrompt prompt(nullptr);
    app::AppContext app(prompt);
    shell::MainWindow window(app, dir.filePath(QStringLiteral("para.vts")), {});
    bool shown = false;
    // Queued so that the start runs inside exec() below, as in the real program; Qt ends the
    // program on the last closed window only while exec() runs. The returned task is dropped and
    // the start goes on without it.
    QTimer::singleShot(0,
                       [&] { static_cast<void>(shell::start_main_window(window, prompt, true)); });
    // Plays the operator, looking every 50 ms: it clicks OK on a visible message box, and closes
    // the main window once that shows. The loop cannot simply wait, as exec() holds the test until
    // the program ends.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                box->button(QMessageBox::Ok)->click();
        // `shown` is set before the close, so the window is closed once, and it is what the test
        // checks after exec() returns.
        if (window.isVisible() && !shown) {
            shown = true;
            window.close(); // the last window: the program ends here
        }
    });
    watch.start(50);
    // The way out if neither window ever closes: exec() returns after 10 seconds and `shown`,
    // still false, fails the test.
    QTimer::singleShot(10000, [] { QCoreApplication::quit(); });
    QApplication::exec();
    EXPECT_TRUE(shown) << "the program ended before its main window showed";
}

// A session that ends during the start (the warning still open) closes a
// window that never read the settings file: it holds defaults, not the
// operator's settings, and leaves the file as it is.
TEST(MainWindowStart, AWindowClosedBeforeItsLoadLeavesTheSettingsFileAlone) {
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("para.vts"));
    {
        // The file holds a single cell. A window that saved on closing would add its own, such as
        // row 23 for the gap and row 30 for the export folder, and the bytes would no longer
        // match.
        platform::Workbook book;
        book.add_sheet(QStringLiteral("Sheet1"));
        book.set_text(1, 20, 1, QStringLiteral("7"));
        ASSERT_TRUE(book.save(settings));
    }
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    // A QFile that is open cannot be opened again; closed here, it starts from the beginning at
    // the second read.
    file.close();
    test::ScriptedPrompt prompt;
    app::AppContext app(prompt);
    shell::MainWindow window(app, settings, {});
    // Closed without load() or show(): closed() must be true even for a window that never
    // appeared, and the close must not save.
    window.close();
    EXPECT_TRUE(window.closed());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

// A text typed into a box and left (Tab or Enter) stays what the box shows,
// and the line uses what it shows: a port beyond the list, a rate beyond it.
TEST(MainWindow, ATypedTextStaysInItsBoxAndIsWhatTheLineUses) {
    QTemporaryDir dir;
    test::ScriptedPrompt prompt;
    app::AppContext app(prompt);
    app.ports.set(1, QStringLiteral("/dev/ttyS0"));
    // The list holds COM1 and COM99, so COM5 and COM12 below match no entry and can only come from
    // the typed text.
    app.ports.set(99, QStringLiteral("/tmp/meter"), QStringLiteral("虚拟仪表"));
    shell::MainWindow window(app, dir.filePath(QStringLiteral("para.vts")), {});
    window.load();
    window.show();
    // Keyboard focus goes only to a widget of the active window, and the boxes need real focus for
    // Tab and Enter to count as leaving them.
    QApplication::setActiveWindow(&window);
    const struct {
        const char* box;
        const char* typed;
        Qt::Key leave;
        // Picks the setting that the box feeds. The lambdas capture nothing, so they convert to
        // plain function pointers and the table stays a simple struct.
        int (*used)(const link::LinkSettings&);
        int expected;
    } cases[] = {
        {"Combo1_1", "COM5", Qt::Key_Tab, [](const link::LinkSettings& s) { return s.com_port; },
         5},
        {"Combo1_1", "COM12", Qt::Key_Return,
         [](const link::LinkSettings& s) { return s.com_port; }, 12},
        {"Combo1_2", "4800", Qt::Key_Tab, [](const link::LinkSettings& s) { return s.baud; }, 4800},
    };
    for (const auto& c : cases) {
        auto* box = child<QComboBox>(window, QString::fromLatin1(c.box));
        ASSERT_TRUE(box);
        box->setFocus();
        // Selects the old text so that the first key replaces it; without this "COM5" would be
        // added to what the box already shows.
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), QString::fromLatin1(c.typed));
        QTest::keyClick(box->lineEdit(), c.leave);
        // Lets handlers queued by leaving the box run first, since one of them could put the old
        // list entry back after the key was handled.
        QCoreApplication::processEvents();
        EXPECT_EQ(box->currentText(), QString::fromLatin1(c.typed)) << c.typed;
        EXPECT_EQ(box->lineEdit()->text(), QString::fromLatin1(c.typed)) << c.typed;
        EXPECT_EQ(c.used(app.line.settings()), c.expected) << c.typed;
    }
    // The port typed is no device of the list: nothing is named beside the box.
    EXPECT_EQ(child<QLabel>(window, QStringLiteral("port_device"))->text(), QString());
    window.close();
}

// The advanced bar's gap: typed by the operator, it reaches the line at once,
// is written when the window closes and comes back at the next start, also
// without the advanced view (which then only hides it).
TEST(MainWindow, TheGapTypedInTheAdvancedBarReachesTheLineAndIsKept) {
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("para.vts"));
    test::ScriptedPrompt prompt;
    {
        // The block ends the first session: its window and app are gone before the file is read,
        // so the later sessions can know the gap only from the file.
        app::AppContext app(prompt);
        shell::MainWindow window(app, settings, shell::MainWindowOptions{true});
        window.load();
        window.show();
        auto* gap = child<QSpinBox>(window, QStringLiteral("frame_gap"));
        ASSERT_TRUE(gap);
        EXPECT_TRUE(gap->isVisible());
        EXPECT_EQ(gap->value(), 0);
        EXPECT_EQ(gap->maximum(), 10000);
        EXPECT_FALSE(gap->toolTip().isEmpty());
        gap->setFocus();
        gap->selectAll();
        QTest::keyClicks(gap, QStringLiteral("250"));
        EXPECT_EQ(app.line.settings().gap_ms, 0) << "not while the digits are being typed";
        QTest::keyClick(gap, Qt::Key_Return);
        EXPECT_EQ(app.line.settings().gap_ms, 250);
        // The step starts from the value entered, 250 + 10 = 260, and an arrow key reaches the
        // line without Enter.
        QTest::keyClick(gap, Qt::Key_Up); // one step of 10
        EXPECT_EQ(app.line.settings().gap_ms, 260);
        gap->selectAll();
        // Four nines make 9999, which is within the maximum of 10000; the fifth would make 99999
        // and is refused, so 9999 remains.
        QTest::keyClicks(gap, QStringLiteral("99999"));
        QTest::keyClick(gap, Qt::Key_Return);
        EXPECT_EQ(app.line.settings().gap_ms, 9999) << "the digit beyond 10000 is not taken";
        // Puts back 260, since the value at the close is the one written and the sessions below
        // expect it.
        gap->setValue(260);
        command(window, 4)->click(); // "退出"
    }
    platform::Workbook book;
    ASSERT_TRUE(book.load(settings));
    EXPECT_EQ(book.text(1, 23, 1), QStringLiteral("260"));

    // The plain view comes first and also saves when it closes, so the round with the advanced
    // view shows that a session with the box hidden did not lose the gap.
    for (const bool advanced : {false, true}) {
        app::AppContext app(prompt);
        shell::MainWindow window(app, settings, shell::MainWindowOptions{advanced});
        window.load();
        window.show();
        EXPECT_EQ(app.line.settings().gap_ms, 260) << advanced;
        // The box exists in both views and holds the value; only its visibility differs.
        auto* gap = child<QSpinBox>(window, QStringLiteral("frame_gap"));
        ASSERT_TRUE(gap);
        EXPECT_EQ(gap->isVisible(), advanced);
        EXPECT_EQ(gap->value(), 260) << advanced;
        command(window, 4)->click();
    }
    // The one prompt served the three sessions, so this covers their messages together.
    EXPECT_TRUE(prompt.shown.isEmpty());
}

namespace {
class MainWindowPoll : public test::MeterFixture {
protected:
    // The same path for the window and for the test, which reads the file back after the close.
    QString settings() const { return dir.filePath(QStringLiteral("para.vts")); }
    // After the settings' defaults: the fixture's meter on COM1.
    void use_meter() {
        // Has to follow window.load(), which puts the loaded or default settings on the line and
        // would replace a port set earlier.
        configure([](link::LinkSettings& s) { s.com_port = 1; });
    }
};
} // namespace

TEST_F(MainWindowPoll, ButtonsCaptionsAndCurvesFollowThePoll) {
    shell::MainWindow window(app, settings(), {});
    window.load();
    window.show();
    use_meter();

    QPushButton* start = command(window, 0);
    auto* patrol = child<QCheckBox>(window, QStringLiteral("Check1"));
    ASSERT_TRUE(start && patrol);
    // With Check1 unticked a click makes one poll, hence exactly one reading once it has settled.
    start->click();
    ASSERT_TRUE(test::settle(app));
    EXPECT_EQ(trend(window).size(), 1);
    EXPECT_FALSE(grid(window, "F1Book1_0").text(4, 2, 3).isEmpty());
    EXPECT_TRUE(window.frm_press().is_open());
    EXPECT_EQ(window.frm_press().message(), QStringLiteral("召测静态参数:成功!"));

    // Check1 turns the next click into a periodic poll, which runs until button 0 is clicked
    // again.
    patrol->setChecked(true);
    start->click();
    EXPECT_EQ(start->text(), QStringLiteral("停止"));
    EXPECT_FALSE(patrol->isEnabled());
    for (int index : {1, 4, 5})
        EXPECT_FALSE(command(window, index)->isEnabled()) << index;
    EXPECT_TRUE(command(window, 10)->isEnabled()) << "clear stays usable";
    // One reading is left from the single poll, so the second proves that the periodic poll
    // delivers. The test asks for at least 2 because more may arrive between two looks.
    ASSERT_TRUE(QTest::qWaitFor([&] { return trend(window).size() >= 2; }, 3000));
    // The caption and Check1 come back at once, but a read under way may still have to end; the
    // other buttons are therefore checked only after settle().
    start->click();
    EXPECT_EQ(start->text(), QStringLiteral("召测数据"));
    EXPECT_TRUE(patrol->isEnabled());
    ASSERT_TRUE(test::settle(app));
    for (int index : {1, 4, 5})
        EXPECT_TRUE(command(window, index)->isEnabled()) << index;
    EXPECT_GE(trend(window).size(), 2);

    // Curves: the last box cannot be unchecked.
    for (int k = 0; k < 6; ++k)
        child<QCheckBox>(window, QStringLiteral("Check2_%1").arg(k))->click();
    // The first five clicks untick boxes 0 to 4. The sixth finds box 5 the only one left, so it is
    // ticked again with one message. The exact list also shows that the polls above gave no
    // message.
    EXPECT_EQ(prompt.shown, QStringList{QStringLiteral("至少应选择一条曲线！")});
    EXPECT_TRUE(child<QCheckBox>(window, QStringLiteral("Check2_5"))->isChecked());
    EXPECT_EQ(child<measure::TrendChart>(window, QStringLiteral("trend"))->shown(),
              std::vector<int>{5});
    window.close();
}

TEST_F(MainWindowPoll, AnExportHoldsThePollAndTheClearUntilItsFileIsWritten) {
    shell::MainWindow window(app, settings(), {});
    window.load();
    window.show();
    use_meter();
    const QString export_folder = app.preferences.export_folder();
    // The export goes into `dir`. If the export folder were the same, the check that it is left
    // unchanged could not fail.
    ASSERT_NE(export_folder, dir.path());
    command(window, 0)->click();
    ASSERT_TRUE(test::settle(app));

    const QString path = dir.filePath(QStringLiteral("history.xlsx"));
    // The answer must be queued before the click, as the export asks for its file name then.
    prompt.save_answers.push_back(path);
    // The export's progress is gone by the time its message comes up.
    int progress_at_message = -1;
    prompt.on_shown = [&](const QString&) {
        progress_at_message = static_cast<int>(window.findChildren<QProgressDialog*>().size());
    };
    command(window, 1)->click(); // the file is being written now
    // Checked before the event loop turns, while the export is still running. Unlike in a periodic
    // poll, clear (10) is off too, as it would empty the data being written.
    for (int index : {0, 1, 4, 5, 10})
        EXPECT_FALSE(command(window, index)->isEnabled()) << index;
    ASSERT_TRUE(test::settle(app));
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(prompt.shown.last(), QStringLiteral("导出常规数据成功！"));
    EXPECT_EQ(progress_at_message, 0);
    for (int index : {0, 1, 4, 5, 10})
        EXPECT_TRUE(command(window, index)->isEnabled()) << index;
    // The history export starts in the export folder and leaves it, and
    // row 30 of the settings file, as they were.
    EXPECT_EQ(app.preferences.export_folder(), export_folder);
    // The close writes the settings file, so it must come before the file is loaded below.
    window.close();
    platform::Workbook book;
    ASSERT_TRUE(book.load(settings()));
    EXPECT_EQ(book.text(1, 30, 1), export_folder);
}

TEST_F(MainWindowPoll, WindowDestroyedDuringAPollLeavesTheLinkFree) {
    // The first request gets no answer, which keeps the poll waiting long enough for the window to
    // be destroyed in the middle of it.
    faults.at(1, meter::Fault{meter::FaultKind::Silent, 0});
    auto window = std::make_unique<shell::MainWindow>(app, settings(), shell::MainWindowOptions{});
    window->load();
    window->show();
    use_meter();
    command(*window, 0)->click(); // the page check waits for an answer that never comes
    // Fires 200 ms into that wait. The lambda holds `window` by reference, so the test waits below
    // until it has run.
    QTimer::singleShot(200, [&] { window.reset(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return window == nullptr; }));
    // The poll outlives its window and has to come to its own end; only then must the line be free
    // for the next job.
    ASSERT_TRUE(test::settle(app)) << "the poll ended without its window";
    EXPECT_FALSE(app.line.busy());
    // The count stays at the one unanswered request: neither a retry nor a further read was sent
    // after the window went.
    EXPECT_EQ(faults.requests(), 1);
    EXPECT_TRUE(prompt.shown.isEmpty());
}

TEST_F(MainWindowPoll, AnotherWindowOpensModallyWithItsButtonsOffAndIsDeletedWhenClosed) {
    shell::MainWindow window(app, settings(), {});
    window.load();
    window.show();
    use_meter();
    auto* other = new QDialog(&window);
    // A QPointer turns null when its dialog is deleted, which lets the test see the deletion
    // without touching a dead object.
    const QPointer<QDialog> guard(other);
    EXPECT_TRUE(window.open_window(other));
    EXPECT_TRUE(other->isVisible());
    EXPECT_EQ(other->windowModality(), Qt::WindowModal);
    EXPECT_FALSE(command(window, 0)->isEnabled());
    EXPECT_FALSE(command(window, 5)->isEnabled());
    EXPECT_FALSE(child<QPushButton>(window, QStringLiteral("CurtButton2"))->isEnabled());
    // open_window() takes over the dialog even when it refuses it. Here it is deleted before the
    // call returns, as the check below runs without a turn of the event loop.
    const QPointer<QDialog> second(new QDialog(&window));
    EXPECT_FALSE(window.open_window(second.data())) << "one window at a time";
    EXPECT_TRUE(second.isNull());
    other->accept();
    // After accept() the deletion comes through the event loop, not within the call, hence the
    // wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); })) << "deleted after it closed";
    EXPECT_TRUE(command(window, 0)->isEnabled());
    EXPECT_TRUE(child<QPushButton>(window, QStringLiteral("CurtButton2"))->isEnabled());

    // Refused while a periodic poll runs.
    child<QCheckBox>(window, QStringLiteral("Check1"))->setChecked(true);
    command(window, 0)->click();
    // Waits for a reading so that the refusal below is tested against a poll that is surely
    // running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return trend(window).size() >= 1; }, 3000));
    const QPointer<QDialog> refused(new QDialog(&window));
    EXPECT_FALSE(window.open_window(refused.data()));
    EXPECT_TRUE(refused.isNull());
    // The second click stops the periodic poll; settle() then lets it end before the window
    // closes.
    command(window, 0)->click();
    ASSERT_TRUE(test::settle(app));
    window.close();
}

TEST_F(MainWindowPoll, SearchFindsTheMeterAndSetsItsAddress) {
    shell::MainWindow window(app, settings(), {});
    window.load();
    window.show();
    configure([](link::LinkSettings& s) {
        s.com_port = 1;
        s.address = *link::DeviceAddress::from(7); // the meter answers at 1
    });
    // Both the line and the box start at 7, so the 1 found in each afterwards can only come from
    // the search.
    window.link_bar().edit(shell::kAddressBox, QStringLiteral("7"));
    auto* search = child<QPushButton>(window, QStringLiteral("SearchMeters"));
    ASSERT_TRUE(search && search->isEnabled());
    search->click();
    EXPECT_FALSE(command(window, 0)->isEnabled()) << "no poll during the search";
    ASSERT_TRUE(test::settle(app));
    EXPECT_EQ(app.line.settings().address.value(), 1);
    EXPECT_EQ(window.link_bar().box(shell::kAddressBox).text, QStringLiteral("1"));
    ASSERT_FALSE(prompt.shown.isEmpty());
    EXPECT_TRUE(prompt.shown.last().startsWith(QStringLiteral("找到仪表：地址 1，9600 bit/s")))
        << prompt.shown.last().toStdString();
    EXPECT_EQ(faults.requests(), 3) << "the identification of the first meter, then no more";
    EXPECT_TRUE(command(window, 0)->isEnabled());
}

// A gateway set to translate to Modbus TCP, reached with the bar on RTU over
// TCP: the poll's message names the choice to make in the bar; made there,
// the next poll reads over the same connection.
TEST_F(MainWindowPoll, AGatewayInTheOtherModeNamesTheBarsChoice) {
    shell::MainWindow window(app, settings(), shell::MainWindowOptions{true});
    window.load();
    window.show();
    auto* protocol = child<QComboBox>(window, QStringLiteral("tcp_protocol"));
    auto* port = child<QLineEdit>(window, QStringLiteral("Text2_1"));
    ASSERT_TRUE(protocol && port);
    child<QRadioButton>(window, QStringLiteral("Option1_1"))->click();
    EXPECT_TRUE(protocol->isVisible()) << "with the TCP address";
    EXPECT_EQ(protocol->currentText(), QStringLiteral("RTU over TCP"));
    EXPECT_EQ(port->text(), QStringLiteral("30000"));

    child<QLineEdit>(window, QStringLiteral("Text2_0"))->setText(QStringLiteral("127.0.0.1"));
    port->setText(QString::number(meter_mbap_port));
    child<QPushButton>(window, QStringLiteral("btnconect"))->click();
    // The connection comes up whatever protocol is chosen, since that matters only once requests
    // are sent; the wrong choice shows at the first poll.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tcp.is_connected(); }, 3000));
    command(window, 0)->click();
    ASSERT_TRUE(test::settle(app));
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0],
              QStringLiteral("锁定0页数据失败！\n网关似为Modbus TCP模式：请在网口设置中"
                             "选择Modbus TCP"));
    EXPECT_EQ(trend(window).size(), 0);

    // Chosen by key as the operator would: from "RTU over TCP" one step down is "Modbus TCP".
    protocol->setFocus();
    QTest::keyClick(protocol, Qt::Key_Down);
    EXPECT_EQ(protocol->currentText(), QStringLiteral("Modbus TCP"));
    EXPECT_EQ(app.line.settings().tcp_protocol, link::TcpProtocol::ModbusTcp);
    EXPECT_EQ(port->text(), QString::number(meter_mbap_port)) << "the port typed stays";
    prompt.shown.clear();
    // There is no new click on "btnconect" in between, so this poll must use the connection
    // already open with the protocol just chosen.
    command(window, 0)->click();
    ASSERT_TRUE(test::settle(app));
    EXPECT_EQ(trend(window).size(), 1) << prompt.shown.join(u'\n').toStdString();
    EXPECT_TRUE(prompt.shown.isEmpty());
    command(window, 4)->click();
    platform::Workbook book;
    ASSERT_TRUE(book.load(settings()));
    EXPECT_EQ(book.text(1, 24, 1), QStringLiteral("modbus-tcp"));
}

// The advanced bar's "串口选项": the modes set in its panel reach the line,
// the button says which are on, and they are kept for the next start.
TEST_F(MainWindowPoll, TheSerialOptionsPanelSetsTheModesAndTheyAreKept) {
    {
        shell::MainWindow window(app, settings(), shell::MainWindowOptions{true});
        window.load();
        window.show();
        auto* button = child<QPushButton>(window, QStringLiteral("serial_options"));
        ASSERT_TRUE(button);
        EXPECT_TRUE(button->isVisible());
        EXPECT_EQ(button->text(), QStringLiteral("串口选项"));
        // The panel opens on this click, and its controls are looked up inside the panel, not in
        // the window.
        button->click();
        auto* panel = child<QWidget>(window, QStringLiteral("serial_options_popup"));
        ASSERT_TRUE(panel);
        EXPECT_TRUE(panel->isVisible());
        auto* rs485 = child<QCheckBox>(*panel, QStringLiteral("rs485"));
        auto* before = child<QSpinBox>(*panel, QStringLiteral("rs485_before"));
        auto* after = child<QSpinBox>(*panel, QStringLiteral("rs485_after"));
        auto* low_latency = child<QCheckBox>(*panel, QStringLiteral("low_latency"));
        ASSERT_TRUE(rs485 && before && after && low_latency);
        EXPECT_FALSE(before->isEnabled()) << "no delays without the mode";
        rs485->click();
        // Ticking the box alone gives the mode with its default delays; the two spin boxes then
        // change them.
        EXPECT_EQ(app.line.settings().rs485, link::Rs485Mode{});
        EXPECT_TRUE(before->isEnabled());
        before->setValue(3);
        after->setValue(100);
        // 100 + 1 = 101 is above the box's maximum, and QSpinBox cuts it back to 100, so the line
        // keeps 3 and 100.
        after->setValue(after->value() + 1); // the kernel keeps no more
        EXPECT_EQ(app.line.settings().rs485, link::Rs485Mode::from(3, 100));
        low_latency->click();
        EXPECT_TRUE(app.line.settings().low_latency);
        // With both modes on, the caption names them in place of "串口选项", joined by a dot.
        EXPECT_EQ(button->text(), QStringLiteral("RS-485 · 低延迟"));
        command(window, 4)->click();
    }
    for (const bool advanced : {false, true}) {
        // The fixture's app serves both sessions, so its line still has the modes set before.
        // Resetting it to the defaults leaves the settings file as the only place they can come
        // back from.
        app.line.set_settings({});
        shell::MainWindow window(app, settings(), shell::MainWindowOptions{advanced});
        window.load();
        window.show();
        EXPECT_EQ(app.line.settings().rs485, link::Rs485Mode::from(3, 100)) << advanced;
        EXPECT_TRUE(app.line.settings().low_latency) << advanced;
        auto* button = child<QPushButton>(window, QStringLiteral("serial_options"));
        ASSERT_TRUE(button);
        EXPECT_EQ(button->isVisible(), advanced);
        command(window, 4)->click();
    }
    EXPECT_TRUE(prompt.shown.isEmpty());
}
