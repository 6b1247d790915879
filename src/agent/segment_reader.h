#pragma once
// Reads the records of one segment file in order from a given offset,
// through a buffer of fixed size (the store's memory does not grow with the
// file), and says how the records end: at the file's end on a record's
// boundary, in the middle of one (cut short), or at one that is not whole
// and right (its checksum, lengths, indices or seq).

#include "agent/poll_record.h"
#include "agent/unique_fd.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace dpm::agent {

class SegmentReader {
public:
    enum class Step {
        record,  // the next record, with the seq expected
        end,     // the file ends after the last record
        torn,    // the file ends inside a record
        corrupt, // a record that is wrong, or not the seq expected
        failed,  // the file could not be read (error())
    };

    // Reads the file open as `fd` (not taken over), starting at `offset`.
    SegmentReader(int fd, qint64 offset);

    // The record at offset() into `out` (when given) if its seq is
    // `expected_seq`; offset() moves past it only then.
    Step next(std::uint64_t expected_seq, PollRecord* out);
    // Where the next record starts: after the last one read.
    qint64 offset() const { return offset_; }
    // Reads from another offset of the same file.
    void seek(qint64 offset);
    const QString& error() const { return error_; }

private:
    bool fill();

    int fd_;
    std::vector<std::uint8_t> buffer_;
    qint64 buffer_start_ = 0; // the file offset of buffer_[0]
    std::size_t buffered_ = 0;
    qint64 offset_;
    QString error_;
};

// The number of whole records with seqs from `first_seq` on that can still
// be found in the file after `offset`, where reading stopped at a fault:
// what cutting the file there loses. Searches byte by byte, bounded by the
// file's size.
std::uint64_t records_after(int fd, qint64 offset, std::uint64_t first_seq);

} // namespace dpm::agent
