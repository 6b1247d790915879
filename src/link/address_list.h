#pragma once
// A list of device addresses as an operator writes it: "1,3,5-7". Each
// address 1..247, each once, in the order given (a range ascending); used by
// the command line to poll or scan several meters on one line and by the
// virtual meter to answer several addresses.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace dpm::link {

// Nothing when the text is no such list.
std::optional<std::vector<std::uint8_t>> parse_address_list(std::string_view text);

} // namespace dpm::link
