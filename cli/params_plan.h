#pragma once
// The rows of a "params write" file (the JSON that "params read --json"
// prints, or a subset of its rows), checked against the parameter map before
// anything is sent, and the write request of each field.

#include "link/frame.h"
#include "params/parameter_map.h"
#include "platform/result.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace dpm::cli {

struct Planned {
    std::size_t row;            // index into the parameter map
    std::vector<double> values; // one per field of the row
};

// The rows a file names in the window's order; empty with the reason when refused.
Result<std::vector<Planned>> plan(const QByteArray& json);
// The value the meter holds after the write of one field: a decimal as the
// single the write sends (seven significant digits), a whole number rounded.
double stored_value(const Planned& p, std::size_t field);
// The write request of one field; empty when its value cannot be sent.
std::optional<link::Bytes> planned_request(const Planned& p, std::size_t field, int address);

} // namespace dpm::cli
