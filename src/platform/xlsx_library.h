#pragma once
// libxlsxwriter, loaded when the first workbook is written rather than when
// the program starts: it brings a compression and a cryptography library
// along, and most runs of dpm-cli (a read, a poll) never write a workbook.
// The functions keep their own names and types; only the loading is ours.

#include <QString>

#include <xlsxwriter.h>

namespace dpm::platform {

#define DPM_XLSX_FUNCTIONS(X)                                                                      \
    X(workbook_new_opt)                                                                            \
    X(workbook_add_worksheet)                                                                      \
    X(workbook_add_format)                                                                         \
    X(workbook_validate_sheet_name)                                                                \
    X(workbook_close)                                                                              \
    X(worksheet_merge_range)                                                                       \
    X(worksheet_set_column)                                                                        \
    X(worksheet_write_number)                                                                      \
    X(worksheet_write_string)                                                                      \
    X(format_set_num_format)                                                                       \
    X(lxw_strerror)

struct XlsxLibrary {
#define DPM_XLSX_POINTER(name) decltype(&::name) name = nullptr;
    DPM_XLSX_FUNCTIONS(DPM_XLSX_POINTER)
#undef DPM_XLSX_POINTER
};

// The library's functions, loaded on the first call; nullptr with the
// reason in `why` when it cannot be loaded.
const XlsxLibrary* xlsx_library(QString* why = nullptr);

} // namespace dpm::platform
