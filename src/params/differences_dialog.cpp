/*
 * Shows the outcome of a comparison as a summary line with an OK button, plus a four-column table
 * when at least one field differs. field_caption supplies the text of the parameter column. In
 * both functions a row is an index into parameter_map(), while the number shown to the operator is
 * the row member found at that index. The dialog is opened without waiting for it, so the caller
 * gets it back while it is still on screen.
 */
#include "params/differences_dialog.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace dpm::params {

QString field_caption(std::size_t row, std::size_t field) {
    const RowSpec& spec = parameter_map()[row];
    if (!spec.alarm()) return display_text(spec.caption);
    // The macro only marks the texts for the translation tools; the lookup happens in translate()
    // below on each call, so this static table holds no language.
    static const char* const kAlarmFields[] = {QT_TRANSLATE_NOOP("dpm::params", "使能"),
                                               QT_TRANSLATE_NOOP("dpm::params", "上限值"),
                                               QT_TRANSLATE_NOOP("dpm::params", "下限值")};
    // The field index wraps at three, so it cannot run past the array: fields 1 and 4 both get the
    // second name.
    return display_text(spec.caption) + QLatin1Char(' ') +
           QCoreApplication::translate("dpm::params", kAlarmFields[field % 3]);
}

QDialog* show_differences(QWidget* parent, const QString& file,
                          const std::vector<Difference>& differences) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("file_differences"));
    // Closing deletes the dialog, so the returned pointer is dead from then on; a caller that
    // keeps it needs a QPointer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(QCoreApplication::translate("dpm::params", "与文件比较"));
    auto* layout = new QVBoxLayout(dialog);
    const QString name = QFileInfo(file).fileName();
    // The file name is joined on after arg() has run, so a name that contains "%1" is left as it
    // is.
    auto* summary =
        new QLabel(differences.empty()
                       ? QCoreApplication::translate("dpm::params", "仪表参数与文件相同：") + name
                       : QCoreApplication::translate("dpm::params", "%1 项与文件不同：")
                                 .arg(differences.size()) +
                             name,
                   dialog);
    summary->setObjectName(QStringLiteral("summary"));
    // The label shows the bare file name; the full path tells files of the same name apart.
    summary->setToolTip(file);
    layout->addWidget(summary);
    if (!differences.empty()) {
        auto* table = new QTableWidget(static_cast<int>(differences.size()), 4, dialog);
        table->setObjectName(QStringLiteral("differences"));
        table->setHorizontalHeaderLabels({QCoreApplication::translate("dpm::params", "行"),
                                          QCoreApplication::translate("dpm::params", "参数"),
                                          QCoreApplication::translate("dpm::params", "文件"),
                                          QCoreApplication::translate("dpm::params", "仪表")});
        table->verticalHeader()->hide();
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        const auto& map = parameter_map();
        for (int i = 0; i < static_cast<int>(differences.size()); ++i) {
            const Difference& d = differences[static_cast<std::size_t>(i)];
            const QStringList cells{QString::number(map[d.row].row), field_caption(d.row, d.field),
                                    display_text(d.file), display_text(d.meter)};
            // The table takes ownership of each item.
            for (int c = 0; c < cells.size(); ++c)
                table->setItem(i, c, new QTableWidgetItem(cells[c]));
        }
        table->resizeColumnsToContents();
        table->horizontalHeader()->setStretchLastSection(true);
        table->setMinimumWidth(460);
        layout->addWidget(table);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    layout->addWidget(buttons);
    // open() returns at once, unlike exec(), so control goes back to the event loop with the
    // dialog still showing.
    dialog->open();
    return dialog;
}

} // namespace dpm::params
