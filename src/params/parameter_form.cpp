#include "params/parameter_form.h"

#include "platform/number_format.h"

#include <algorithm>

namespace dpm::params {

ParameterForm::ParameterForm(QObject* parent) : QObject(parent) {
    // Until a read or the operator fills them, the controls hold nothing: no
    // list entry chosen, no text, and no entry or number that could pass for
    // the meter's own.
    for (const RowSpec& spec : parameter_map())
        rows_.push_back({spec.checked, std::vector<FieldState>(spec.fields.size())});
}

void ParameterForm::apply_preset(Preset preset) {
    const auto& map = parameter_map();
    for (std::size_t r = 0; r < rows_.size(); ++r)
        rows_[r].selected = preset_selects(preset, map[r]);
    emit changed();
}

void ParameterForm::set_selected(std::size_t row, bool on) {
    if (row >= rows_.size()) return;
    rows_[row].selected = on;
    emit changed();
}

void ParameterForm::choose(std::size_t row, std::size_t field, int index) {
    if (row >= rows_.size() || field >= rows_[row].fields.size()) return;
    const FieldSpec& spec = parameter_map()[row].fields[field];
    FieldState& s = rows_[row].fields[field];
    s.known = true;
    // An index outside the list clears the selection yet leaves the field known, so a write
    // reports the row as lacking a list choice, not as never read or entered. With three entries,
    // 2 is the last index accepted.
    if (index < 0 || index >= spec.entries.size()) {
        s.index = -1;
        s.text.clear();
    } else {
        s.index = index;
        s.text = spec.entries[index];
    }
    emit changed();
}

void ParameterForm::type(std::size_t row, std::size_t field, const QString& text) {
    if (row >= rows_.size() || field >= rows_[row].fields.size()) return;
    FieldState& s = rows_[row].fields[field];
    // Typing into a list leaves it without a selected entry.
    s.index = -1;
    s.known = true;
    s.text = text;
    emit changed();
}

void ParameterForm::set_flag(std::size_t row, std::size_t field, int state) {
    if (row >= rows_.size() || field >= rows_[row].fields.size()) return;
    // Clamping keeps the stored flag within its three states: 5 becomes 2 and -1 becomes 0.
    rows_[row].fields[field].flag = std::clamp(state, 0, 2);
    rows_[row].fields[field].known = true;
    emit changed();
}

// Unlike the edit methods, this one does not check the positions: row and field must exist in the
// map.
std::optional<double> ParameterForm::write_value(std::size_t row, std::size_t field) const {
    const FieldSpec& spec = parameter_map()[row].fields[field];
    const FieldState& s = rows_[row].fields[field];
    switch (spec.kind) {
    case ParamKind::List:
        if (s.index < 0) return std::nullopt;
        return s.index;
    case ParamKind::Flag:
        return s.flag;
    case ParamKind::Decimal:
    case ParamKind::Whole:
        // As single precision; a whole value is rounded (ties to even) by the write.
        return static_cast<float>(platform::leading_number(s.text));
    }
    return std::nullopt;
}

Result<void> ParameterForm::show_value(std::size_t row, std::size_t field, double v, bool read_ok) {
    const RowSpec& spec = parameter_map()[row];
    const FieldSpec& f = spec.fields[field];
    FieldState& s = rows_[row].fields[field];
    // A refusal returns before anything is stored, so the field keeps its former value and its
    // known mark. The message shows the value cut to a whole number.
    const auto refused = [&] {
        return failed(tr("无效的属性值：") + display_text(spec.caption) + QLatin1Char(' ') +
                      QString::number(static_cast<qint64>(v)));
    };
    switch (f.kind) {
    case ParamKind::List:
        // -1 clears the selection; anything else outside the list cannot be shown.
        if (v < -1 || v >= f.entries.size()) return refused();
        s.index = static_cast<int>(v);
        s.text = s.index >= 0 ? f.entries[s.index] : QString();
        break;
    case ParamKind::Flag:
        if (v != 0 && v != 1 && v != 2) return refused();
        s.flag = static_cast<int>(v);
        break;
    case ParamKind::Decimal:
        // A failed read yields the integer 0, shown as such.
        s.text = read_ok ? decimal_text(v) : QStringLiteral("0");
        break;
    case ParamKind::Whole:
        s.text = QString::number(static_cast<qint64>(v));
        break;
    }
    // The 0 shown for a failed read is no value of the meter's.
    s.known = read_ok;
    // No changed() here: the read in ParameterTool updates the status after each finished row, and
    // that emits it once for all fields of the row.
    return {};
}

void ParameterForm::set_identification(const QString& text) {
    identification_ = text;
    emit changed();
}

void ParameterForm::set_status(const QString& text, bool visible) {
    status_ = text;
    status_visible_ = visible;
    emit changed();
}

void ParameterForm::set_busy(bool on) {
    busy_ = on;
    emit changed();
}

} // namespace dpm::params
