/*
 * Reads, compares or writes a meter's parameter rows and turns the outcome into an exit status. A
 * ParameterForm carries the values: a read job fills it, and a write job sends what was selected
 * and entered in it. Diff and write start from a plan made from the file before anything goes over
 * the line. A write then has two halves, the write job and a read-back through an engine of its
 * own, joined by the set of acknowledged fields. The line settings in the app context are shared,
 * so the rollout over several addresses changes them per meter and puts them back at the end.
 */
#include "params_command.h"

#include "interrupt.h"
#include "terminal_progress.h"

#include "app/app_context.h"
#include "link/frame.h"
#include "params/parameter_file.h"
#include "params/parameter_tool.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <QTimer>

#include <cmath>
#include <set>

namespace dpm::cli {

namespace {

using params::FieldSpec;
using params::parameter_map;
using params::ParamKind;
using params::Planned;
using params::planned_request;
using params::shown_text;
using params::stored_value;

// The words appear in both the text and the JSON output. The switch has no default label, so a
// compiler that warns of unhandled enumerators points here when a kind is added; a value outside
// the enum gives an empty string.
QString kind_name(ParamKind k) {
    switch (k) {
    case ParamKind::List:
        return QStringLiteral("list");
    case ParamKind::Decimal:
        return QStringLiteral("decimal");
    case ParamKind::Whole:
        return QStringLiteral("whole");
    case ParamKind::Flag:
        return QStringLiteral("flag");
    }
    return {};
}

// Decimals are read as a single, while list, whole and flag fields share the 32-bit integer form.
// The read-back in write_verified depends on this choice to get a number it can compare exactly.
link::ResultKind read_kind(ParamKind k) {
    return k == ParamKind::Decimal ? link::ResultKind::Single : link::ResultKind::Int32;
}

// Walks the map by row and field index, the same pair that finds the value in the form, so the
// output follows the map's order. The result is 0 on both paths; run_params ignores it and takes
// the exit status from the read itself.
int print_read(const params::ParameterForm& tool, Output output, QTextStream& out) {
    const auto& map = parameter_map();
    if (output == Output::Json) {
        QJsonArray rows;
        for (std::size_t r = 0; r < map.size(); ++r) {
            QJsonArray fields;
            for (std::size_t f = 0; f < map[r].fields.size(); ++f) {
                const FieldSpec& spec = map[r].fields[f];
                const double raw = params::read_value(tool, r, f);
                fields.append(QJsonObject{{QStringLiteral("register"), spec.reg},
                                          {QStringLiteral("kind"), kind_name(spec.kind)},
                                          {QStringLiteral("value"), raw},
                                          {QStringLiteral("text"), shown_text(spec, raw)}});
            }
            rows.append(QJsonObject{{QStringLiteral("row"), map[r].row},
                                    {QStringLiteral("caption"), map[r].caption},
                                    {QStringLiteral("fields"), fields}});
        }
        const QJsonObject doc{{QStringLiteral("identification"), tool.identification()},
                              {QStringLiteral("rows"), rows}};
        out << QJsonDocument(doc).toJson(QJsonDocument::Indented);
        return 0;
    }
    out << tool.identification() << '\n';
    for (std::size_t r = 0; r < map.size(); ++r)
        for (std::size_t f = 0; f < map[r].fields.size(); ++f) {
            const FieldSpec& spec = map[r].fields[f];
            const double raw = params::read_value(tool, r, f);
            out << map[r].caption << '\t' << spec.reg << '\t' << kind_name(spec.kind) << '\t' << raw
                << '\t' << shown_text(spec, raw) << '\n';
        }
    return 0;
}

// Two upper-case digits a byte with a space between: the bytes 1, 10 and 255 give "01 0A FF".
QString hex(const link::Bytes& b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()))
        .toHex(' ')
        .toUpper();
}

