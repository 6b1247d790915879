#include "platform/file_dialog_columns.h"

#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

namespace dpm::platform {

namespace {
enum Column { kName = 0, kSize = 1, kType = 2, kDate = 3 };

class ColumnFitter : public QObject {
public:
    ColumnFitter(QFileDialog& dialog, QTreeView& view)
        : QObject(&dialog), dialog_(dialog), view_(view) {
        QHeaderView* header = view_.header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(kName, QHeaderView::Stretch);
        for (const int c : {kSize, kType, kDate})
            header->setSectionResizeMode(c, QHeaderView::Interactive);
        // A folder's entries arrive from a worker thread after it is entered.
        if (auto* model = qobject_cast<QFileSystemModel*>(view_.model()))
            connect(model, &QFileSystemModel::directoryLoaded, this, &ColumnFitter::fit_later);
        dialog_.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &dialog_ && event->type() == QEvent::Show) fit_later();
        return QObject::eventFilter(watched, event);
    }

private:
    // After the model has laid out the rows the signal announced.
    void fit_later() { QTimer::singleShot(0, this, &ColumnFitter::fit); }

    // QTreeView's own measure of a column's entries (public only on its base).
    int content_width(int column) const {
        return static_cast<const QAbstractItemView&>(view_).sizeHintForColumn(column);
    }

    void fit() {
        QHeaderView* header = view_.header();
        int columns = 0;
        for (const int c : {kSize, kType, kDate}) {
            const int width = std::max(content_width(c), header->sectionSizeHint(c));
            header->resizeSection(c, width);
            columns += width;
        }
        if (!dialog_.isVisible()) return;
        // The name beside them, as its longest entry in view needs.
        const int name = std::max(content_width(kName), header->sectionSizeHint(kName));
        const int wanted =
            name + columns + view_.verticalScrollBar()->sizeHint().width() + 2 * view_.frameWidth();
        const int missing = wanted - view_.width();
        if (missing <= 0) return;
        const QScreen* screen = dialog_.screen();
        const int room = screen ? screen->availableGeometry().width() : dialog_.width() + missing;
        const int grown = std::min(dialog_.width() + missing, room) - dialog_.width();
        // Grown on both sides, so it stays over the window it belongs to.
        dialog_.setGeometry(dialog_.geometry().adjusted(-grown / 2, 0, grown - grown / 2, 0));
    }

    QFileDialog& dialog_;
    QTreeView& view_;
};
} // namespace

void show_columns_whole(QFileDialog& dialog) {
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view || view->header()->count() <= kDate) return;
    new ColumnFitter(dialog, *view); // a child of the dialog, gone with it
}

} // namespace dpm::platform
