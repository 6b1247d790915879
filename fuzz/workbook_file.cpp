// Our workbook format (settings, the records template, design grids) from any
// bytes: refused with a reason or loaded within its bounds, and what loads
// saves to a file that loads to the same workbook again.

#include "fuzz_support.h"
#include "harmonics/harmonic_layout.h"
#include "platform/workbook.h"

using namespace dpm;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::start_qt(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    platform::Workbook book;
    if (const auto loaded = book.load_json(bytes); !loaded) {
        fuzz::require(!loaded.error().isEmpty(), "a refused file says why");
        return 0;
    }
    for (int sheet = 0; sheet < book.sheet_count(); ++sheet) {
        fuzz::require(book.row_count(sheet) <= platform::Workbook::kMaxRows &&
                          book.column_count(sheet) <= platform::Workbook::kMaxColumns,
                      "a loaded sheet stays within the bounds");
        book.for_each_cell(sheet, [](int, int, const QString&) {});
        harmonics::read_curves(book, sheet);
    }
    const QByteArray saved = book.to_json();
    platform::Workbook again;
    fuzz::require(again.load_json(saved).ok(), "what we save loads again");
    fuzz::require(again.to_json() == saved, "a saved workbook loads to the same workbook");
    return 0;
}
