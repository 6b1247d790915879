#pragma once
// Cell texts as JSON values: a value the meter sent as no number ("NaN",
// "Inf", "-Inf") becomes null, since JSON has no such numbers.

#include "platform/number_format.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QStringList>

namespace dpm::cli {

inline QJsonValue json_cell(const QString& text) {
    return platform::is_non_number_text(text) ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

inline QJsonArray json_cells(const QStringList& texts) {
    QJsonArray out;
    for (const QString& t : texts)
        out.append(json_cell(t));
    return out;
}

} // namespace dpm::cli
