#pragma once
// A poll's history rows as dpm-cli prints them: CSV with the history grid's
// header, or one JSON object a poll. A bus poll's rows name their line and
// meter first.

#include "cli_options.h"
#include "link/link_settings.h"

#include <QString>

#include <optional>

class QTextStream;

namespace dpm::platform {
class Workbook;
}

namespace dpm::cli {

struct MeterTag {
    QString line;
    link::DeviceAddress address;
};

void print_csv_header(const platform::Workbook& history, bool tagged, QTextStream& out);
void print_poll(const platform::Workbook& history, int row, Output output,
                const std::optional<MeterTag>& tag, QTextStream& out);

} // namespace dpm::cli
