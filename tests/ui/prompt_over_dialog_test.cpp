// What the operator sees when the wait dialog and a message meet: the
// dialog's own colours, a message never covered by the topmost dialog, and
// the standard buttons in Chinese; the save dialog's columns read whole.

#include "platform/dialog_prompt.h"
#include "platform/language.h"
#include "support/awaiting.h"
#include "ui/progress_dialog.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>
#include <gtest/gtest.h>

using dpm::ui::ProgressDialog;

TEST(ProgressDialog, PanelShowsItsOwnColour) {
    ProgressDialog dialog;
    dialog.set_message(QStringLiteral("召测静态参数:成功!"));
    QTRY_VERIFY(!dialog.mask().isEmpty()); // grown to its size
    const QImage shot = dialog.grab().toImage();
    // Left of the text, inside the border: the panel itself.
    EXPECT_EQ(shot.pixelColor(12, dialog.height() / 2), QColor(255, 192, 128));
}

TEST(DialogPrompt, MessageIsNeverUnderTheWaitDialog) {
    QWidget window;
    window.resize(800, 600);
    window.show();
    ProgressDialog dialog(&window);
    dpm::platform::DialogPrompt prompt(&window);
    prompt.set_presence_hook([&](bool open) { dialog.step_aside(open); });

    dialog.set_message(QStringLiteral("召测静态参数:进行中，请等待!"));
    bool box_seen = false;
    bool covered = true;
    QString title;
    bool title_fits = false;
    QTimer::singleShot(300, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        box_seen = true;
        // The poll reports again while the box is open (once a second in practice).
        dialog.set_message(QStringLiteral("召测静态参数:失败!"));
        const QRect box_area = box->frameGeometry();
        title = box->windowTitle();
        title_fits =
            box->width() >
            QFontMetrics(box->font()).horizontalAdvance(QStringLiteral("DIGITAL POWER METER"));
        covered = dialog.isVisible() && dialog.frameGeometry().intersects(box_area);
        box->button(QMessageBox::Ok)->click();
    });
    dpm::test::await(prompt.message(QStringLiteral("召测静态参数:失败!"), QString()));
    EXPECT_TRUE(box_seen);
    EXPECT_FALSE(covered);
    EXPECT_EQ(title, QStringLiteral("DIGITAL POWER METER"));
    EXPECT_TRUE(title_fits) << "the whole title, not cut to the text's width";
    EXPECT_TRUE(dialog.is_open());
    EXPECT_TRUE(dialog.isVisible()) << "back once the message is gone";
    EXPECT_EQ(dialog.message(), QStringLiteral("召测静态参数:失败!"));
}

// Qt's own buttons speak the interface's language.
TEST(DialogPrompt, StandardButtonsFollowTheInterfaceLanguage) {
    using dpm::platform::Language;
    struct Case {
        Language language;
        const char16_t* ok;
        const char16_t* cancel;
        const char16_t* retry;
    };
    for (const Case& c : {Case{Language::Chinese, u"确定", u"取消", u"重试"},
                          Case{Language::English, u"OK", u"Cancel", u"Retry"}}) {
        dpm::platform::Translations texts;
        ASSERT_TRUE(
            texts.use(c.language, Language::Chinese, QCoreApplication::applicationDirPath()))
            << "qt6-translations-l10n installed, dpm_en.qm built";
        QMessageBox box(QMessageBox::Question, QString(), QString(),
                        QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Retry);
        EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QString::fromUtf16(c.ok));
        EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QString::fromUtf16(c.cancel));
        EXPECT_EQ(box.button(QMessageBox::Retry)->text(), QString::fromUtf16(c.retry));
    }
}

// The save dialog lists a folder of exports with its size, type and date
// columns as wide as what they show, and the names beside them, none cut.
TEST(DialogPrompt, TheSaveDialogShowsItsColumnsWhole) {
    QTemporaryDir folder;
    for (const char* name :
         {"数据(270102095901).xlsx", "谐波数据(270102093015).xlsx", "记录(270101163344).xlsx"}) {
        QFile f(folder.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(48213, 'x'));
    }
    // Qt keeps the dialog's last column widths for the user: start from none.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    const auto restore = qScopeGuard([] {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    });
    QWidget window;
    window.resize(1200, 800);
    window.show();
    dpm::platform::DialogPrompt prompt(&window);
    QStringList cut;
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* view = dialog ? dialog->findChild<QTreeView*>(QStringLiteral("treeView")) : nullptr;
        if (!view) return;
        QAbstractItemView& items = *view;
        QHeaderView& header = *view->header();
        // Listed from a worker thread, then fitted.
        seen = QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) == 3; });
        QTest::qWaitFor([&] { return header.sectionSize(3) >= items.sizeHintForColumn(3); }, 1000);
        int total = 0;
        for (int c = 0; c < header.count(); ++c) {
            const int needed = std::max(items.sizeHintForColumn(c), header.sectionSizeHint(c));
            if (header.sectionSize(c) < needed)
                cut << QStringLiteral("%1: %2 < %3")
                           .arg(header.model()->headerData(c, Qt::Horizontal).toString())
                           .arg(header.sectionSize(c))
                           .arg(needed);
            total += header.sectionSize(c);
        }
        if (total > view->viewport()->width())
            cut << QStringLiteral("columns %1 wider than the list %2")
                       .arg(total)
                       .arg(view->viewport()->width());
        dialog->reject();
    });
    const auto chosen =
        dpm::test::await(prompt.save_file({folder.path(), QStringLiteral("数据(270102100328)"),
                                           QStringLiteral("xlsx"), QStringLiteral("*.xlsx")}));
    EXPECT_FALSE(chosen);
    EXPECT_TRUE(seen) << "the dialog listed the folder";
    EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral("; ")).toStdString();
}
