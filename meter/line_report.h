#pragma once
// What happened on a line, frame by frame: who sent each frame, how long the
// line was quiet before it and what became of it. The counts add these up for
// tests and for the report dpm-meter prints when it stops.

#include "link/frame.h"

#include <QtGlobal>

#include <optional>
#include <string>

namespace dpm::meter {

enum class Direction { Request, Reply, LateReply, Echo, Noise };

enum class Verdict {
    Answered, // a reply leaves on time
    Late,     // the reply leaves after the master's time-out
    Silent,   // for one of our meters, which a fault keeps silent
    NotOurs,  // a valid frame no meter here takes
    TooSoon,  // started less than t3.5 after the frame before it: joined to it
    Collided, // a frame of ours followed it within t3.5: joined to it
    Broken,   // a pause above t1.5 inside
    BadCrc,   // too short or a wrong CRC
    Sent,     // a frame of ours (reply, echo, noise)
    // Bytes a Modbus TCP gateway cannot read as a request: dropped unanswered.
    NotModbusTcp,
};

struct LineFrame {
    Direction direction = Direction::Request;
    qint64 start_ns = 0; // its first byte on the wire (steady clock)
    qint64 end_ns = 0;   // the end of its last byte
    // Quiet time before it since the end of the frame before it on the line
    // (negative when they overlap); none for the first frame.
    std::optional<qint64> gap_ns;
    dpm::link::Bytes bytes;
    Verdict verdict = Verdict::Sent;
};

const char* direction_name(Direction d);
const char* verdict_name(Verdict v);

struct LineCounts {
    int requests = 0; // frames from the master, whatever became of them
    int answered = 0;
    int late = 0;
    int silent = 0;
    int not_ours = 0;
    int too_soon = 0;
    int collided = 0;
    int broken = 0;
    int bad_crc = 0;
    int echoes = 0;
    int noise_bursts = 0;
    int not_modbus_tcp = 0;

    void add(const LineFrame& frame);
    bool operator==(const LineCounts&) const = default;
};

// "requests 5, answered 3, late 0, ..." in the C locale.
std::string to_string(const LineCounts& counts);

} // namespace dpm::meter
