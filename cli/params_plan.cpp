/*
 * Turns a JSON parameter file into planned writes, and a planned field into a request frame.
 * plan() checks the rows against parameter_map() and stops at the first that does not fit, so the
 * caller gets a full plan or an error naming the trouble. Its check of whole numbers and
 * planned_request() share encode(), so what passed the check can also be framed.
 */
#include "params_plan.h"

#include "link/engine.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace dpm::cli {

using params::FieldSpec;
using params::parameter_map;
using params::ParamKind;

namespace {

// The value as the window sends it: through a single, an integer rounded from it.
std::optional<link::Word4> encode(const FieldSpec& spec, double x) {
    // The float comes first for integers too: 16777217 becomes 16777216 before it is encoded.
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
    // Takes an object with "rows" or the bare array. If "rows" is absent or no array, toArray()
    // gives an empty one and the plan is empty, not an error.
    const QJsonArray rows =
        doc.isObject() ? doc.object().value(QStringLiteral("rows")).toArray() : doc.array();
    const auto& map = parameter_map();
    std::vector<Planned> planned;
    for (const QJsonValue& rv : rows) {
        const QJsonObject o = rv.toObject();
        // A row number that is absent or no integer becomes -1 and is looked up like the others.
        const int number = o.value(QStringLiteral("row")).toInt(-1);
        const auto it = std::find_if(map.begin(), map.end(),
                                     [&](const params::RowSpec& s) { return s.row == number; });
        if (it == map.end()) return failed(QStringLiteral("no row %1 in the map").arg(number));
        const QString name = QStringLiteral("row %1 (%2)").arg(number).arg(it->caption);
        const QJsonArray fields = o.value(QStringLiteral("fields")).toArray();
        // A row is given whole: its values are matched to the map's fields by position, and a
        // register named in the file is not looked at.
        if (fields.size() != static_cast<qsizetype>(it->fields.size()))
            return failed(name + QStringLiteral(": expected %1 fields").arg(it->fields.size()));
        Planned p{static_cast<std::size_t>(it - map.begin()), {}};
        for (std::size_t f = 0; f < it->fields.size(); ++f) {
            const FieldSpec& spec = it->fields[f];
            const QJsonValue v =
                fields[static_cast<qsizetype>(f)].toObject().value(QStringLiteral("value"));
            // A number in quotes is refused as well, since isDouble() holds only for JSON numbers.
            if (!v.isDouble() || !std::isfinite(v.toDouble()))
                return failed(name + QStringLiteral(": register %1 needs a number").arg(spec.reg));
            const double x = v.toDouble();
            const bool whole_number = x == std::floor(x);
            // A list value is an index: with 4 entries 0 to 3 pass, while 4 and 1.5 do not. The
            // bound for decimals lies just below the largest single.
            const bool ok =
                spec.kind == ParamKind::List    ? whole_number && x >= 0 && x < spec.entries.size()
                : spec.kind == ParamKind::Flag  ? x == 0 || x == 1 || x == 2
                : spec.kind == ParamKind::Whole ? whole_number && encode(spec, x).has_value()
                                                : std::abs(x) <= 3.4e38;
            if (!ok)
                return failed(
                    name + QStringLiteral(": %1 is no value of register %2").arg(x).arg(spec.reg));
            p.values.push_back(x);
        }
        planned.push_back(p);
    }
    // The window's order, whatever the file's.
    std::sort(planned.begin(), planned.end(),
              [](const Planned& a, const Planned& b) { return a.row < b.row; });
    return planned;
}

// Indexes the map and the values unchecked, so p has to come from a plan against this map and
// field has to be below the row's field count.
std::optional<link::Bytes> planned_request(const Planned& p, std::size_t field, int address) {
    const FieldSpec& spec = parameter_map()[p.row].fields[field];
    const auto word = encode(spec, p.values[field]);
    if (!word) return std::nullopt;
    return link::write_request(static_cast<std::uint8_t>(address), spec.reg, *word);
}

} // namespace dpm::cli
