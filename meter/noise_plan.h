#pragma once
// Bursts of random bytes on a line between exchanges, as a disturbed cable
// shows them: planned by the number of the request on the line they come
// before (counted over every frame the master sent, whatever its address).

#include <map>
#include <optional>
#include <string>

namespace dpm::meter {

struct NoisePlan {
    std::map<int, int> before; // line request K -> bytes of noise before it

    // "N@K[,K...]": N bytes before each request K (1: when the line opens).
    // Returns an error text when the item cannot be read.
    std::optional<std::string> parse(const std::string& item);
    int bytes_before(int request) const {
        const auto it = before.find(request);
        return it == before.end() ? 0 : it->second;
    }
};

} // namespace dpm::meter
