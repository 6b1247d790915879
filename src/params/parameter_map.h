#pragma once
// The parameter window's map: every row with its caption, registers, value
// kind, list entries, selection at opening and preset. The controls are built
// from it, and the read, the write and the presets walk it; nothing of it
// is repeated per row.

#include <QString>
#include <QStringList>

#include <vector>

namespace dpm::params {

// How a value travels and how the window shows it.
enum class ParamKind {
    List,    // 32-bit integer: the 0-based position in the list
    Decimal, // IEEE single, shown "#########0.0#"
    Whole,   // 32-bit integer, shown in decimal digits
    Flag,    // 32-bit integer: 0 unchecked, 1 checked, 2 greyed
};

struct FieldSpec {
    int reg;
    ParamKind kind;
    QStringList entries; // list entries by position
};

struct RowSpec {
    int row; // the window's row number: 0..2 alarm rows, 12..59 parameter rows
    QString caption;
    std::vector<FieldSpec> fields; // alarm rows: enable, upper limit, lower limit
    bool checked;                  // selected at opening
    bool alarm() const { return row < 3; }
};

// In the order the actions walk: alarm rows 0, 1, 2, then 12..25, 31, 32,
// 38, 39, 49, 50, 53..59.
const std::vector<RowSpec>& parameter_map();

// The selection presets Option1(0..2): "常规", "全不选", "全选".
enum class Preset { General, None, All };
bool preset_selects(Preset preset, const RowSpec& row);

// "#########0.0#": 100 -> 100.0, 2.25 -> 2.25.
QString decimal_text(double value);

// A caption or list entry of the map in the interface language. The map
// keeps the Chinese texts: they are what dpm-cli prints and reads in
// parameter files. Any other text comes back as it is.
QString display_text(const QString& text);

} // namespace dpm::params
