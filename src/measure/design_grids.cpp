#include "measure/design_grids.h"

#include "platform/workbook.h"

#include <QString>

// The design-time grids live in a resource of a static library.
static void init_design_resources() {
    Q_INIT_RESOURCE(design);
}

namespace dpm::measure {

namespace {
bool load(platform::Workbook& book, const QString& resource, QString* error) {
    init_design_resources();
    QString why;
    if (book.load(resource, &why)) return true;
    if (error) *error = resource + QStringLiteral(": ") + why;
    return false;
}
} // namespace

bool load_value_grid(platform::Workbook& book, QString* error) {
    return load(book, QStringLiteral(":/design/value_grid.json"), error);
}
bool load_history_grid(platform::Workbook& book, QString* error) {
    return load(book, QStringLiteral(":/design/history_grid.json"), error);
}

} // namespace dpm::measure
