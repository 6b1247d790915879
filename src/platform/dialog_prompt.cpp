#include "platform/dialog_prompt.h"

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

void DialogPrompt::message(const QString& text, const QString& title) {
    QMessageBox::information(parent_, title_or_app(title), text, QMessageBox::Ok);
}

bool DialogPrompt::ok_cancel(const QString& text, const QString& title) {
    return QMessageBox::question(parent_, title_or_app(title), text,
                                 QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::Ok) == QMessageBox::Ok;
}

bool DialogPrompt::retry_cancel(const QString& text, const QString& title) {
    return QMessageBox::warning(parent_, title_or_app(title), text,
                                QMessageBox::Retry | QMessageBox::Cancel,
                                QMessageBox::Retry) == QMessageBox::Retry;
}

std::optional<QString> DialogPrompt::save_file(const SaveRequest& r) {
    QFileDialog dialog(parent_);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDirectory(r.directory);
    dialog.selectFile(r.file_name);
    dialog.setDefaultSuffix(r.extension);
    dialog.setNameFilter(r.filter);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace dpm::platform
