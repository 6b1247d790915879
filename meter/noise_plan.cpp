/*
 * Turns one noise item such as 20@3,7 into entries of the plan's map, here 20 bytes before request
 * 3 and before request 7. The result is an error text, so an empty optional means success.
 */
#include "noise_plan.h"

#include <charconv>
#include <sstream>

namespace dpm::meter {

namespace {
std::optional<int> whole_number(const std::string& text) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [at, ec] = std::from_chars(text.data(), end, value);
    // A number followed by anything else, as in 5x, stops short of the end and is refused; so is
    // empty text.
    if (ec != std::errc() || at != end) return std::nullopt;
    return value;
}
} // namespace

std::optional<std::string> NoisePlan::parse(const std::string& item) {
    const auto at = item.find('@');
    if (at == std::string::npos) return "noise needs N@K: " + item;
    const auto bytes = whole_number(item.substr(0, at));
    if (!bytes || *bytes < 1 || *bytes > 4096) return "noise bytes are 1..4096: " + item;
    std::stringstream list(item.substr(at + 1));
    std::string k;
    // Collected aside first, so 20@3,x fails without leaving request 3 in the plan.
    std::map<int, int> planned;
    while (std::getline(list, k, ',')) {
        const auto request = whole_number(k);
        if (!request || *request < 1) return "request numbers start at 1: " + item;
        planned[*request] = *bytes;
    }
    if (planned.empty()) return "noise needs N@K: " + item;
    // A later item for the same request replaces the earlier count; the two don't add up.
    for (const auto& [request, n] : planned)
        before[request] = n;
    return std::nullopt;
}

} // namespace dpm::meter
