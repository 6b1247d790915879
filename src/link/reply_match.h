#pragma once
// Which received bytes answer a request. RTU frames carry no transaction
// number, so a reply counts only when its address and function are the
// request's (the function with 0x80 set: an exception) and its length is the
// one the function and count give, with a good CRC. Everything else on the
// line is set aside: an exact echo of the request (a two-wire adapter that
// hears itself), a late reply of an earlier exchange or of another meter,
// noise, the tail of a reply that timed out. Plain C++, shared by the engine
// and the fuzz harness.

#include "link/frame.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace dpm::link {

enum class Skipped {
    Echo, // the request itself, heard back
    Stray // bytes that answer nothing this exchange asked
};

struct SkippedBytes {
    std::size_t at = 0;
    std::size_t length = 0;
    Skipped kind = Skipped::Stray;
};

enum class MatchState {
    Waiting,   // no answer among the bytes yet
    Reply,     // the reply, at [at, at + length)
    Exception, // the meter's exception reply, at [at, at + length)
};

// What the bytes received so far hold, in order: what was skipped, then the
// answer if there is one. Bytes after the answer are not looked at.
struct ReplyScan {
    MatchState state = MatchState::Waiting;
    std::size_t at = 0;
    std::size_t length = 0;
    std::vector<SkippedBytes> skipped;
    // Waiting only: where a frame of the request's address and function
    // starts that has not all arrived (a reply cut short, when time runs out)...
    std::optional<std::size_t> partial;
    // ...and where one of the reply's full length starts whose CRC failed.
    std::optional<std::size_t> bad_crc;
};

class ReplyMatcher {
public:
    // `request` as sent; `reply_length` the length of its whole reply.
    ReplyMatcher(Bytes request, std::size_t reply_length);

    // Scans `received` from its first byte. Until `final`, a frame that may
    // still be growing (an echo or a reply not yet complete) is waited for;
    // `final` (the time-out) skips what never completed to find what follows.
    ReplyScan scan(ByteView received, bool final = false) const;

    const Bytes& request() const { return request_; }
    std::size_t reply_length() const { return reply_length_; }

private:
    Bytes request_;
    std::size_t reply_length_;
};

// Exceptions are five bytes: address, function | 0x80, code, CRC.
constexpr std::size_t kExceptionLength = 5;

} // namespace dpm::link
