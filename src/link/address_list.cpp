/*
 * Cuts the text at its commas and expands each item, a number or a first-last range, into one
 * vector. The first item that breaks a rule empties the whole result, so the caller never gets
 * part of a list.
 */
#include "link/address_list.h"

#include <algorithm>
#include <charconv>

namespace dpm::link {

namespace {
std::optional<int> number(std::string_view s) {
    int v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Parsing stops at the first character that does not fit, so the end check refuses "5x" and "5
    // ".
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
    return v;
}
} // namespace

std::optional<std::vector<std::uint8_t>> parse_address_list(std::string_view text) {
    std::vector<std::uint8_t> out;
    while (!text.empty()) {
        const auto comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        if (comma != std::string_view::npos && text.empty()) return std::nullopt; // "1,"
        const auto dash = item.find('-');
        const auto first = number(item.substr(0, dash));
        // A lone number is a range of one. "1-2-3" leaves "2-3" here, which is no number and
        // fails.
        const auto last = dash == std::string_view::npos ? first : number(item.substr(dash + 1));
        if (!first || !last || *first < 1 || *last > 247 || *first > *last) return std::nullopt;
        for (int a = *first; a <= *last; ++a) {
            const auto address = static_cast<std::uint8_t>(a);
            if (std::find(out.begin(), out.end(), address) != out.end()) return std::nullopt;
            out.push_back(address);
        }
    }
    if (out.empty()) return std::nullopt;
    return out;
}

} // namespace dpm::link
