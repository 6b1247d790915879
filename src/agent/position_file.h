#pragma once
// Where one output stands in the store: the seq of the last record it took,
// kept in a small file of two slots written in turn, each with a counter and
// a CRC-32. A write cut short by a crash spoils at most the slot it went to,
// and the other still holds the position before it: a position may go back
// by one acknowledgement (its records are offered again), never forward.

#include "agent/unique_fd.h"
#include "platform/result.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace dpm::agent {

class PositionFile {
public:
    // Opens the file, made when missing. existed(): it was there before;
    // stored(): the position it holds, none when neither slot is whole.
    static Result<PositionFile> open(const QString& path);
    PositionFile() = default; // no file: only to be assigned one from open()

    bool existed() const { return existed_; }
    std::optional<std::uint64_t> stored() const { return stored_; }
    // Writes `seq` into the slot not holding the newest position (made
    // durable by the store's next sync of fd()).
    Result<void> write(std::uint64_t seq);
    int fd() const { return fd_.get(); }

private:
    UniqueFd fd_;
    bool existed_ = false;
    std::optional<std::uint64_t> stored_;
    std::uint64_t counter_ = 0; // of the newest slot written
};

} // namespace dpm::agent
