/*
 * Puts names to what happened to a frame and adds frames up into counts. The names go into the
 * log's columns, the counts into one line of text. add() looks at the direction first and at the
 * verdict only for requests, so an exchange is counted once, by its request.
 */
#include "line_report.h"

#include <utility>

namespace dpm::meter {

// The switch has no default, so compilers that warn about unhandled enumerators point here when a
// direction is added. The question mark is left for values outside the enumeration.
const char* direction_name(Direction d) {
    switch (d) {
    case Direction::Request:
        return "request";
    case Direction::Reply:
        return "reply";
    case Direction::LateReply:
        return "late reply";
    case Direction::Echo:
        return "echo";
    case Direction::Noise:
        return "noise";
    }
    return "?";
}

const char* verdict_name(Verdict v) {
    switch (v) {
    case Verdict::Answered:
        return "answered";
    case Verdict::Late:
        return "answered late";
    case Verdict::Silent:
        return "silent (fault)";
    case Verdict::NotOurs:
        return "not ours";
    case Verdict::TooSoon:
        return "too soon: joined";
    case Verdict::Collided:
        return "collided: joined";
    case Verdict::Broken:
        return "broken";
    case Verdict::BadCrc:
        return "bad CRC";
    case Verdict::Sent:
        return "sent";
    case Verdict::NotModbusTcp:
        return "not Modbus TCP: dropped";
    }
    return "?";
}

// Takes one frame. A request that was answered raises requests and answered by one each; its
// reply, passed in later, changes nothing.
void LineCounts::add(const LineFrame& frame) {
    switch (frame.direction) {
    case Direction::Echo:
        ++echoes;
        return;
    case Direction::Noise:
        ++noise_bursts;
        return;
    case Direction::Reply:
    case Direction::LateReply:
        return; // counted with their requests
    case Direction::Request:
        break;
    }
    // Counted before the verdict is looked at, so requests is the sum of the verdict counts below
    // as long as no request carries Sent.
    ++requests;
    switch (frame.verdict) {
    case Verdict::Answered:
        ++answered;
        break;
    case Verdict::Late:
        ++late;
        break;
    case Verdict::Silent:
        ++silent;
        break;
    case Verdict::NotOurs:
        ++not_ours;
        break;
    case Verdict::TooSoon:
        ++too_soon;
        break;
    case Verdict::Collided:
        ++collided;
        break;
    case Verdict::Broken:
        ++broken;
        break;
    case Verdict::BadCrc:
        ++bad_crc;
        break;
    case Verdict::NotModbusTcp:
        ++not_modbus_tcp;
        break;
    // Sent marks frames of ours, so a request has no count for it.
    case Verdict::Sent:
        break;
    }
}

std::string to_string(const LineCounts& c) {
    // Zero counts are printed too, which keeps the fields and their order the same in every
    // report. A new count needs a line here as well as in add().
    const std::pair<const char*, int> items[] = {{"requests", c.requests},
                                                 {"answered", c.answered},
                                                 {"late", c.late},
                                                 {"silent", c.silent},
                                                 {"not ours", c.not_ours},
                                                 {"too soon", c.too_soon},
                                                 {"collided", c.collided},
                                                 {"broken", c.broken},
                                                 {"bad crc", c.bad_crc},
                                                 {"echoes", c.echoes},
                                                 {"noise bursts", c.noise_bursts},
                                                 {"not modbus tcp", c.not_modbus_tcp}};
    std::string s;
    for (const auto& [name, n] : items) {
        if (!s.empty()) s += ", ";
        s += name;
        s += ' ';
        s += std::to_string(n); // integers: no locale involved
    }
    return s;
}

} // namespace dpm::meter