// The meter's every row read into `form`, the progress line following the
// rows: whether all were read (the tool said why not).
QCoro::Task<bool> read_all(app::AppContext& app, std::shared_ptr<params::ParameterForm> form,
                           TerminalProgress& progress) {
    auto* read = new params::ParameterTool(app, form, params::ParameterTool::Action::Read);
    // Connected before start(), so no step is missed. The lambda holds `progress` by reference,
    // which stays good because this coroutine waits for the job's end before it returns.
    QObject::connect(read, &params::ParameterTool::progress, read,
                     [&progress](int done, int total) {
                         progress.show(done, total, QStringLiteral("召测参数"));
                     });
    progress.begin();
    read->start();
    const bool ok = co_await platform::ended(*read);
    // The progress line is closed after a failed read too, before the caller prints anything.
    progress.finish();
    co_return ok;
}

// The progress line of a write: at each meter in turn its rows are written,
// then read back; a step is a row.
struct WriteProgress {
    TerminalProgress& line;
    // Stays 1 for a single meter; the rollout sets it to the number of addresses.
    int meters = 1;
    // Rows in the plan, the same for each meter. It must be set before the first step is shown, as
    // both the position and the total are computed from it.
    int rows = 0;
    int meter = 0; // the meter at hand, from 0
    std::uint8_t address = 0;

    void written(int done) { show(done, QStringLiteral("设置参数")); }
    // The checks come after the written rows in the same meter's share, hence the offset by
    // `rows`.
    void checked(int done) { show(rows + done, QStringLiteral("核对参数")); }

private:
    void show(int done, const QString& step) {
        // Each meter takes 2 * rows steps. With 3 meters and 5 rows the total is 30; the second
        // meter (meter = 1) with 2 rows checked stands at 1 * 2 * 5 + 5 + 2 = 17.
        line.show(meter * 2 * rows + done, meters * 2 * rows,
                  QStringLiteral("地址 %1 ").arg(address) + step);
    }
};

// "params diff": the meter read as "params read" does, each field of the
// file's rows held against the value the meter would keep after writing it.
QCoro::Task<int> diff(app::AppContext& app, std::shared_ptr<params::ParameterForm> form,
                      const std::vector<Planned>& planned, Output output, QTextStream& out,
                      TerminalProgress& progress) {
    // An incomplete read ends with 2 and not 1, since fields that were not read would say nothing
    // about whether meter and file differ.
    if (!co_await read_all(app, form, progress)) co_return 2;
    const auto& map = parameter_map();
    const std::vector<params::Difference> found = params::differences(*form, planned);
    QJsonArray rows;
    for (const params::Difference& d : found) {
        const params::RowSpec& row = map[d.row];
        // JSON rows are gathered and printed after the loop as one array, so equal values still
        // give a valid document, "[]". Text rows go out as they are found, with a count or a word
        // of agreement after them.
        if (output == Output::Json)
            rows.append(QJsonObject{{QStringLiteral("row"), row.row},
                                    {QStringLiteral("caption"), row.caption},
                                    {QStringLiteral("register"), row.fields[d.field].reg},
                                    {QStringLiteral("file"), d.file},
                                    {QStringLiteral("meter"), d.meter}});
        else
            out << row.row << '\t' << row.caption << '\t' << d.file << '\t' << d.meter << '\n';
    }
    const auto differing = static_cast<int>(found.size());
    if (output == Output::Json)
        out << QJsonDocument(rows).toJson(QJsonDocument::Compact) << '\n';
    else
        out << (differing ? QStringLiteral("%1 项与文件不同").arg(differing)
                          : QStringLiteral("与文件相同"))
            << '\n';
    out.flush();
    co_return differing ? 1 : 0;
}

