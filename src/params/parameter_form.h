#pragma once
// What the parameter window's controls hold: per row of the parameter map
// its selection box and the state of each value control (list position,
// text, enable state), the presets, the identification area and the status
// line. The window shows it and edits it; a read fills it and a write sends
// from it. Shared by the window and the action running on it, so an action
// that outlives its window still has its rows.

#include "params/parameter_map.h"
#include "platform/result.h"

#include <QObject>

#include <optional>
#include <vector>

namespace dpm::params {

// What one value control holds.
struct FieldState {
    int index = -1; // list: selected position, -1 none
    QString text;   // list: the shown text; decimal and whole: the field's text
    int flag = 0;   // flag: 0, 1 or 2 (greyed)
    // Read from the meter in this window or entered by the operator: only
    // such a value is ever written.
    bool known = false;
};

struct RowState {
    bool selected = false;
    std::vector<FieldState> fields;
};

class ParameterForm : public QObject {
    Q_OBJECT
public:
    explicit ParameterForm(QObject* parent = nullptr);

    // Edits from the window (or a file): by position in parameter_map().
    const std::vector<RowState>& rows() const { return rows_; }
    void set_selected(std::size_t row, bool on);
    void choose(std::size_t row, std::size_t field, int index);         // a list entry
    void type(std::size_t row, std::size_t field, const QString& text); // typed text
    void set_flag(std::size_t row, std::size_t field, int state);
    void apply_preset(Preset preset);

    // The value a write sends for a field; empty for a list without a
    // selection. Whether it may be sent at all is `known`.
    std::optional<double> write_value(std::size_t row, std::size_t field) const;
    // Puts a read value into a control; the reason when the control cannot take it.
    Result<void> show_value(std::size_t row, std::size_t field, double value, bool read_ok);

    QString identification() const { return identification_; }
    void set_identification(const QString& text);
    QString status() const { return status_; }
    bool status_visible() const { return status_visible_; }
    void set_status(const QString& text, bool visible);
    // An action runs on the form.
    bool busy() const { return busy_; }
    void set_busy(bool on);

signals:
    void changed();

private:
    std::vector<RowState> rows_;
    QString identification_;
    QString status_;
    bool status_visible_ = false;
    bool busy_ = false;
};

} // namespace dpm::params
