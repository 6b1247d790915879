#include "params/parameter_tool.h"

#include "app/link_wording.h"

#include <QCoreApplication>

#include <algorithm>

namespace dpm::params {

namespace {
// The actions' names in the status line and the summaries.
const char* const kRead = QT_TRANSLATE_NOOP("dpm::params", "召测");
const char* const kWrite = QT_TRANSLATE_NOOP("dpm::params", "设置");

// Translates when called, because the constants above are set up before a translator can be
// installed.
QString action_name(const char* action) {
    return QCoreApplication::translate("dpm::params", action);
}

// A row named in a summary: its caption (in the interface language) without the trailing colon.
QString row_name(QString caption) {
    // Translation comes first: the map lookup needs the caption with its colon, and the translated
    // text may end in a different colon or a blank. The loop strips any run of these, so a caption
    // of nothing else ends up empty.
    caption = display_text(caption);
    while (!caption.isEmpty() && (caption.back() == QLatin1Char(':') ||
                                  caption.back() == QChar(u'：') || caption.back().isSpace()))
        caption.chop(1);
    return caption;
}

// Identification bytes outside printable ASCII are shown as \xNN, so a
// zero byte or a control character is seen rather than hidden.
QString id_text(const link::Bytes& reply) {
    QString out;
    // The identification is bytes 3 to 8 of the reply, six bytes from three registers. The second
    // bound stops early on a shorter reply.
    for (std::size_t k = 3; k < 9 && k < reply.size(); ++k) {
        const auto b = reply[k];
        // A byte 0x41 is shown as A, while 0x07 becomes \x07, padded to two hex digits.
        out += b >= 0x20 && b < 0x7F ? QString(QChar(b))
                                     : QStringLiteral("\\x%1").arg(b, 2, 16, QLatin1Char('0'));
    }
    return out;
}
} // namespace

QCoro::Task<QString> para_call(link::Engine& engine, int reg) {
    const link::Reply r = co_await engine.read(reg, 3, 1);
    if (!r || r->size() < 11) co_return unanswered_id();
    co_return id_text(*r) + QStringLiteral("  ");
}

QCoro::Task<Identification> read_identification(link::Engine& engine,
                                                std::optional<QString> model) {
    Identification id;
    if (model)
        id.model = *model;
    else
        id.model = co_await para_call(engine, 2);
    id.software = co_await para_call(engine, 5);
    id.hardware = co_await para_call(engine, 8);
    co_return id;
}

link::EngineOptions ParameterTool::engine_options() {
    link::EngineOptions o;
    o.timeout_ms = 1000;
    o.rx_buffer = 1024;
    return o;
}

ParameterTool::ParameterTool(app::AppContext& app, std::shared_ptr<ParameterForm> form,
                             Action action, link::EngineOptions options)
    : Job(app.jobs, app.prompt), engine_(app.line, options, this), form_(std::move(form)),
      action_(action) {}

QCoro::Task<bool> ParameterTool::run() {
    if (action_ == Action::Read) co_return co_await read();
    co_return co_await write();
}

QCoro::Task<bool> ParameterTool::begin(const QString& status) {
    // One action at a time, and never beside another exchange on the line.
    if (form_->busy() || engine_.line_busy()) co_return false;
    if (const auto usable = engine_.try_port(); !usable) {
        co_await prompt().message(tr("串口无法使用：") + link::describe(usable.error().port));
        co_return false;
    }
    form_->set_busy(true);
    status_before_ = {form_->status(), form_->status_visible()};
    form_->set_status(status + QLatin1Char(':'), true);
    fail_count_ = 0;
    failed_writes_ = 0;
    processed_ = 0;
    co_return true;
}

void ParameterTool::end(StatusLine line) {
    switch (line) {
    case StatusLine::Hide:
        form_->set_status(form_->status(), false);
        break;
    case StatusLine::Keep:
        break;
    case StatusLine::Restore:
        form_->set_status(status_before_.first, status_before_.second);
        break;
    }
    form_->set_busy(false);
}

// A cancelled action stays at -1 here, since raising it would turn the mark into an ordinary count
// of 0. The second counter goes up regardless.
void ParameterTool::count(bool ok) {
    if (ok) return;
    if (fail_count_ >= 0) ++fail_count_;
    ++failed_writes_;
}

void ParameterTool::count_processed(const QString& action) {
    form_->set_status(action + tr("：已处理 ") + QString::number(processed_) + tr("条参数！"),
                      form_->status_visible());
}

QCoro::Task<bool> ParameterTool::read() {
    if (!co_await begin(action_name(kRead))) co_return false;
    if (const auto locked = co_await engine_.lock_set(0); !locked) {
        co_await prompt().message(tr("锁定0页数据失败！") + app::reason_line(locked.error()));
        end(StatusLine::Restore);
        co_return false;
    }
    const Identification id = co_await read_identification(engine_);
    form_->set_identification(id.text());
    fail_count_ = 0;
    processed_ = 0;
    form_->set_status(action_name(kRead) + QLatin1Char(':'), true);

    const auto& map = parameter_map();
    for (std::size_t r = 0; r < map.size() && !aborted(); ++r) {
        for (std::size_t f = 0; f < map[r].fields.size(); ++f) {
            const link::ResultKind kind = map[r].fields[f].kind == ParamKind::Decimal
                                              ? link::ResultKind::Single
                                              : link::ResultKind::Int32;
            const auto value = co_await engine_.TX(map[r].fields[f].reg, kind, 2);
            const bool ok = value.ok() && !value->empty();
            count(ok);
            if (const auto shown = form_->show_value(r, f, ok ? (*value)[0] : 0.0, ok); !shown) {
                // The read stops here; controls read before keep their values,
                // and the status line keeps how far it got.
                co_await prompt().message(shown.error());
                end(StatusLine::Keep);
                co_return false;
            }
        }
        ++processed_;
        count_processed(action_name(kRead));
        emit progress(processed_, static_cast<int>(map.size()));
    }
    const QString summary =
        fail_count_ == 0 ? tr("成功!")
                         : tr("召测参数：") + QString::number(fail_count_) + tr("个参数失败!");
    // The status line stays beside the summary; it goes with the action.
    const bool say_it = fail_count_ != 0 || !quiet_success_;
    if (say_it) co_await prompt().message(summary);
    end();
    co_return fail_count_ == 0;
}

// The question comes when the count stands at 5, 11, 17 and so on. A successful write does not
// change the count, so at 5 the question returns before the next write until another failure makes
// it 6.
QCoro::Task<bool> ParameterTool::allow_write() {
    if (fail_count_ == -1) co_return false;
    if (fail_count_ % 6 == 5) {
        const bool go_on = co_await prompt().ok_cancel(
            tr("通讯失败：") + QString::number(fail_count_) + tr("次,继续吗？"));
        if (!go_on) {
            // From now on the first test refuses the remaining writes without asking again.
            fail_count_ = -1;
            co_return false;
        }
    }
    co_return true;
}

QCoro::Task<bool> ParameterTool::write() {
    if (!co_await begin(action_name(kWrite))) co_return false;
    // Ticked rows not sent: a value nobody read from this meter or entered,
    // or a list without a chosen entry.
    QStringList unknown;
    QStringList unselected;
    int skipped = 0; // ticked rows not sent after the operator declined or a stop
    acknowledged_.clear();
    const auto& map = parameter_map();
    // What "设置" found in the controls is what goes out, whatever is typed
    // meanwhile: per row, its values, or nothing for a row not sent.
    std::vector<std::optional<std::vector<float>>> planned(map.size());
    for (std::size_t r = 0; r < map.size(); ++r) {
        const RowState& row = form_->rows()[r];
        if (!row.selected) continue;
        if (!std::all_of(row.fields.begin(), row.fields.end(),
                         [](const FieldState& f) { return f.known; })) {
            unknown << row_name(map[r].caption);
            continue;
        }
        std::vector<float> values;
        for (std::size_t f = 0; f < map[r].fields.size(); ++f)
            if (const auto v = form_->write_value(r, f)) values.push_back(static_cast<float>(*v));
        if (values.size() == map[r].fields.size())
            planned[r] = std::move(values);
        else
            unselected << row_name(map[r].caption);
    }
    // The parameters live on page 0, wherever the meter stands now (a record
    // page after a download).
    const auto to_send = static_cast<int>(
        std::count_if(planned.begin(), planned.end(), [](const auto& p) { return p.has_value(); }));
    if (to_send > 0) {
        const auto selected = co_await engine_.lock_set(0);
        if (!selected) {
            co_await prompt().message(tr("锁定0页数据失败！") + app::reason_line(selected.error()));
            end(StatusLine::Restore);
            co_return false;
        }
    }
    for (std::size_t r = 0; r < map.size() && !aborted(); ++r) {
        if (planned[r]) {
            const int sent_before = engine_.requests_sent();
            for (std::size_t f = 0; f < map[r].fields.size(); ++f) {
                if (stop_requested_) continue;
                if (!co_await allow_write()) continue;
                const FieldSpec& spec = map[r].fields[f];
                const link::WriteKind kind = spec.kind == ParamKind::Decimal
                                                 ? link::WriteKind::Single
                                                 : link::WriteKind::Integer;
                const float value = (*planned[r])[f];
                const bool ok = bool(co_await engine_.TX_set(kind, spec.reg, value));
                if (ok) acknowledged_.insert({r, f});
                count(ok);
            }
            if ((fail_count_ == -1 || stop_requested_) && engine_.requests_sent() == sent_before)
                ++skipped;
            ++processed_;
            emit progress(processed_, to_send);
        }
        count_processed(action_name(kWrite));
    }
    const auto unsent = unknown.size() + unselected.size();
    QString summary;
    if (fail_count_ == -1 || stop_requested_)
        summary = tr("设置参数：") + (fail_count_ == -1 ? tr("已取消，") : tr("已停止，")) +
                  QString::number(failed_writes_) + tr("个参数失败，") + QString::number(skipped) +
                  tr("个参数未设置!");
    else if (fail_count_ > 0)
        summary = tr("设置参数：") + QString::number(fail_count_) + tr("个参数失败!");
    else if (unsent > 0)
        summary = tr("设置参数：") + QString::number(unsent) + tr("个参数未设置!");
    else
        summary = tr("成功!");
    if (!unknown.isEmpty()) summary += tr("\n未召测也未输入，未设置：") + unknown.join(tr("、"));
    if (!unselected.isEmpty())
        summary += tr("\n未选择列表项，未设置：") + unselected.join(tr("、"));
    co_await prompt().message(summary);
    end();
    co_return fail_count_ == 0 && unsent == 0 && !stop_requested_;
}

} // namespace dpm::params
