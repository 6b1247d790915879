#include "measure/design_grids.h"

#include "platform/workbook.h"

#include <QFile>

// The design-time grids live in a resource of a static library.
static void init_design_resources() { Q_INIT_RESOURCE(design); }

namespace dpm::measure {

namespace {
void load(platform::Workbook& book, const QString& resource) {
    init_design_resources();
    QFile f(resource);
    if (f.open(QIODevice::ReadOnly)) book.load_json(f.readAll());
}
} // namespace

void load_value_grid(platform::Workbook& book) { load(book, QStringLiteral(":/design/value_grid.json")); }
void load_history_grid(platform::Workbook& book) { load(book, QStringLiteral(":/design/history_grid.json")); }

} // namespace dpm::measure
