/*
 * Turns numbers and times into text by pattern and reads numbers back from text. format_number()
 * works on decimal digits as text, while shown_value() computes the rounded value with integers;
 * plain_decimals() tells whether a pattern is plain enough for that, and with how many decimals.
 * leading_number() goes the other way, from typed text to a double. The functions share no state,
 * so they can be called in any order.
 */
#include "platform/number_format.h"

#include <cmath>
#include <limits>

namespace dpm::platform {

// "##0.##" has its point at index 3 of 6 characters, so the result is 6 - 3 - 1 = 2. A second
// point fails the i != dot test and gives -1.
int plain_decimals(const QString& pattern) {
    const auto dot = pattern.indexOf(QLatin1Char('.'));
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c != QLatin1Char('0') && c != QLatin1Char('#') && (c != QLatin1Char('.') || i != dot))
            return -1;
    }
    if (pattern.isEmpty()) return -1;
    return dot < 0 ? 0 : static_cast<int>(pattern.size() - dot - 1);
}

// Example: 2.5 with 0 decimals splits into 0.625 * 2^2, so m is 10485760 and shift is -22.
// Shifting right by 22 leaves q = 2 and a rest of 2097152, exactly the half 2^21, so q becomes 3.
std::optional<double> shown_value(float value, int decimals) {
    static constexpr std::uint64_t kPow10[] = {1,      10,      100,      1000,      10000,
                                               100000, 1000000, 10000000, 100000000, 1000000000};
    if (decimals < 0 || decimals > 9) return std::nullopt;
    if (!std::isfinite(value) || value == 0) return 0.0; // no number: the caller shows its text
    // |value| = m * 2^shift exactly, m below 2^24; m * 10^d stays below 2^54.
    int exponent = 0;
    const float fraction = std::frexp(std::fabs(value), &exponent);
    // The fraction is at least 0.5 and below 1 with at most 24 significant bits, so times 2^24 it
    // is whole and the cast loses nothing.
    const auto m = static_cast<std::uint64_t>(std::ldexp(fraction, 24));
    const std::uint64_t scaled = m * kPow10[decimals];
    const int shift = exponent - 24;
    constexpr std::uint64_t kExact = std::uint64_t{1} << 53;
    std::uint64_t q = 0;
    if (shift >= 0) {
        // scaled is below 2^54, so a left shift of up to 10 cannot overflow 64 bits; the limit
        // must be tested before shifting.
        if (shift > 10 || (scaled << shift) >= kExact) return std::nullopt;
        q = scaled << shift;
    } else if (-shift < 64) {
        // k is 1 to 63 here, which keeps the shifts defined. From 64 on q stays 0, as the value is
        // far below a half.
        const int k = -shift;
        q = scaled >> k;
        const std::uint64_t rest = scaled & ((std::uint64_t{1} << k) - 1);
        if (rest >= (std::uint64_t{1} << (k - 1))) ++q; // a half rounds away from zero
        if (q >= kExact) return std::nullopt;
    }
    // Both are exact integers, so the quotient is the double nearest the decimal shown.
    const double shown = static_cast<double>(q) / static_cast<double>(kPow10[decimals]);
    // A negative value that rounds to zero loses its sign, as in format_number().
    return q != 0 && value < 0 ? -shown : shown;
}

QString non_number_text(double value) {
    if (std::isnan(value)) return QStringLiteral("NaN");
    return value > 0 ? QStringLiteral("Inf") : QStringLiteral("-Inf");
}

bool is_non_number_text(const QString& text) {
    return text == QLatin1String("NaN") || text == QLatin1String("Inf") ||
           text == QLatin1String("-Inf");
}

