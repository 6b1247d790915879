/*
 * Keeps only the slots that are due and builds each payload from the meter's state when next()
 * picks it, so several changes before sending become one message. The caller takes next(), reports
 * handed() with the library's id or left_out(), and later acknowledged(). The slot next() returns
 * stays queued, so without a report it is offered again. A meter's sequence number ties the name
 * index, the queue and the messages in flight together.
 */
#include "agent/retained_picture.h"

namespace dpm::agent {

namespace {
const QByteArray kOnline = "online";
const QByteArray kOffline = "offline";
} // namespace

RetainedPicture::RetainedPicture(MqttTopics topics) : topics_(std::move(topics)) {}

// For meter 3, slot 0 gets rank 1 and slot 5 rank 2, so its availability sorts ahead of meter 1's
// configs although 3 is greater.
RetainedPicture::Due RetainedPicture::due_key(const Slot& slot) {
    return {slot.meter == 0 ? 0 : (slot.index == 0 ? 1 : 2), slot};
}

void RetainedPicture::make_due(const Slot& slot) {
    due_.insert(due_key(slot));
}

void RetainedPicture::make_discovery_due(Meter& meter) {
    if (!has_discovery()) return;
    for (int i = 1; i < kSlots; ++i) {
        meter.left_out.reset(static_cast<std::size_t>(i));
        make_due({meter.seq, i});
    }
}

RetainedPicture::Meter& RetainedPicture::meter_named(const QString& name) {
    const auto [at, added] = by_name_.try_emplace(name, next_seq_);
    Meter& meter = meters_[at->second];
    if (added) {
        meter.seq = next_seq_++;
        meter.name = name;
        // next() takes an id from 0 up as a message in flight, so the slots must start at -1.
        meter.mid.fill(-1);
    }
    return meter;
}

void RetainedPicture::announce(const MeterIdentity& identity) {
    Meter& meter = meter_named(identity.name);
    // forget() clears the identity, so a forgotten meter announced with the very same data still
    // counts as changed and is published again.
    const bool same = meter.identity && meter.identity->model == identity.model &&
                      meter.identity->software == identity.software &&
                      meter.identity->hardware == identity.hardware;
    if (same) return;
    meter.forgotten = false;
    meter.identity = identity;
    make_discovery_due(meter);
}

void RetainedPicture::set_available(const QString& name, bool online) {
    Meter& meter = meter_named(name); // availability even before any identification
    // A forgotten meter comes back only by being announced.
    if (meter.forgotten || meter.online == online) return;
    meter.online = online;
    meter.left_out.reset(0);
    make_due({meter.seq, 0});
}

void RetainedPicture::forget(const QString& name) {
    // Not known here, the broker may still hold it from an earlier run.
    Meter& meter = meter_named(name);
    meter.forgotten = true;
    meter.identity.reset();
    meter.online.reset();
    meter.left_out.reset(0);
    make_due({meter.seq, 0});
    make_discovery_due(meter);
}

void RetainedPicture::connected(bool previous_held) {
    make_due({0, 0});
    // Read before the loop: the first meter's configs made due would turn discovery_complete()
    // false for the meters after it.
    const bool new_round = previous_held && discovery_complete();
    for (auto& [seq, meter] : meters_) {
        if (meter.online || meter.forgotten) make_due({seq, 0});
        if (new_round && meter.identity) make_discovery_due(meter);
    }
}

// No value means there is nothing to say and next() drops the slot; an empty payload is a real
// message to send.
std::optional<QByteArray> RetainedPicture::payload(const Slot& slot) const {
    if (slot.meter == 0) return kOnline;
    const Meter& meter = meters_.at(slot.meter);
    if (meter.forgotten) return QByteArray(); // an empty retained message clears the topic
    if (slot.index > 0) {
        if (!meter.identity) return std::nullopt;
        return sensor_config_payload(topics_, *meter.identity, slot.index - 1);
    }
    if (!meter.online) return std::nullopt;
    return *meter.online ? kOnline : kOffline;
}

std::optional<RetainedPicture::Message> RetainedPicture::next() {
    for (auto it = due_.begin(); it != due_.end();) {
        const Slot slot = it->slot;
        // One message of a topic at a time: a newer payload follows the
        // acknowledgement of the one in flight.
        const bool flying =
            slot.meter == 0 ? agent_mid_ >= 0
                            : meters_.at(slot.meter).mid[static_cast<std::size_t>(slot.index)] >= 0;
        if (flying) {
            ++it;
            continue;
        }
        auto body = payload(slot);
        if (!body) {
            it = due_.erase(it);
            continue;
        }
        const QString topic =
            slot.meter == 0   ? topics_.agent_availability()
            : slot.index == 0 ? topics_.meter(meters_.at(slot.meter).name, "availability")
                              : topics_.sensor_config(meters_.at(slot.meter).name, slot.index - 1);
        return Message{slot, topic, std::move(*body), slot.index > 0};
    }
    return std::nullopt;
}

void RetainedPicture::handed(const Slot& slot, int mid) {
    // Off the queue on handing over, not on acknowledgement, so a change made while this message
    // is in flight can queue the slot afresh.
    due_.erase(due_key(slot));
    in_flight_[mid] = slot;
    if (slot.meter == 0) {
        agent_mid_ = mid;
        return;
    }
    meters_.at(slot.meter).mid[static_cast<std::size_t>(slot.index)] = mid;
    if (slot.index > 0) ++discovery_in_flight_;
}

void RetainedPicture::left_out(const Slot& slot) {
    due_.erase(due_key(slot));
    if (slot.meter == 0) return;
    Meter& meter = meters_.at(slot.meter);
    meter.left_out.set(static_cast<std::size_t>(slot.index));
    // A clearing that cannot go may be the last thing that kept a forgotten meter.
    drop_if_cleared(meter);
}

bool RetainedPicture::acknowledged(int mid, bool refused) {
    const auto at = in_flight_.find(mid);
    if (at == in_flight_.end()) return false;
    const Slot slot = at->second;
    in_flight_.erase(at);
    if (slot.meter == 0) {
        if (agent_mid_ == mid) agent_mid_ = -1;
        return true;
    }
    // The lookup finds the meter because drop_if_cleared() keeps it while one of its slots holds a
    // message id.
    Meter& meter = meters_.at(slot.meter);
    const auto index = static_cast<std::size_t>(slot.index);
    if (meter.mid[index] == mid) meter.mid[index] = -1;
    if (slot.index > 0) --discovery_in_flight_;
    if (refused) meter.left_out.set(index);
    drop_if_cleared(meter);
    return true;
}

bool RetainedPicture::discovery_complete() const {
    // Due{2, {}} sorts after ranks 0 and 1 and before the discovery entries, so the bound is the
    // first config due, or the end when there is none.
    return discovery_in_flight_ == 0 && due_.lower_bound(Due{2, {}}) == due_.end();
}

bool RetainedPicture::meter_due(quint64 seq) const {
    for (int rank : {1, 2}) {
        // With seq 3 and only meter 4's configs due, the bound lands on {2, {4, 1}}; hence the
        // check of both rank and meter.
        const auto it = due_.lower_bound(Due{rank, {seq, 0}});
        if (it != due_.end() && it->rank == rank && it->slot.meter == seq) return true;
    }
    return false;
}

void RetainedPicture::drop_if_cleared(const Meter& meter) {
    if (!meter.forgotten || meter_due(meter.seq)) return;
    for (int mid : meter.mid)
        if (mid >= 0) return;
    // `meter` refers into meters_, so its name and number are used before the erase ends it;
    // callers must not touch the reference afterwards.
    const quint64 seq = meter.seq;
    by_name_.erase(meter.name);
    meters_.erase(seq);
}

} // namespace dpm::agent
