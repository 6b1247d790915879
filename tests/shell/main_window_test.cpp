// The main window shows its logic's state and saves on every close.

#include "link/tcp_link.h"
#include "measure/trend_chart.h"
#include "shell/main_window.h"
#include "support/meter_fixture.h"
#include "support/scripted_prompt.h"
#include "ui/progress_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace dpm;

TEST(MainWindow, LinkBarAndButtonsFollowTheLinkAndEveryCloseSaves) {
    QTemporaryDir dir;
    test::ScriptedPrompt prompt;
    shell::AppContext app(prompt, dir.filePath(QStringLiteral("para.vts")));
    app.link.ports.set(1, QStringLiteral("/dev/ttyS0"));
    app.link.ports.set(3, QStringLiteral("/tmp/meter"), QStringLiteral("虚拟仪表"));
    auto window = std::make_unique<shell::MainWindow>(app, shell::MainWindowOptions{true});
    window->load();
    window->show();

    auto* port_box = window->findChild<QComboBox*>(QStringLiteral("Combo1_1"));
    ASSERT_TRUE(port_box);
    EXPECT_EQ(port_box->count(), 2);
    EXPECT_EQ(port_box->currentText(), QStringLiteral("COM1"));
    EXPECT_EQ(port_box->itemData(1, Qt::ToolTipRole).toString(),
              QStringLiteral("/tmp/meter (虚拟仪表)"));
    auto* device = window->findChild<QLabel*>(QStringLiteral("port_device"));
    ASSERT_TRUE(device);
    EXPECT_EQ(device->text(), QStringLiteral("/dev/ttyS0")) << "the device beside the port box";
    EXPECT_FALSE(window->windowFlags() & Qt::WindowCloseButtonHint);

    auto* read = window->findChild<QPushButton*>(QStringLiteral("Command1_0"));
    auto* tcp_option = window->findChild<QRadioButton*>(QStringLiteral("Option1_1"));
    auto* connect = window->findChild<QPushButton*>(QStringLiteral("btnconect"));
    ASSERT_TRUE(read && tcp_option && connect);
    EXPECT_TRUE(read->isEnabled());
    EXPECT_FALSE(connect->isVisible());
    tcp_option->click();
    EXPECT_FALSE(read->isEnabled());
    EXPECT_TRUE(connect->isVisible());
    EXPECT_EQ(connect->text(), QStringLiteral("连接"));

    window->link_bar().select(shell::kPortBox, 1);
    EXPECT_EQ(app.link.state.para[1], 3);
    EXPECT_EQ(device->text(), QStringLiteral("/tmp/meter (虚拟仪表)"));
    window->close();
    EXPECT_TRUE(QFile::exists(app.settings.path()));
    EXPECT_TRUE(prompt.shown.isEmpty()) << "no message at a normal start";
}

namespace {
class MainWindowPoll : public test::MeterFixture {};
} // namespace

TEST_F(MainWindowPoll, ButtonsCaptionsAndCurvesFollowThePoll) {
    shell::MainWindow window(app, {});
    window.load();
    window.show();
    state.para[1] = 1; // the fixture's meter

    auto* start = window.findChild<QPushButton*>(QStringLiteral("Command1_0"));
    auto* patrol = window.findChild<QCheckBox*>(QStringLiteral("Check1"));
    ASSERT_TRUE(start && patrol);
    start->click();
    EXPECT_EQ(window.trend().size(), 1);
    EXPECT_FALSE(window.value_grid().text(4, 2, 3).isEmpty());
    EXPECT_TRUE(window.frm_press().is_open());
    EXPECT_EQ(window.frm_press().message(), QStringLiteral("召测静态参数:成功!"));

    patrol->setChecked(true);
    QSignalSpy polled(&window.poll(), &measure::RegularPoll::poll_finished);
    start->click();
    EXPECT_EQ(start->text(), QStringLiteral("停止"));
    EXPECT_FALSE(patrol->isEnabled());
    for (int index : {1, 4, 5})
        EXPECT_FALSE(window.command(index)->isEnabled()) << index;
    EXPECT_TRUE(window.command(10)->isEnabled()) << "clear stays usable";
    ASSERT_TRUE(polled.wait(3000));
    start->click();
    EXPECT_EQ(start->text(), QStringLiteral("召测数据"));
    EXPECT_TRUE(patrol->isEnabled());
    for (int index : {1, 4, 5})
        EXPECT_TRUE(window.command(index)->isEnabled()) << index;
    EXPECT_GE(window.trend().size(), 2);

    // Curves: the last box cannot be unchecked.
    for (int k = 0; k < 6; ++k)
        window.findChild<QCheckBox*>(QStringLiteral("Check2_%1").arg(k))->click();
    EXPECT_EQ(prompt.shown, QStringList{QStringLiteral("至少应选择一条曲线！")});
    EXPECT_TRUE(window.findChild<QCheckBox*>(QStringLiteral("Check2_5"))->isChecked());
    EXPECT_EQ(window.chart().shown(), std::vector<int>{5});
    window.close();
}

TEST_F(MainWindowPoll, WindowDestroyedDuringAPollLeavesTheLinkFree) {
    faults.at(1, meter::Fault{meter::FaultKind::Silent, 0});
    auto window = std::make_unique<shell::MainWindow>(app, shell::MainWindowOptions{});
    window->load();
    window->show();
    state.para[1] = 1;
    QTimer::singleShot(200, [&] { window.reset(); });
    QPushButton* start = window->command(0);
    start->click(); // the page check waits for an answer that never comes
    EXPECT_EQ(window, nullptr);
    EXPECT_FALSE(state.in_flight);
    EXPECT_EQ(app.link.router.current(), nullptr);
    EXPECT_EQ(faults.requests(), 1);
}

TEST_F(MainWindowPoll, AnotherWindowOpensModallyWithThePortClosedAndButtonsOff) {
    shell::MainWindow window(app, {});
    window.load();
    window.show();
    bool buttons_off = false;
    auto* other = new QDialog(&window);
    QTimer::singleShot(50, other, [&] {
        buttons_off = !window.command(0)->isEnabled() && !window.command(5)->isEnabled();
        other->accept();
    });
    const QPointer<QDialog> guard(other);
    EXPECT_TRUE(window.open_modal(other));
    EXPECT_TRUE(buttons_off);
    EXPECT_TRUE(guard.isNull()) << "deleted after it closed";
    EXPECT_FALSE(window.modal_open());
    EXPECT_TRUE(window.command(0)->isEnabled());

    // Refused while a periodic poll runs.
    window.findChild<QCheckBox*>(QStringLiteral("Check1"))->setChecked(true);
    window.command(0)->click();
    ASSERT_EQ(window.poll().state(), measure::RegularPoll::State::Polling);
    const QPointer<QDialog> refused(new QDialog(&window));
    EXPECT_FALSE(window.open_modal(refused.data()));
    EXPECT_TRUE(refused.isNull());
    window.command(0)->click();
    window.close();
}
