/*
 * Writes a text as one CSV field and splits a line back into fields; csv_fields() undoes the
 * quoting that csv_field() adds.
 */
#include "platform/csv.h"

namespace dpm::platform {

QString csv_field(const QString& text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    // Done before the outer quotes go on, or those would be doubled too.
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QStringList csv_fields(const QString& line) {
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype k = 0; k < line.size(); ++k) {
        const QChar c = line[k];
        if (quoted) {
            // The pair is tested first, else its first quote would end the quoted part: "a""b",c
            // gives a"b and c.
            if (c == QLatin1Char('"') && k + 1 < line.size() && line[k + 1] == QLatin1Char('"'))
                field += c, ++k;
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                field += c;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    // No comma follows the last field; an empty line gives one empty field.
    fields << field;
    return fields;
}

} // namespace dpm::platform
