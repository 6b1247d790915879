#include "shell/startup.h"

#include "shell/main_window.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

namespace dpm::shell {

QCoro::Task<> start_main_window(MainWindow& window, platform::Prompt& prompt, bool large_fonts,
                                std::function<void()> loaded) {
    QPointer<MainWindow> alive(&window);
    if (large_fonts) {
        // The warning is the only window on the screen: its close is no end of the program.
        const bool quits = QGuiApplication::quitOnLastWindowClosed();
        QGuiApplication::setQuitOnLastWindowClosed(false);
        co_await prompt.message(QCoreApplication::translate(
            "dpm::shell::MainWindow", "请将显示设置为小字体(96dpi)!,避免显示不正确！"));
        QGuiApplication::setQuitOnLastWindowClosed(quits);
    }
    if (!alive || alive->closed()) co_return;
    window.load();
    if (loaded) loaded();
    // Without a window manager (a bare X server) maximising does nothing; take the screen.
    if (const QScreen* screen = window.screen()) window.setGeometry(screen->availableGeometry());
    window.showMaximized();
    if (const QString set_aside = window.settings_set_aside(); !set_aside.isEmpty())
        co_await prompt.message(set_aside);
}

} // namespace dpm::shell
