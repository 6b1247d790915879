#include "platform/dialog_prompt.h"

#include "platform/file_dialog_columns.h"
#include "platform/folders.h"
#include "platform/pending.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

#include <memory>

namespace dpm::platform {

namespace {
QString title_or_app(const QString& title) {
    return title.isEmpty() ? message_title() : title;
}

// A message box is as wide as its text, and the window manager cuts a longer
// title ("DIGIT…ETER"): the box is made wide enough for the whole title.
void fit_title(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) return;
    QFont title_font = box.font();
    title_font.setBold(true); // title bars mostly draw bold
    const int width = QFontMetrics(title_font).horizontalAdvance(box.windowTitle()) + 160;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                  grid->rowCount(), 0, 1, grid->columnCount());
}
} // namespace

QString message_title() {
    return QStringLiteral("DIGITAL POWER METER");
}

// Over the window the operator works in: a modal window opened from this
// prompt's window, or that window itself. A modal window of another window
// (the main window's export progress under the diagnostics window's prompt)
// is not ours to stack on: it may go away with the question on it.
QWidget* DialogPrompt::owner() const {
    QWidget* modal = QApplication::activeModalWidget();
    if (!parent_) return modal;
    for (QWidget* w = modal; w; w = w->parentWidget())
        if (w == parent_) return modal;
    return parent_;
}

QCoro::Task<> DialogPrompt::show(QDialog* dialog, std::function<void(int)> done) {
    // A dialog destroyed unanswered (the window under it went away) counts as cancelled.
    auto ended = std::make_shared<Pending<bool>>();
    QObject::connect(dialog, &QDialog::finished, dialog, [ended, done](int result) {
        done(result);
        ended->set(true);
    });
    QObject::connect(dialog, &QObject::destroyed, [ended] { ended->set(true); });
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (open_++ == 0 && presence_) presence_(true);
    dialog->open();
    co_await *ended;
    if (--open_ == 0 && presence_) presence_(false);
}

QCoro::Task<int> DialogPrompt::ask(int icon, QString text, QString title, int buttons,
                                   int default_button) {
    auto* box = new QMessageBox(static_cast<QMessageBox::Icon>(icon), title_or_app(title), text,
                                static_cast<QMessageBox::StandardButtons>(buttons), owner());
    box->setDefaultButton(static_cast<QMessageBox::StandardButton>(default_button));
    fit_title(*box);
    int answer = QMessageBox::Cancel;
    co_await show(box, [box, &answer](int) { answer = box->standardButton(box->clickedButton()); });
    co_return answer;
}

QCoro::Task<> DialogPrompt::message(QString text, QString title) {
    co_await ask(QMessageBox::Information, text, title, QMessageBox::Ok, QMessageBox::Ok);
}

QCoro::Task<bool> DialogPrompt::ok_cancel(QString text, QString title) {
    co_return co_await ask(QMessageBox::Question, text, title,
                           QMessageBox::Ok | QMessageBox::Cancel,
                           QMessageBox::Ok) == QMessageBox::Ok;
}

QCoro::Task<bool> DialogPrompt::retry_cancel(QString text, QString title) {
    co_return co_await ask(QMessageBox::Warning, text, title,
                           QMessageBox::Retry | QMessageBox::Cancel,
                           QMessageBox::Retry) == QMessageBox::Retry;
}

QCoro::Task<std::optional<QString>> DialogPrompt::chosen_file(QFileDialog* dialog) {
    std::optional<QString> chosen;
    co_await show(dialog, [dialog, &chosen](int result) {
        if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
            chosen = dialog->selectedFiles().constFirst();
    });
    co_return chosen;
}

QCoro::Task<std::optional<QString>> DialogPrompt::save_file(SaveRequest r) {
    auto* dialog = new QFileDialog(owner());
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // A folder that does not exist (a Documents folder never made) would
    // start the dialog in the working directory.
    dialog->setDirectory(existing_folder(r.directory));
    dialog->selectFile(r.file_name);
    dialog->setDefaultSuffix(r.extension);
    dialog->setNameFilter(r.filter);
    show_columns_whole(*dialog);
    co_return co_await chosen_file(dialog);
}

QCoro::Task<std::optional<QString>> DialogPrompt::open_file(OpenRequest r) {
    auto* dialog = new QFileDialog(owner());
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setDirectory(existing_folder(r.directory));
    dialog->setNameFilter(r.filter);
    show_columns_whole(*dialog);
    co_return co_await chosen_file(dialog);
}

} // namespace dpm::platform
