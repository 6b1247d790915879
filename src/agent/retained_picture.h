#pragma once
// The retained messages the broker should hold for this agent, and which of
// them still have to go out: the agent's availability, each meter's
// availability and the discovery configs of its sensors, and empty payloads
// that clear the topics of a forgotten meter. The MQTT output takes the next
// message due while fewer than its window are unacknowledged, so a fleet's
// discovery (512 meters: 26,624 configs) goes out paced, never queued at once.
//
// A new connection makes the availability texts due again. Discovery is made
// due again in full only when the last round of it was complete and the
// connection before held (a broker restarted without its retained store gets
// it all once); after a connection that dropped soon, only what the broker
// has not acknowledged goes out, so drops never pile rounds up. A message the
// library still holds from an earlier connection stays in flight: the library
// sends it again itself.

#include "agent/mqtt_messages.h"
#include "agent/mqtt_output.h"

#include <array>
#include <bitset>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

namespace dpm::agent {

class RetainedPicture {
public:
    explicit RetainedPicture(MqttTopics topics);

    // The meter's sensors (when the identity is new or changed) and its availability.
    void announce(const MeterIdentity& meter);
    void set_available(const QString& meter, bool online);
    // Every topic of the meter cleared; the meter is gone once the broker
    // acknowledged all of it (announced again meanwhile: published again).
    void forget(const QString& meter);

    // A connection was made; `previous_held`: the one before lasted.
    void connected(bool previous_held);

    struct Slot {
        quint64 meter = 0; // 0: the agent itself
        int index = 0;     // 0: availability, 1..52: sensor 0..51
        auto operator<=>(const Slot&) const = default;
    };
    struct Message {
        Slot slot;
        QString topic;
        QByteArray payload;
        bool discovery = false;
    };
    // The next message due (nothing: all out or in flight).
    std::optional<Message> next();
    // The message went to the library with this id.
    void handed(const Slot& slot, int mid);
    // It cannot go (larger than the broker takes, refused): not due again
    // until its payload changes or a new round of discovery.
    void left_out(const Slot& slot);
    // The broker acknowledged `mid` (`refused`: with an error code). False
    // when the id is none of these messages.
    bool acknowledged(int mid, bool refused);

    int in_flight() const { return static_cast<int>(in_flight_.size()); }
    int due() const { return static_cast<int>(due_.size()); }
    // Every meter's discovery has been acknowledged (or left out).
    bool discovery_complete() const;
    // Meters known, including forgotten ones whose clearing is not acknowledged yet.
    int meters() const { return static_cast<int>(meters_.size()); }

private:
    static constexpr int kSlots = 1 + kSensors;
    struct Meter {
        quint64 seq = 0;
        QString name;
        bool forgotten = false;                // its topics are being cleared
        std::optional<MeterIdentity> identity; // none: not announced (or forgotten)
        std::optional<bool> online;            // none: not known yet
        std::array<int, kSlots> mid;           // in flight, -1 none
        std::bitset<kSlots> left_out;
    };
    // Order of the queue: the agent's availability, then the meters'
    // availability, then discovery, each meter in the order it came.
    struct Due {
        int rank;
        Slot slot;
        auto operator<=>(const Due&) const = default;
    };
    static Due due_key(const Slot& slot);
    void make_due(const Slot& slot);
    void make_discovery_due(Meter& meter);
    bool meter_due(quint64 seq) const;
    void drop_if_cleared(const Meter& meter);
    Meter& meter_named(const QString& name);
    std::optional<QByteArray> payload(const Slot& slot) const;
    bool has_discovery() const { return !topics_.discovery_prefix.isEmpty(); }

    MqttTopics topics_;
    int agent_mid_ = -1;
    std::map<QString, quint64> by_name_;
    std::map<quint64, Meter> meters_;
    quint64 next_seq_ = 1;
    std::set<Due> due_;
    std::unordered_map<int, Slot> in_flight_;
    int discovery_in_flight_ = 0;
};

} // namespace dpm::agent
