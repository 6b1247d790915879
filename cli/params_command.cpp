#include "params_command.h"

#include "params_plan.h"

#include "link/frame.h"
#include "params/parameter_tool.h"
#include "shell/app_context.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <cmath>

namespace dpm::cli {

namespace {

using params::FieldSpec;
using params::parameter_map;
using params::ParamKind;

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

link::ResultKind read_kind(ParamKind k) {
    return k == ParamKind::Decimal ? link::ResultKind::Single : link::ResultKind::Int32;
}

// What the row's control shows for a raw value.
QString shown(const FieldSpec& f, double raw) {
    switch (f.kind) {
    case ParamKind::List: {
        const int i = static_cast<int>(raw);
        return i >= 0 && i < f.entries.size() ? f.entries[i] : QString();
    }
    case ParamKind::Decimal:
        return params::decimal_text(raw);
    default:
        return QString::number(static_cast<qint64>(raw));
    }
}

// The raw value the tool holds for a field after a read.
double raw_value(const params::ParameterTool& tool, std::size_t r, std::size_t f) {
    return tool.write_value(r, f).value_or(-1);
}

int print_read(const params::ParameterTool& tool, Output output, QTextStream& out) {
    const auto& map = parameter_map();
    if (output == Output::Json) {
        QJsonArray rows;
        for (std::size_t r = 0; r < map.size(); ++r) {
            QJsonArray fields;
            for (std::size_t f = 0; f < map[r].fields.size(); ++f) {
                const FieldSpec& spec = map[r].fields[f];
                const double raw = raw_value(tool, r, f);
                fields.append(QJsonObject{{QStringLiteral("register"), spec.reg},
                                          {QStringLiteral("kind"), kind_name(spec.kind)},
                                          {QStringLiteral("value"), raw},
                                          {QStringLiteral("text"), shown(spec, raw)}});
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
            const double raw = raw_value(tool, r, f);
            out << map[r].caption << '\t' << spec.reg << '\t' << kind_name(spec.kind) << '\t' << raw
                << '\t' << shown(spec, raw) << '\n';
        }
    return 0;
}

QString hex(const link::Bytes& b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()))
        .toHex(' ')
        .toUpper();
}

} // namespace

int run_params(const Options& o, shell::AppContext& app, QTextStream& out, QTextStream& err) {
    params::ParameterTool tool(app.link, app.prompt);
    if (o.command == Command::ParamsRead) {
        const bool ok = tool.read();
        if (!ok && tool.identification().isEmpty()) return 1; // not even the page select
        print_read(tool, o.output, out);
        return ok ? 0 : 1;
    }

    QFile file(o.params_file);
    if (!file.open(QIODevice::ReadOnly)) {
        err << "dpm-cli: cannot read " << o.params_file << ": " << file.errorString() << Qt::endl;
        return 2;
    }
    QString why;
    const auto planned = plan(file.read(4 * 1024 * 1024), &why);
    if (!planned) {
        err << "dpm-cli: " << o.params_file << ": " << why << Qt::endl;
        return 2;
    }
    const auto& map = parameter_map();
    if (o.dry_run) {
        for (const Planned& p : *planned)
            for (std::size_t f = 0; f < p.values.size(); ++f)
                out << hex(*planned_request(p, f, app.link.state.para[0])) << '\n';
        return 0;
    }

    tool.apply_preset(params::Preset::None);
    for (const Planned& p : *planned) {
        tool.set_selected(p.row, true);
        for (std::size_t f = 0; f < p.values.size(); ++f) {
            const FieldSpec& spec = map[p.row].fields[f];
            if (spec.kind == ParamKind::List)
                tool.choose(p.row, f, static_cast<int>(p.values[f]));
            else if (spec.kind == ParamKind::Flag)
                tool.set_flag(p.row, f, static_cast<int>(p.values[f]));
            else
                tool.type(p.row, f, QString::number(p.values[f], 'g', 9));
        }
    }
    const bool written = tool.write();

    // Every written register read back: a meter that acknowledges and keeps
    // its old value is found here.
    bool same = true;
    for (const Planned& p : *planned)
        for (std::size_t f = 0; f < p.values.size(); ++f) {
            const FieldSpec& spec = map[p.row].fields[f];
            const link::ReadResult back = tool.engine().TX(spec.reg, read_kind(spec.kind), 2);
            const double expected = spec.kind == ParamKind::Decimal
                                        ? static_cast<double>(static_cast<float>(p.values[f]))
                                        : std::nearbyint(p.values[f]);
            if (!back || back.values[0] != expected) {
                same = false;
                err << "dpm-cli: row " << map[p.row].row << " (" << map[p.row].caption
                    << "), register " << spec.reg << ": wrote " << expected << ", reads "
                    << (back ? QString::number(back.values[0]) : QStringLiteral("nothing"))
                    << Qt::endl;
            }
        }
    return written && same ? 0 : 1;
}

} // namespace dpm::cli
