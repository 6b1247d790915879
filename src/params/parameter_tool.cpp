#include "params/parameter_tool.h"

#include "link/serial_port.h"
#include "platform/number_format.h"
#include "platform/prompt.h"

#include <QCoreApplication>
#include <QPointer>

#include <cmath>

namespace dpm::params {

namespace {
const QString kRead = QStringLiteral("召测");
const QString kWrite = QStringLiteral("设置");

// Identification bytes outside printable ASCII are shown as \xNN, so a
// zero byte or a control character is seen rather than hidden.
QString id_text(const link::Bytes& reply) {
    QString out;
    for (std::size_t k = 3; k < 9 && k < reply.size(); ++k) {
        const auto b = reply[k];
        out += b >= 0x20 && b < 0x7F ? QString(QChar(b))
                                     : QStringLiteral("\\x%1").arg(b, 2, 16, QLatin1Char('0'));
    }
    return out;
}
} // namespace

link::EngineOptions ParameterTool::engine_options() {
    link::EngineOptions o;
    o.timeout_ms = 1000;
    o.rx_buffer = 1024;
    return o;
}

ParameterTool::ParameterTool(link::SharedLink& link, platform::Prompt& prompt, QObject* parent)
    : QObject(parent), engine_(link, engine_options()), prompt_(prompt) {
    engine_.options().count_failure = [this] {
        if (counting_ && fail_count_ >= 0) ++fail_count_;
        if (counting_) ++failed_writes_;
    };
    engine_.options().allow_write = [this] { return allow_write(); };
    for (const RowSpec& spec : parameter_map()) {
        RowState row{spec.checked, {}};
        for (const FieldSpec& f : spec.fields) {
            FieldState s;
            s.index = f.kind == ParamKind::List ? f.initial_index : -1;
            s.text = s.index >= 0 ? f.entries[s.index] : f.initial_text;
            row.fields.push_back(s);
        }
        rows_.push_back(row);
    }
}

void ParameterTool::apply_preset(Preset preset) {
    const auto& map = parameter_map();
    for (std::size_t r = 0; r < rows_.size(); ++r)
        rows_[r].selected = preset_selects(preset, map[r]);
    emit changed();
}

void ParameterTool::set_selected(std::size_t row, bool on) {
    if (row >= rows_.size()) return;
    rows_[row].selected = on;
    emit changed();
}

void ParameterTool::choose(std::size_t row, std::size_t field, int index) {
    if (row >= rows_.size() || field >= rows_[row].fields.size()) return;
    const FieldSpec& spec = parameter_map()[row].fields[field];
    FieldState& s = rows_[row].fields[field];
    if (index < 0 || index >= spec.entries.size()) {
        s.index = -1;
        s.text.clear();
    } else {
        s.index = index;
        s.text = spec.entries[index];
    }
    emit changed();
}

void ParameterTool::type(std::size_t row, std::size_t field, const QString& text) {
    if (row >= rows_.size() || field >= rows_[row].fields.size()) return;
    FieldState& s = rows_[row].fields[field];
    // Typing into a list leaves it without a selected entry.
    s.index = -1;
    s.text = text;
    emit changed();
}

void ParameterTool::set_flag(std::size_t row, std::size_t field, int state) {
    if (row >= rows_.size() || field >= rows_[row].fields.size()) return;
    rows_[row].fields[field].flag = std::clamp(state, 0, 2);
    emit changed();
}

std::optional<double> ParameterTool::write_value(std::size_t row, std::size_t field) const {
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

bool ParameterTool::port_usable(QString* why) {
    if (engine_.state().use_tcp) return true; // the serial port plays no part
    link::SerialPort& port = engine_.MSComm1();
    port.close();
    port.set_comm_port(engine_.state().para[1]);
    const bool ok =
        port.set_settings(QStringLiteral("%1,n,8,1").arg(engine_.state().para[2])) && port.open();
    if (!ok) *why = link::describe(port.last_error());
    port.close();
    return ok;
}

bool ParameterTool::start_action(const QString& status) {
    // One action at a time, and never beside another window's transaction.
    if (busy_ || engine_.state().in_flight) return false;
    QString why;
    if (!port_usable(&why)) {
        prompt_.message(QStringLiteral("串口无法使用：") + why);
        return false;
    }
    busy_ = true;
    status_ = status + QLatin1Char(':');
    status_visible_ = true;
    fail_count_ = 0;
    failed_writes_ = 0;
    processed_ = 0;
    emit changed();
    return true;
}

void ParameterTool::end_action() {
    status_visible_ = false;
    busy_ = false;
    emit changed();
}

void ParameterTool::count_processed(const QString& action) {
    status_ = action + QStringLiteral("：已处理 ") + QString::number(processed_) +
              QStringLiteral("条参数！");
    emit changed();
}

QString ParameterTool::para_call(int reg) {
    counting_ = false;
    const bool ok = engine_.read_raw(reg, 3, 1);
    counting_ = true;
    if (!ok || engine_.state().rx_buf.size() < 11) return QStringLiteral("  ");
    return id_text(engine_.state().rx_buf) + QStringLiteral("  ");
}

double ParameterTool::read_value(int reg, link::ResultKind kind, bool* ok) {
    const link::ReadResult r = engine_.TX(reg, kind, 2);
    *ok = r.ok() && !r.values.empty();
    return *ok ? r.values[0] : 0.0;
}

bool ParameterTool::show_value(std::size_t row, std::size_t field, double v, bool ok,
                               QString* why) {
    const RowSpec& spec = parameter_map()[row];
    const FieldSpec& f = spec.fields[field];
    FieldState& s = rows_[row].fields[field];
    auto refuse = [&] {
        *why = QStringLiteral("无效的属性值：") + spec.caption + QLatin1Char(' ') +
               QString::number(static_cast<qint64>(v));
        return false;
    };
    switch (f.kind) {
    case ParamKind::List:
        // -1 clears the selection; anything else outside the list cannot be shown.
        if (v < -1 || v >= f.entries.size()) return refuse();
        s.index = static_cast<int>(v);
        s.text = s.index >= 0 ? f.entries[s.index] : QString();
        return true;
    case ParamKind::Flag:
        if (v != 0 && v != 1 && v != 2) return refuse();
        s.flag = static_cast<int>(v);
        return true;
    case ParamKind::Decimal:
        // A failed read yields the integer 0, shown as such.
        s.text = ok ? decimal_text(v) : QStringLiteral("0");
        return true;
    case ParamKind::Whole:
        s.text = QString::number(static_cast<qint64>(v));
        return true;
    }
    return true;
}

bool ParameterTool::read() {
    if (!start_action(kRead)) return false;
    const QPointer<ParameterTool> self(this);
    const bool locked = engine_.lock_set(0);
    if (!self) return false;
    if (!locked) {
        end_action();
        prompt_.message(QStringLiteral("锁定0页数据失败！"));
        return false;
    }
    QString id = QStringLiteral("仪表型号:") + para_call(2);
    if (!self) return false;
    id += QStringLiteral("软件版本:") + para_call(5);
    if (!self) return false;
    id += QStringLiteral("硬件版本:") + para_call(8);
    if (!self) return false;
    identification_ = id;
    fail_count_ = 0;
    processed_ = 0;
    status_ = kRead + QLatin1Char(':');
    emit changed();

    const auto& map = parameter_map();
    for (std::size_t r = 0; r < map.size(); ++r) {
        for (std::size_t f = 0; f < map[r].fields.size(); ++f) {
            const ParamKind kind = map[r].fields[f].kind;
            bool ok = false;
            const double v = read_value(map[r].fields[f].reg,
                                        kind == ParamKind::Decimal ? link::ResultKind::Single
                                                                   : link::ResultKind::Int32,
                                        &ok);
            if (!self) return false;
            QString why;
            if (!show_value(r, f, v, ok, &why)) {
                // The read stops here; controls read before keep their values.
                emit changed();
                busy_ = false;
                prompt_.message(why);
                return false;
            }
        }
        ++processed_;
        count_processed(kRead);
        if (map[r].alarm()) QCoreApplication::processEvents();
        if (!self) return false;
    }
    end_action();
    prompt_.message(fail_count_ == 0 ? QStringLiteral("成功!")
                                     : QStringLiteral("召测参数：") + QString::number(fail_count_) +
                                           QStringLiteral("个参数失败!"));
    return fail_count_ == 0;
}

bool ParameterTool::allow_write() {
    if (fail_count_ == -1) return false;
    if (fail_count_ % 6 == 5) {
        const bool go_on =
            prompt_.ok_cancel(QStringLiteral("通讯失败：") + QString::number(fail_count_) +
                              QStringLiteral("次,继续吗？"));
        if (!go_on) {
            fail_count_ = -1;
            return false;
        }
    }
    return true;
}

bool ParameterTool::write() {
    if (!start_action(kWrite)) return false;
    const QPointer<ParameterTool> self(this);
    QStringList unselected; // lists without a chosen entry: nothing sensible to send
    int skipped = 0;        // ticked rows not sent after the operator declined
    const auto& map = parameter_map();
    for (std::size_t r = 0; r < map.size(); ++r) {
        if (rows_[r].selected) {
            bool missing = false;
            for (std::size_t f = 0; f < map[r].fields.size(); ++f)
                missing = missing || !write_value(r, f);
            if (missing) {
                unselected << map[r].caption;
            } else {
                const int sent_before = engine_.requests_sent();
                for (std::size_t f = 0; f < map[r].fields.size(); ++f) {
                    const FieldSpec& spec = map[r].fields[f];
                    const link::WriteKind kind = spec.kind == ParamKind::Decimal
                                                     ? link::WriteKind::Single
                                                     : link::WriteKind::Integer;
                    engine_.TX_set(kind, 0, spec.reg, static_cast<float>(*write_value(r, f)));
                    if (!self) return false;
                }
                if (fail_count_ == -1 && engine_.requests_sent() == sent_before) ++skipped;
                ++processed_;
            }
        }
        count_processed(kWrite);
        if (map[r].alarm()) QCoreApplication::processEvents();
        if (!self) return false;
    }
    end_action();
    QString summary;
    if (fail_count_ == -1)
        summary = QStringLiteral("设置参数：已取消，") + QString::number(failed_writes_) +
                  QStringLiteral("个参数失败，") + QString::number(skipped) +
                  QStringLiteral("个参数未设置!");
    else if (fail_count_ == 0)
        summary = QStringLiteral("成功!");
    else
        summary = QStringLiteral("设置参数：") + QString::number(fail_count_) +
                  QStringLiteral("个参数失败!");
    if (!unselected.isEmpty())
        summary +=
            QStringLiteral("\n未选择列表项，未设置：") + unselected.join(QStringLiteral("、"));
    prompt_.message(summary);
    return fail_count_ == 0 && unselected.isEmpty();
}

} // namespace dpm::params