// Writes the planned rows to the meter the line is set to and reads back
// every register it acknowledged: 0 when all took their values.
QCoro::Task<int> write_verified(app::AppContext& app, std::shared_ptr<params::ParameterForm> form,
                                const std::vector<Planned>& planned_rows, QTextStream& err,
                                WriteProgress& progress) {
    const auto& map = parameter_map();
    // The rows and the progress are references held across suspensions. run_params awaits this
    // task at once, so its own objects outlive it; a caller that let the task run on would have to
    // keep them alive.
    const std::vector<Planned>* planned = &planned_rows;
    // The preset goes in before the loop selects the plan's rows, so that it cannot undo their
    // selection.
    form->apply_preset(params::Preset::None);
    for (const Planned& p : *planned) {
        form->set_selected(p.row, true);
        for (std::size_t f = 0; f < p.values.size(); ++f) {
            const FieldSpec& spec = map[p.row].fields[f];
            // Lists and flags take an integer; decimals and whole numbers are entered as text, the
            // way the form accepts typing. Nine significant digits are enough to identify any
            // single-precision value.
            if (spec.kind == ParamKind::List)
                form->choose(p.row, f, static_cast<int>(p.values[f]));
            else if (spec.kind == ParamKind::Flag)
                form->set_flag(p.row, f, static_cast<int>(p.values[f]));
            else
                form->type(p.row, f, QString::number(p.values[f], 'g', 9));
        }
    }
    auto* write = new params::ParameterTool(app, form, params::ParameterTool::Action::Write);
    // The job's own total is ignored: it covers one write, while WriteProgress counts the
    // read-back and the other meters as well.
    QObject::connect(write, &params::ParameterTool::progress, write,
                     [&progress](int done, int) { progress.written(done); });
    // Ctrl-C or SIGTERM: the field on the wire is finished, then the write stops.
    catch_interrupts();
    // The interrupt is polled from the event loop every 50 ms, so stop() is called from ordinary
    // code and not from a signal handler. It may be called several times before the job ends.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, write, [write] {
        if (interrupted()) write->stop();
    });
    watch.start(50);
    std::set<params::ParameterTool::FieldRef> acknowledged;
    // The acknowledged fields are copied out while the job is finishing, so the read-back below
    // need not touch the job after the await. Connecting before start() has the handler in place
    // however soon the job ends.
    QObject::connect(write, &platform::Job::finished, write,
                     [&acknowledged, write] { acknowledged = write->acknowledged(); });
    write->start();
    const bool written = co_await platform::ended(*write);
    watch.stop();
    release_interrupts();

    // Every register the meter acknowledged is read back: a meter that
    // acknowledges and keeps its old value is found here. What was never
    // acknowledged is named as not written, not read (a silent meter would
    // cost three time-outs a register for nothing).
    link::Engine engine(app.line, params::ParameterTool::engine_options());
    bool same = true;
    QStringList not_written;
    int checked = 0;
    for (const Planned& p : *planned) {
        // Shows the rows checked before this one. Skipped rows count too, so the call after the
        // loop reaches the meter's full share.
        progress.checked(checked++);
        // A row counts as written when each of its fields was acknowledged. With two fields and
        // one acknowledgement the whole row is named as not written, and neither field is read
        // back.
        bool row_written = true;
        for (std::size_t f = 0; f < p.values.size(); ++f)
            row_written = row_written && acknowledged.count({p.row, f}) > 0;
        const QString name =
            QStringLiteral("row %1 (%2)").arg(map[p.row].row).arg(map[p.row].caption);
        if (!row_written) {
            not_written << name;
            continue;
        }
        for (std::size_t f = 0; f < p.values.size(); ++f) {
            const FieldSpec& spec = map[p.row].fields[f];
            const auto back = co_await engine.TX(spec.reg, read_kind(spec.kind), 2);
            // The comparison is exact, so it needs the value as the meter stores it, not as the
            // file gives it: 0.1 kept as a single is about 0.100000001 and would not equal the
            // double 0.1.
            const double expected = stored_value(p, f);
            // A failed read counts as a difference and is reported as "nothing"; the loop goes on,
            // so one run names all the registers that differ.
            if (!back || (*back)[0] != expected) {
                same = false;
                // The progress line is cleared first, or the message would run into it on a
                // terminal.
                progress.line.clear();
                err << "dpm-cli: " << name << ", register " << spec.reg << ": wrote "
                    << QString::number(expected, 'g', 9) << ", reads "
                    << (back ? QString::number((*back)[0], 'g', 9) : QStringLiteral("nothing"))
                    << Qt::endl;
            }
        }
    }
    progress.checked(checked);
    if (!not_written.isEmpty()) {
        progress.line.clear();
        err << "dpm-cli: not written: " << not_written.join(QStringLiteral(", ")) << Qt::endl;
    }
    // All three must hold: the job ended well, the values read back agree, and no row was left
    // unacknowledged.
    co_return written&& same&& not_written.isEmpty() ? 0 : 1;
}

} // namespace

