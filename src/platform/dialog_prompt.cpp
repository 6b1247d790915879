#include "platform/dialog_prompt.h"

#include "platform/folders.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

namespace dpm::platform {

namespace {
QString title_or_app(const QString& title) {
    return title.isEmpty() ? QApplication::applicationDisplayName() : title;
}
} // namespace

// Over the window the operator works in: a modal window opened from the
// main window, or the main window itself.
QWidget* DialogPrompt::owner() const {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    return parent_;
}

// Tells the hook that a prompt is open for as long as it lives.
class DialogPrompt::Presence {
public:
    explicit Presence(DialogPrompt& p) : p_(p) {
        if (p_.depth_++ == 0 && p_.presence_) p_.presence_(true);
    }
    ~Presence() {
        if (--p_.depth_ == 0 && p_.presence_) p_.presence_(false);
    }
    Presence(const Presence&) = delete;
    Presence& operator=(const Presence&) = delete;

private:
    DialogPrompt& p_;
};

void DialogPrompt::message(const QString& text, const QString& title) {
    const Presence present(*this);
    QMessageBox::information(owner(), title_or_app(title), text, QMessageBox::Ok);
}

bool DialogPrompt::ok_cancel(const QString& text, const QString& title) {
    const Presence present(*this);
    return QMessageBox::question(owner(), title_or_app(title), text,
                                 QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::Ok) == QMessageBox::Ok;
}

bool DialogPrompt::retry_cancel(const QString& text, const QString& title) {
    const Presence present(*this);
    return QMessageBox::warning(owner(), title_or_app(title), text,
                                QMessageBox::Retry | QMessageBox::Cancel,
                                QMessageBox::Retry) == QMessageBox::Retry;
}

std::optional<QString> DialogPrompt::save_file(const SaveRequest& r) {
    const Presence present(*this);
    QFileDialog dialog(owner());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A folder that does not exist (a Documents folder never made) would
    // start the dialog in the working directory.
    dialog.setDirectory(existing_folder(r.directory));
    dialog.selectFile(r.file_name);
    dialog.setDefaultSuffix(r.extension);
    dialog.setNameFilter(r.filter);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace dpm::platform
