/*
 * Fills a workbook from a grid description built into the program; both public loaders go through
 * load(), which registers the resource first and puts the resource path before an error.
 */
#include "measure/design_grids.h"

#include "platform/workbook.h"

#include <QString>

// The design-time grids live in a resource of a static library.
static void init_design_resources() {
    // Must stay outside any namespace, because the macro declares a function of global scope.
    Q_INIT_RESOURCE(design);
}

namespace dpm::measure {

namespace {
Result<void> load(platform::Workbook& book, const QString& resource) {
    init_design_resources();
    if (const auto loaded = book.load(resource); !loaded)
        return failed(resource + QStringLiteral(": ") + loaded.error());
    return {};
}
} // namespace

Result<void> load_value_grid(platform::Workbook& book) {
    return load(book, QStringLiteral(":/design/value_grid.json"));
}
Result<void> load_history_grid(platform::Workbook& book) {
    return load(book, QStringLiteral(":/design/history_grid.json"));
}

} // namespace dpm::measure
