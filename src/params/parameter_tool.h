#pragma once
// The behaviour of the parameter window frm_qt: the state of every control
// of the map (selection, list position, text, enable state), the presets,
// the read "召测" (page select, identification, every row) and the write
// "设置" (the ticked rows), with the failure counter and its question, the
// status line and the summaries. The window shows this state and forwards
// edits; dpm-cli params drives the same class.

#include "link/engine.h"
#include "params/parameter_map.h"

#include <QObject>

namespace dpm::platform {
class Prompt;
}

namespace dpm::params {

// What one value control holds.
struct FieldState {
    int index = -1; // list: selected position, -1 none
    QString text;   // list: the shown text; decimal and whole: the field's text
    int flag = 0;   // flag: 0, 1 or 2 (greyed)
};

struct RowState {
    bool selected = false;
    std::vector<FieldState> fields;
};

class ParameterTool : public QObject {
    Q_OBJECT
public:
    ParameterTool(link::SharedLink& link, platform::Prompt& prompt, QObject* parent = nullptr);
    static link::EngineOptions engine_options();

    // CurtButton1(0) "召测" and CurtButton1(1) "设置"; false when refused
    // (an action or another transaction runs) or the port cannot be used.
    bool read();
    bool write();
    void apply_preset(Preset preset);

    // Edits from the window (or a file): by position in parameter_map().
    const std::vector<RowState>& rows() const { return rows_; }
    void set_selected(std::size_t row, bool on);
    void choose(std::size_t row, std::size_t field, int index);         // a list entry
    void type(std::size_t row, std::size_t field, const QString& text); // typed text
    void set_flag(std::size_t row, std::size_t field, int state);

    // The value a write sends for a field; empty for a list without a selection.
    std::optional<double> write_value(std::size_t row, std::size_t field) const;

    // Identification area and status line.
    QString identification() const { return identification_; }
    QString status() const { return status_; }
    bool status_visible() const { return status_visible_; }
    bool busy() const { return busy_; }
    int fail_count() const { return fail_count_; }
    link::Engine& engine() { return engine_; }

    // One read exchange of three registers, never counted: six characters
    // and two blanks, or the two blanks alone.
    QString para_call(int reg);

signals:
    void changed();

private:
    bool start_action(const QString& status);
    void end_action();
    void count_processed(const QString& action);
    // The window's TX: one value of two registers; 0 after a failed read.
    double read_value(int reg, link::ResultKind kind, bool* ok);
    // Puts a read value into a control; false with the reason when it cannot take it.
    bool show_value(std::size_t row, std::size_t field, double value, bool ok, QString* why);
    bool allow_write();
    bool port_usable(QString* why);

    link::Engine engine_; // first: destroyed last
    platform::Prompt& prompt_;
    std::vector<RowState> rows_;
    QString identification_;
    QString status_;
    bool status_visible_ = false;
    bool busy_ = false;
    bool counting_ = true;
    int fail_count_ = 0;
    int failed_writes_ = 0; // kept through a Cancel, which sets fail_count to -1
    int processed_ = 0;
};

} // namespace dpm::params
