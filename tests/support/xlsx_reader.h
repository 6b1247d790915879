#pragma once
// Reads an .xlsx file back with an independent reader (Debian's openpyxl,
// run by /usr/bin/python3 so that a python3 earlier on PATH cannot hide it).

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QString>

namespace dpm::test {

// Per sheet: {"title": ..., "rows": [[[value, number_format], ...], ...], "merged": ["A1:E1",
// ...]} for the first `rows` rows.
inline QJsonArray read_xlsx(const QString& path, int rows, QString* error) {
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import sys, json, openpyxl\n"
                             "wb = openpyxl.load_workbook(sys.argv[1])\n"
                             "n = int(sys.argv[2])\n"
                             "print(json.dumps([{'title': ws.title, 'rows': [[[c.value, "
                             "c.number_format] for c in r]"
                             " for r in ws.iter_rows(min_row=1, max_row=n)],"
                             " 'merged': sorted(str(m) for m in ws.merged_cells.ranges)}"
                             " for ws in wb]))\n"),
              path, QString::number(rows)});
    // openpyxl takes its time over 20,000 rows on a busy machine: the tests
    // are about the file, not the reader's speed.
    if (!py.waitForFinished(300000)) {
        py.kill();
        py.waitForFinished(3000);
        *error = QStringLiteral("openpyxl did not finish in 5 minutes");
        return {};
    }
    if (py.exitCode() != 0) {
        *error = QString::fromUtf8(py.readAllStandardError());
        return {};
    }
    return QJsonDocument::fromJson(py.readAllStandardOutput()).array();
}

} // namespace dpm::test
