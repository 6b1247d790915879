#pragma once
// A parameter file (the JSON that "dpm-cli params read --json" prints, or a
// subset of its rows), checked against the parameter map before anything is
// sent; the write request of each field; and where a meter's values differ
// from the file's.

#include "link/frame.h"
#include "params/parameter_map.h"
#include "platform/result.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace dpm::params {

class ParameterForm;

struct Planned {
    std::size_t row;            // index into the parameter map
    std::vector<double> values; // one per field of the row
};

// The rows a file names in the window's order; empty with the reason when refused.
Result<std::vector<Planned>> plan(const QByteArray& json);
// The file at `path` read and planned; the reason names the file.
Result<std::vector<Planned>> plan_file(const QString& path);
// The value the meter holds after the write of one field: a decimal as the
// single the write sends (seven significant digits), a whole number rounded.
double stored_value(const Planned& p, std::size_t field);
// The write request of one field; empty when its value cannot be sent.
std::optional<link::Bytes> planned_request(const Planned& p, std::size_t field, int address);

// What a field's control shows for a raw value.
QString shown_text(const FieldSpec& spec, double raw);
// The raw value a form holds for a field after a read (-1 when it holds none).
double read_value(const ParameterForm& form, std::size_t row, std::size_t field);

// A field whose value in the file differs from the meter's.
struct Difference {
    std::size_t row; // index into the parameter map
    std::size_t field;
    QString file, meter; // as the field's control shows them
};
// The fields of the planned rows where the value the meter would keep after
// writing the file's differs from what `form` read from the meter.
std::vector<Difference> differences(const ParameterForm& form, const std::vector<Planned>& planned);

} // namespace dpm::params
