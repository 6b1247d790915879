#include "link/reply_match.h"

#include <algorithm>

namespace dpm::link {

ReplyMatcher::ReplyMatcher(Bytes request, std::size_t reply_length)
    : request_(std::move(request)), reply_length_(reply_length) {}

ReplyScan ReplyMatcher::scan(ByteView rx, bool final) const {
    ReplyScan out;
    if (request_.size() < 2) return out;
    const std::uint8_t address = request_[0];
    const std::uint8_t function = request_[1];
    const std::uint8_t exception = static_cast<std::uint8_t>(function | 0x80);
    const std::size_t n = rx.size();
    std::size_t stray_from = 0; // start of the stray bytes not yet set aside
    auto set_aside_stray = [&](std::size_t until) {
        if (until > stray_from)
            out.skipped.push_back({stray_from, until - stray_from, Skipped::Stray});
    };

    std::size_t i = 0;
    while (i < n) {
        if (rx[i] != address) {
            ++i;
            continue;
        }
        const ByteView rest = rx.subspan(i);
        // The request heard back: whole, or its beginning while it still arrives.
        const std::size_t common = std::min(rest.size(), request_.size());
        const bool echo_so_far =
            std::equal(rest.begin(), rest.begin() + static_cast<long>(common), request_.begin());
        if (echo_so_far && common == request_.size()) {
            set_aside_stray(i);
            out.skipped.push_back({i, request_.size(), Skipped::Echo});
            i += request_.size();
            stray_from = i;
            continue;
        }
        if (rest.size() < 2) {
            if (!final) return out; // the function byte is still to come
            break;
        }
        const bool is_exception = rest[1] == exception;
        // A read's reply says how many bytes it carries (where that fits its
        // byte): a reply of another read's count is no answer to this one.
        const bool other_count = !is_exception && function == kFnReadHolding &&
                                 reply_length_ - 5 <= 250 && rest.size() >= 3 &&
                                 rest[2] != reply_length_ - 5;
        if ((rest[1] == function && !other_count) || is_exception) {
            const std::size_t length = is_exception ? kExceptionLength : reply_length_;
            if (rest.size() >= length && crc_ok(rest.first(length))) {
                set_aside_stray(i);
                out.state = is_exception ? MatchState::Exception : MatchState::Reply;
                out.at = i;
                out.length = length;
                return out;
            }
            if (rest.size() < length || echo_so_far) {
                // Still arriving (a reply, or the request heard back): wait
                // for it, unless time is up.
                if (!out.partial) out.partial = i;
                if (!final) {
                    set_aside_stray(i);
                    return out;
                }
            } else if (!out.bad_crc && !is_exception) {
                out.bad_crc = i;
            }
        }
        ++i;
    }
    set_aside_stray(n);
    return out;
}

} // namespace dpm::link
