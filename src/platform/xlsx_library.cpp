/*
 * Resolves the spreadsheet functions by name at run time, and does so once: a function-local
 * static loads them on the first call, and later calls return the same table or the same failure.
 */
#include "platform/xlsx_library.h"

#include <QLibrary>

namespace dpm::platform {

const XlsxLibrary* xlsx_library(QString* why) {
    struct Loaded {
        XlsxLibrary functions;
        QString failure;
        Loaded() {
            // The library stays loaded for the rest of the run.
            QLibrary library(QStringLiteral(DPM_XLSXWRITER_LIBRARY));
            library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
            if (!library.load()) {
                failure = library.errorString();
                return;
            }
#define DPM_XLSX_RESOLVE(name)                                                                     \
    functions.name = reinterpret_cast<decltype(functions.name)>(library.resolve(#name));           \
    if (!functions.name) failure = library.errorString();
            // One missing symbol sets `failure` and withholds the whole table, so callers need not
            // test single pointers.
            DPM_XLSX_FUNCTIONS(DPM_XLSX_RESOLVE)
#undef DPM_XLSX_RESOLVE
        }
    };
    static const Loaded loaded;
    if (!loaded.failure.isEmpty()) {
        if (why) *why = loaded.failure;
        return nullptr;
    }
    return &loaded.functions;
}

} // namespace dpm::platform
