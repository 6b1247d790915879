#pragma once
// Number and date patterns of the tool's texts: "######0.00", "00:", "##0.##",
// "MM-DD HH:mm:ss", "(YYMMDDhhmmss)". "0" is a digit always shown, "#" one shown
// only when significant, "." the decimal point, anything else literal; no digit
// grouping, a leading minus for negative values, rounded to the decimals given.

#include <QDateTime>
#include <QString>

namespace dpm::platform {

QString format_number(double value, const QString& pattern);
// "MM-DD HH:mm:ss" (month, day, 24-hour time) and "(YYMMDDhhmmss)".
QString format_stamp(const QDateTime& t, const QString& pattern);
// The number at the start of a text, blanks skipped; 0 when there is none.
double leading_number(const QString& text, bool* found = nullptr);
// Rounded to the nearest integer, ties to even, clamped to 32 bits.
std::int32_t round_even(double value);

} // namespace dpm::platform
