// The main window shows its logic's state and saves on every close.

#include "link/tcp_link.h"
#include "shell/main_window.h"
#include "support/scripted_prompt.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace dpm;

TEST(MainWindow, LinkBarAndButtonsFollowTheLinkAndEveryCloseSaves) {
    QTemporaryDir dir;
    link::LinkState state;
    link::PortDirectory ports;
    ports.set(1, QStringLiteral("/dev/ttyS0"));
    ports.set(3, QStringLiteral("/dev/ttyUSB0"));
    link::TcpLink tcp;
    test::ScriptedPrompt prompt;
    shell::SettingsFile settings(dir.filePath(QStringLiteral("para.vts")));
    auto window = std::make_unique<shell::MainWindow>(state, ports, tcp, prompt, settings, shell::MainWindowOptions{true});
    window->load();
    window->show();

    auto* port_box = window->findChild<QComboBox*>(QStringLiteral("Combo1_1"));
    ASSERT_TRUE(port_box);
    EXPECT_EQ(port_box->count(), 2);
    EXPECT_EQ(port_box->currentText(), QStringLiteral("COM1"));
    EXPECT_EQ(port_box->itemData(1, Qt::ToolTipRole).toString(), QStringLiteral("/dev/ttyUSB0"));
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
    EXPECT_EQ(state.para[1], 3);
    window->close();
    EXPECT_TRUE(QFile::exists(settings.path()));
    EXPECT_TRUE(prompt.shown.isEmpty()) << "no message at a normal start";
}
