/*
 * Gathers the master's bytes into one open frame and gives a verdict when that frame closes. It
 * closes by new bytes after a silence, by the caller's timer through take_ended, or by a reply
 * going out; each way ends in close, which also moves the quiet mark that the next frame's gap is
 * measured from. Calls to ours_started and ours_ended must come in pairs, since a frame begun
 * between them counts as too soon.
 */
#include "silence_framer.h"

#include "rtu_responder.h"

#include <algorithm>

namespace dpm::meter {

SilenceFramer::Heard SilenceFramer::heard(dpm::link::ByteView bytes, qint64 arrival_ns,
                                          const LineTiming& timing) {
    Heard h;
    if (bytes.empty()) return h;
    // Bytes read at 100 while earlier ones occupy the wire until 150 start at 150.
    h.start_ns = std::max(arrival_ns, master_end_);
    // The silence is judged at the shorter of the rates before and now, so a
    // rate the client changes ends the frame where the timer would have.
    if (open_ && h.start_ns >= master_end_ + std::min(open_->t35_ns, timing.t35_ns))
        h.before = close();
    if (open_) {
        // A pause between t1.5 and t3.5 keeps the bytes in this frame but marks it.
        if (h.start_ns - master_end_ > timing.t15_ns) open_->broken = true;
    } else {
        Open o;
        o.frame.direction = Direction::Request;
        o.frame.start_ns = h.start_ns;
        std::optional<qint64> before = quiet_since_;
        // While our frame is being sent its planned end stands in for the real one, so the gap can
        // be negative: a start at 100 against an end at 130 gives -30.
        if (ours_on_wire_) before = std::max(before.value_or(ours_end_), ours_end_);
        if (before) o.frame.gap_ns = h.start_ns - *before;
        o.too_soon = ours_on_wire_ || (before && h.start_ns < *before + timing.t35_ns);
        open_ = std::move(o);
    }
    open_->frame.bytes.insert(open_->frame.bytes.end(), bytes.begin(), bytes.end());
    open_->t35_ns = timing.t35_ns;
    master_end_ = h.start_ns + static_cast<qint64>(bytes.size()) * timing.byte_ns;
    return h;
}

std::optional<qint64> SilenceFramer::end_due() const {
    if (!open_) return std::nullopt;
    return master_end_ + open_->t35_ns;
}

std::optional<SilenceFramer::Ended> SilenceFramer::take_ended(qint64 now_ns) {
    if (!open_ || now_ns < master_end_ + open_->t35_ns) return std::nullopt;
    return close();
}

std::optional<SilenceFramer::Ended> SilenceFramer::ours_started(qint64 start_ns,
                                                                qint64 planned_end_ns) {
    std::optional<Ended> ended;
    if (open_) {
        if (start_ns < master_end_ + open_->t35_ns) open_->collided = true;
        ended = close();
    }
    ours_on_wire_ = true;
    ours_end_ = planned_end_ns;
    return ended;
}

void SilenceFramer::ours_ended(qint64 end_ns) {
    ours_on_wire_ = false;
    quiet_from(end_ns);
}

void SilenceFramer::echoed(qint64 end_ns) {
    quiet_from(end_ns);
}

std::optional<qint64> SilenceFramer::last_end() const {
    if (!open_) return quiet_since_;
    return std::max(quiet_since_.value_or(master_end_), master_end_);
}

void SilenceFramer::quiet_from(qint64 end_ns) {
    // The mark only moves forward, so an earlier end reported late cannot lengthen the next gap.
    quiet_since_ = std::max(quiet_since_.value_or(end_ns), end_ns);
}

SilenceFramer::Ended SilenceFramer::close() {
    Ended e;
    e.frame = std::move(open_->frame);
    e.frame.end_ns = master_end_;
    // A whole request with more bytes after it: the master started its next
    // one inside t3.5 of the first, and the two are one frame now.
    const auto length = request_length(e.frame.bytes);
    // Two 8-byte requests run together make 16 bytes whose first 8 pass the CRC alone.
    const bool joined =
        length && e.frame.bytes.size() > *length && starts_with_request(e.frame.bytes);
    if (open_->too_soon || joined)
        e.fault = Verdict::TooSoon;
    else if (open_->collided)
        e.fault = Verdict::Collided;
    else if (open_->broken)
        e.fault = Verdict::Broken;
    else if (e.frame.bytes.size() < 4 || !dpm::link::crc_ok(e.frame.bytes))
        e.fault = Verdict::BadCrc;
    open_.reset();
    quiet_from(master_end_);
    return e;
}

} // namespace dpm::meter
