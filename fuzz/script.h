#pragma once
// A fuzz input read as the arrivals a peer delivers: after two bytes that
// choose the operation, arrivals of [length lo][length hi][flags][bytes].
// Flag bit 0 ends an attempt's reply, bit 1 makes the link fail (the port does
// not open, the TCP peer closes), bit 2 loses the line after the arrival.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace dpm::fuzz {

struct Arrival {
    std::vector<std::uint8_t> bytes;
    bool ends_reply = false;
    bool link_fails = false;
    bool line_lost = false;
};

class Script {
public:
    Script(const std::uint8_t* data, std::size_t size) {
        if (size >= 1) operation = data[0];
        if (size >= 2) argument = data[1];
        std::size_t at = 2;
        while (at + 3 <= size) {
            const std::size_t n = data[at] | (std::size_t{data[at + 1]} << 8);
            const std::uint8_t flags = data[at + 2];
            at += 3;
            const std::size_t take = n < size - at ? n : size - at;
            Arrival a;
            a.bytes.assign(data + at, data + at + take);
            a.ends_reply = flags & 1;
            a.link_fails = flags & 2;
            a.line_lost = flags & 4;
            arrivals_.push_back(std::move(a));
            at += take;
        }
    }

    std::uint8_t operation = 0;
    std::uint8_t argument = 0;

    // The arrivals that answer one request: up to and including the one that ends the reply.
    std::vector<Arrival> next_reply() {
        std::vector<Arrival> out;
        while (!arrivals_.empty()) {
            out.push_back(std::move(arrivals_.front()));
            arrivals_.pop_front();
            if (out.back().ends_reply) break;
        }
        return out;
    }
    // True (and consumed) when the next arrival says the link fails before anything is sent.
    bool link_fails_now() {
        if (arrivals_.empty() || !arrivals_.front().link_fails || !arrivals_.front().bytes.empty())
            return false;
        arrivals_.pop_front();
        return true;
    }

private:
    std::deque<Arrival> arrivals_;
};

} // namespace dpm::fuzz
