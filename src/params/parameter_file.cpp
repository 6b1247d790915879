/*
 * Turns a JSON parameter file into a checked list of values and holds that list against what was
 * read from the meter. plan_file reads the file and hands its bytes to plan, which stops at the
 * first bad row, so a caller gets either the complete list or an error. stored_value and
 * planned_request use the same encoding, so a comparison sees the number that a write would send.
 * differences needs a form already filled from the meter.
 */
#include "params/parameter_file.h"

#include "link/engine.h"
#include "params/parameter_form.h"

#include <QFile>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace dpm::params {

namespace {

// The value as the window sends it: through a single, an integer rounded from it.
std::optional<link::Word4> encode(const FieldSpec& spec, double x) {
    // The value is narrowed to a single before the kind matters, so integers pass through it too:
    // 16777217 becomes 16777216 here. plan refuses such a Whole value for that reason.
    return link::encode_write(spec.kind == ParamKind::Decimal ? link::WriteKind::Single
                                                              : link::WriteKind::Integer,
                              static_cast<float>(x));
}

} // namespace

Result<std::vector<Planned>> plan(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return failed(QStringLiteral("not JSON: ") + error.errorString());
    // Takes either an object with a "rows" array or a bare array. A missing "rows", or one of
    // another type, gives an empty array and ends in the error below.
    const QJsonArray rows =
        doc.isObject() ? doc.object().value(QStringLiteral("rows")).toArray() : doc.array();
    // A file with nothing to write is no parameter file: "成功!" for it would be a lie.
    if (rows.isEmpty()) return failed(QStringLiteral("no parameter rows in the file"));
    const auto& map = parameter_map();
    std::vector<Planned> planned;
    for (const QJsonValue& rv : rows) {
        const QJsonObject o = rv.toObject();
        // A missing or non-integer "row" is looked up as -1.
        const int number = o.value(QStringLiteral("row")).toInt(-1);
        const auto it =
            std::find_if(map.begin(), map.end(), [&](const RowSpec& s) { return s.row == number; });
        if (it == map.end()) return failed(QStringLiteral("no row %1 in the map").arg(number));
        const QString name =
            QStringLiteral("row %1 (%2)").arg(number).arg(display_text(it->caption));
        // From here on a row is known by its position in the map, not by the number in the file;
        // the functions below index parameter_map() with it directly.
        const auto index = static_cast<std::size_t>(it - map.begin());
        if (std::any_of(planned.begin(), planned.end(),
                        [&](const Planned& p) { return p.row == index; }))
            return failed(name + QStringLiteral(": given twice"));
        const QJsonArray fields = o.value(QStringLiteral("fields")).toArray();
        // Fields are matched by position alone, so a count that differs would leave it unclear
        // which register a value belongs to.
        if (fields.size() != static_cast<qsizetype>(it->fields.size()))
            return failed(name + QStringLiteral(": expected %1 fields").arg(it->fields.size()));
        Planned p{index, {}};
        for (std::size_t f = 0; f < it->fields.size(); ++f) {
            const FieldSpec& spec = it->fields[f];
            const QJsonValue v =
                fields[static_cast<qsizetype>(f)].toObject().value(QStringLiteral("value"));
            // A missing value and a number in quotes both fail isDouble(), so neither slips
            // through as 0.
            if (!v.isDouble() || !std::isfinite(v.toDouble()))
                return failed(name + QStringLiteral(": register %1 needs a number").arg(spec.reg));
            const double x = v.toDouble();
            const bool whole_number = x == std::floor(x);
            // A List value is an index: with three entries 0, 1 and 2 pass, 3 and 1.5 do not. The
            // Decimal limit lies just under the largest single (about 3.4028e38), so the cast in
            // encode stays finite.
            const bool ok =
                spec.kind == ParamKind::List    ? whole_number && x >= 0 && x < spec.entries.size()
                : spec.kind == ParamKind::Flag  ? x == 0 || x == 1 || x == 2
                : spec.kind == ParamKind::Whole ? whole_number && encode(spec, x).has_value()
                                                : std::abs(x) <= 3.4e38;
            if (!ok)
                return failed(
                    name + QStringLiteral(": %1 is no value of register %2").arg(x).arg(spec.reg));
            // A whole number travels through a single: one it cannot carry
            // exactly would reach the meter as another number.
            if (spec.kind == ParamKind::Whole && static_cast<double>(static_cast<float>(x)) != x)
                return failed(name +
                              QStringLiteral(": %1 cannot be sent exactly (it would be %2)")
                                  .arg(x, 0, 'f', 0)
                                  .arg(static_cast<double>(static_cast<float>(x)), 0, 'f', 0));
            p.values.push_back(x);
        }
        planned.push_back(p);
    }
    // The window's order, whatever the file's.
    std::sort(planned.begin(), planned.end(),
              [](const Planned& a, const Planned& b) { return a.row < b.row; });
    return planned;
}

