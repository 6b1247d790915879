#pragma once
// Number and date patterns of the tool's texts: "######0.00", "00:", "##0.##",
// "MM-DD HH:mm:ss", "(YYMMDDhhmmss)". "0" is a digit always shown, "#" one shown
// only when significant, "." the decimal point, anything else literal; no digit
// grouping, a leading minus for negative values, rounded to the decimals given.

#include <QDateTime>
#include <QString>

#include <optional>

namespace dpm::platform {

// A NaN or an infinity keeps the pattern's prefix and suffix around
// non_number_text(value).
QString format_number(double value, const QString& pattern);
// "NaN", "Inf" or "-Inf": how a value that is no number is shown.
QString non_number_text(double value);
bool is_non_number_text(const QString& text);
// The decimals a pattern of digits and one point alone ("######0.00": 2)
// rounds to; -1 for a pattern with any other character.
int plain_decimals(const QString& pattern);
// The value format_number shows for a single with `decimals` (0..9) as the
// nearest double, without going through text: exact, halves away from zero.
// Empty when the shown value has more than 53 bits (the caller goes by text).
std::optional<double> shown_value(float value, int decimals);
// "MM-DD HH:mm:ss" (month, day, 24-hour time) and "(YYMMDDhhmmss)".
QString format_stamp(const QDateTime& t, const QString& pattern);
// The number at the start of a text, blanks skipped; 0 when there is none.
double leading_number(const QString& text, bool* found = nullptr);
// Rounded to the nearest integer, ties to even, clamped to 32 bits.
std::int32_t round_even(double value);

} // namespace dpm::platform
