// dpm: the desktop tool.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setObjectName(QStringLiteral("frm_main"));
    window.setWindowTitle(QString());
    window.showMaximized();
    return app.exec();
}
