#pragma once
// What every meter on a serial line hears of the master: its bytes on a
// modelled wire, cut into frames by silence as a real meter's receiver cuts
// them. A pseudo-terminal hands over a whole write at once, so each chunk's
// bytes are laid on the wire from the moment it arrived (or from the end of
// the master's bytes still on the wire before it), one byte time each.
//
// A frame ends t3.5 after its last byte. A pause above t1.5 inside breaks it.
// A frame that starts less than t3.5 after the end of the frame before it on
// the line (the master's own, a reply, an echo, noise) is joined to that one,
// and so is a frame that one of ours follows within t3.5: no meter can read
// it. Plain logic on time stamps, so every case replays exactly.

#include "line_report.h"
#include "line_timing.h"

#include "link/frame.h"

#include <optional>

namespace dpm::meter {

class SilenceFramer {
public:
    struct Ended {
        LineFrame frame;              // a Request, its verdict not yet given
        std::optional<Verdict> fault; // TooSoon, Collided, Broken or BadCrc; none: readable
    };
    struct Heard {
        qint64 start_ns = 0;         // where these bytes begin on the wire
        std::optional<Ended> before; // the frame their silence ended, when they start a new one
    };

    // Bytes from the master, read at `arrival_ns`, at the line's timing then.
    Heard heard(dpm::link::ByteView bytes, qint64 arrival_ns, const LineTiming& timing);
    // When the frame being heard ends: t3.5 after its last byte; none without one.
    std::optional<qint64> end_due() const;
    // That frame, once its silence is over at `now_ns`.
    std::optional<Ended> take_ended(qint64 now_ns);

    // One of our frames goes on the wire from `start_ns` until about
    // `planned_end_ns`; a frame of the master's still open is joined to it
    // (or, when its silence was over by then, ends as it is).
    std::optional<Ended> ours_started(qint64 start_ns, qint64 planned_end_ns);
    // Our frame's last byte was written at `end_ns`.
    void ours_ended(qint64 end_ns);
    // The echo of the master's bytes was heard until `end_ns`.
    void echoed(qint64 end_ns);

    // The end of the master's last byte on the wire: our frames wait for it.
    qint64 master_busy_until() const { return master_end_; }
    // The end of the last frame on the line, the one being heard included.
    std::optional<qint64> last_end() const;

private:
    struct Open {
        LineFrame frame;
        qint64 t35_ns = 0; // at the rate of its last bytes
        bool too_soon = false;
        bool collided = false;
        bool broken = false;
    };
    Ended close();
    void quiet_from(qint64 end_ns);

    std::optional<Open> open_;
    qint64 master_end_ = 0;
    std::optional<qint64> quiet_since_; // the end of the last frame that has ended
    bool ours_on_wire_ = false;
    qint64 ours_end_ = 0; // planned, while on the wire
};

} // namespace dpm::meter