Result<std::vector<Planned>> plan_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failed(QStringLiteral("cannot read ") + path + QStringLiteral(": ") +
                      file.errorString());
    constexpr qint64 kMaxFile = 4 * 1024 * 1024; // a full "params read --json" is about 10 KiB
    if (file.size() > kMaxFile)
        return failed(
            path + QStringLiteral(": too large for a parameter file (%1 bytes)").arg(file.size()));
    // The read has its own limit, so a file that grows after the size check still brings in no
    // more than 4 MiB.
    auto planned = plan(file.read(kMaxFile));
    if (!planned) return failed(path + QStringLiteral(": ") + planned.error());
    return planned;
}

// Encodes the value and decodes it again, which gives it the rounding of the transfer: a Decimal
// 0.1 comes back as about 0.1000000015. A value without an encoding gives NaN.
double stored_value(const Planned& p, std::size_t field) {
    const FieldSpec& spec = parameter_map()[p.row].fields[field];
    const auto word = encode(spec, p.values[field]);
    if (!word) return std::nan("");
    const link::Bytes bytes(word->begin(), word->end());
    return spec.kind == ParamKind::Decimal ? double(*link::get_single(bytes, 0, 0))
                                           : double(*link::get_long(bytes, 0, 0));
}

// Gives nothing when the value has no encoding. The address is cut to one byte, so the caller
// keeps it within 0 to 255.
std::optional<link::Bytes> planned_request(const Planned& p, std::size_t field, int address) {
    const FieldSpec& spec = parameter_map()[p.row].fields[field];
    const auto word = encode(spec, p.values[field]);
    if (!word) return std::nullopt;
    return link::write_request(static_cast<std::uint8_t>(address), spec.reg, *word);
}

QString shown_text(const FieldSpec& spec, double raw) {
    switch (spec.kind) {
    case ParamKind::List: {
        const int i = static_cast<int>(raw);
        // An index outside the entries gives an empty text, so a List field that read_value
        // reports as -1 shows as a blank cell.
        return i >= 0 && i < spec.entries.size() ? spec.entries[i] : QString();
    }
    case ParamKind::Decimal:
        return decimal_text(raw);
    default:
        return QString::number(static_cast<qint64>(raw));
    }
}

double read_value(const ParameterForm& form, std::size_t row, std::size_t field) {
    // A field without a value in the form counts as -1, which no List or Flag value accepted by
    // plan can equal.
    return form.write_value(row, field).value_or(-1);
}

std::vector<Difference> differences(const ParameterForm& form,
                                    const std::vector<Planned>& planned) {
    const auto& map = parameter_map();
    std::vector<Difference> found;
    // Only rows named in the file are compared, in the order of the plan; other rows of the meter
    // go unmentioned.
    for (const Planned& p : planned)
        for (std::size_t f = 0; f < p.values.size(); ++f) {
            const FieldSpec& spec = map[p.row].fields[f];
            const double in_file = stored_value(p, f);
            const double in_meter = read_value(form, p.row, f);
            // The comparison is exact, without a tolerance, which is why the file's side goes
            // through stored_value first.
            if (in_file != in_meter)
                found.push_back({p.row, f, shown_text(spec, in_file), shown_text(spec, in_meter)});
        }
    return found;
}

} // namespace dpm::params