QString format_number(double value, const QString& pattern) {
    // Split the pattern into prefix, integer part, fraction part and suffix.
    int first = -1;
    int last = -1;
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char('.')) {
            if (first < 0) first = i;
            last = i;
        }
    }
    if (first < 0) return pattern;
    const QString body = pattern.mid(first, last - first + 1);
    const int dot = body.indexOf(QLatin1Char('.'));
    const QString int_part = dot < 0 ? body : body.left(dot);
    const QString frac_part = dot < 0 ? QString() : body.mid(dot + 1);
    // Example "##0.##": min_int is 1, min_frac 0 and max_frac 2, so 2.5 is first written "2.50"
    // and then loses its last zero.
    const int min_int = static_cast<int>(int_part.count(QLatin1Char('0')));
    const int min_frac = static_cast<int>(frac_part.count(QLatin1Char('0')));
    const int max_frac = static_cast<int>(frac_part.size());

    // A meter that sends no number is shown so, never as a plausible 0.
    if (!std::isfinite(value))
        return pattern.left(first) + non_number_text(value) + pattern.mid(last + 1);
    // The sign is kept apart so that padding zeros go after the minus: -5 with "000" gives "-005".
    QString digits = QString::number(std::fabs(value), 'f', max_frac);
    bool negative = std::signbit(value);
    if (max_frac > min_frac && digits.contains(QLatin1Char('.'))) {
        int keep = static_cast<int>(digits.size());
        const int point = static_cast<int>(digits.indexOf(QLatin1Char('.')));
        while (keep - point - 1 > min_frac && digits[keep - 1] == QLatin1Char('0'))
            --keep;
        if (keep - point - 1 == 0) --keep; // no decimals left: drop the point
        digits.truncate(keep);
    }
    QString whole = digits.section(QLatin1Char('.'), 0, 0);
    const QString fraction =
        digits.contains(QLatin1Char('.')) ? digits.section(QLatin1Char('.'), 1) : QString();
    // With "#.00" a half is shown as ".50"; when no fraction is left the single 0 stays, or
    // nothing would be shown.
    if (whole == QLatin1String("0") && min_int == 0 && !fraction.isEmpty()) whole.clear();
    while (whole.size() < min_int)
        whole.prepend(QLatin1Char('0'));
    // "-0.00" is shown as "0.00".
    if (negative && (whole + fraction).count(QLatin1Char('0')) == (whole + fraction).size())
        negative = false;
    QString out = pattern.left(first);
    if (negative) out += QLatin1Char('-');
    out += whole;
    if (!fraction.isEmpty()) out += QLatin1Char('.') + fraction;
    out += pattern.mid(last + 1);
    return out;
}

QString format_stamp(const QDateTime& t, const QString& pattern) {
    QString out;
    for (int i = 0; i < pattern.size();) {
        // On a match run() also moves i past the token, so the chain below tests and consumes in
        // one step. Tokens are case-sensitive: MM is the month, mm the minute.
        auto run = [&](const char* token) {
            const QString tok = QLatin1String(token);
            if (pattern.mid(i, tok.size()) != tok) return false;
            i += static_cast<int>(tok.size());
            return true;
        };
        auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
        if (run("YY"))
            out += two(t.date().year() % 100);
        else if (run("MM"))
            out += two(t.date().month());
        else if (run("DD"))
            out += two(t.date().day());
        else if (run("HH") || run("hh"))
            out += two(t.time().hour());
        else if (run("mm"))
            out += two(t.time().minute());
        else if (run("ss"))
            out += two(t.time().second());
        else
            out += pattern[i++];
    }
    return out;
}

namespace {
// Full-width digits, point and signs (typed with a Chinese input method) as
// their ASCII forms; every other character stays as it is.
QString ascii_digits(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if (u >= 0xFF10 && u <= 0xFF19)
            c = QChar(u'0' + (u - 0xFF10));
        else if (u == 0xFF0E)
            c = QLatin1Char('.');
        else if (u == 0xFF0D)
            c = QLatin1Char('-');
        else if (u == 0xFF0B)
            c = QLatin1Char('+');
    }
    return out;
}
bool ascii_digit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}
} // namespace

// Finds the longest prefix that reads as a number and converts just that: "12.5 kg" gives 12.5.
// The count of digits decides whether something was found, so a lone "-" or "." is no number.
double leading_number(const QString& text, bool* found) {
    // Only ASCII digits count (after full-width ones are converted): any
    // other Unicode digit is no digit, so nothing is read as a silent 0.
    const QString t = ascii_digits(text.trimmed());
    int end = 0;
    if (end < t.size() && (t[end] == QLatin1Char('-') || t[end] == QLatin1Char('+'))) ++end;
    int digits = 0;
    while (end < t.size() && ascii_digit(t[end]))
        ++end, ++digits;
    if (end < t.size() && t[end] == QLatin1Char('.')) {
        ++end;
        while (end < t.size() && ascii_digit(t[end]))
            ++end, ++digits;
    }
    if (digits > 0 && end < t.size() &&
        (t[end] == QLatin1Char('e') || t[end] == QLatin1Char('E'))) {
        // The exponent counts only with a digit in it: "3e2" is 300, but "3em" is 3, as end stays
        // before the letter.
        int e = end + 1;
        if (e < t.size() && (t[e] == QLatin1Char('-') || t[e] == QLatin1Char('+'))) ++e;
        if (e < t.size() && ascii_digit(t[e])) {
            while (e < t.size() && ascii_digit(t[e]))
                ++e;
            end = e;
        }
    }
    if (found) *found = digits > 0;
    return digits > 0 ? t.left(end).toDouble() : 0.0;
}

std::int32_t round_even(double value) {
    // Follows the current rounding mode, by default ties to even: 2.5 gives 2, 3.5 gives 4.
    const double r = std::nearbyint(value);
    // Written with ! so that a NaN, which fails the comparison, also gives the minimum; casting it
    // would be undefined.
    if (!(r >= std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (r > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(r);
}

} // namespace dpm::platform