QCoro::Task<int> run_params(const Options& o, app::AppContext& app, QTextStream& out,
                            QTextStream& err, TerminalProgress& progress) {
    const auto form = std::make_shared<params::ParameterForm>();
    if (o.command == Command::ParamsRead) {
        const bool ok = co_await read_all(app, form, progress);
        if (!ok && form->identification().isEmpty()) co_return 1; // not even the page select
        // What was read is printed even when the read broke off later; the status of 1 tells the
        // caller that the output is incomplete.
        print_read(*form, o.output, out);
        co_return ok ? 0 : 1;
    }

    // The file first: a file that cannot be used costs no read.
    const auto planned = params::plan_file(o.params_file);
    if (!planned) {
        err << "dpm-cli: " << planned.error() << Qt::endl;
        co_return 2;
    }
    if (o.command == Command::ParamsDiff)
        co_return co_await diff(app, form, *planned, o.output, out, progress);
    // Prints the request frames in plan order and sends nothing. They bear the address in the
    // line's current settings.
    if (o.dry_run) {
        // A write selects page 0 first: the meter may stand on another page.
        const std::uint8_t address = app.line.settings().address.value();
        if (!planned->empty())
            out << hex(*link::write_request(address, 0, link::put_long(0))) << '\n';
        for (const Planned& p : *planned)
            for (std::size_t f = 0; f < p.values.size(); ++f)
                out << hex(*planned_request(p, f, address)) << '\n';
        co_return 0;
    }

    // Each meter's settings are a copy of these with another address, so rate and the rest stay
    // the same throughout.
    const link::LinkSettings before = app.line.settings();
    WriteProgress shown{progress};
    shown.rows = static_cast<int>(planned->size());
    progress.begin();
    // Without an address list the line's own address is used, its settings stay untouched, and the
    // status of the one write is passed on.
    if (o.line.addresses.empty()) {
        shown.address = before.address.value();
        const int status = co_await write_verified(app, form, *planned, err, shown);
        progress.finish();
        co_return status;
    }
    // The rollout: each meter in turn, a summary line each.
    shown.meters = static_cast<int>(o.line.addresses.size());
    int failed_meters = 0;
    for (const link::DeviceAddress address : o.line.addresses) {
        link::LinkSettings s = before;
        s.address = address;
        app.line.set_settings(s);
        shown.address = address.value();
        // A fresh form for each meter, so nothing the previous meter's job left in it carries
        // over.
        const auto meter_form = std::make_shared<params::ParameterForm>();
        const int status = co_await write_verified(app, meter_form, *planned, err, shown);
        ++shown.meter;
        // A failed meter does not stop the rollout; the next address is still tried, and the
        // failure shows in the exit status.
        if (status != 0) ++failed_meters;
        progress.clear();
        out << QStringLiteral("地址 %1：%2")
                   .arg(address.value())
                   .arg(status == 0 ? QStringLiteral("已写入并核对")
                                    : QStringLiteral("未完成（见上）"))
            << Qt::endl;
        // Asked after the summary line, so the meter at hand is still reported. write_verified has
        // released the handlers by now, so interrupted() must keep its answer past that release.
        if (interrupted()) break;
    }
    progress.finish();
    // Reached after an interrupt as well, since the loop is left by break and not by a return.
    app.line.set_settings(before);
    co_return failed_meters ? 1 : 0;
}

} // namespace dpm::cli
