#include "agent/segment_reader.h"

#include "agent/poll_record_codec.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace dpm::agent {

namespace {
// Far above the largest record, so a record always fits once the buffer is filled from its start.
constexpr std::size_t kBufferSize = 64 * 1024;
static_assert(kBufferSize > 8 * kMaxRecordSize);
// More records than a segment can hold: a seq beyond is no record of this segment.
constexpr std::uint64_t kMaxRecordsAfter =
    (std::uint64_t{1} << 32) / (kRecordFrameSize + kMinRecordBody);

// Reads up to `size` bytes at `offset`: the count read (short only at the file's end), or -1.
qint64 read_at(int fd, std::uint8_t* to, std::size_t size, qint64 offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, to + done, size - done, offset + static_cast<qint64>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<qint64>(done);
}
} // namespace

SegmentReader::SegmentReader(int fd, qint64 offset)
    : fd_(fd), buffer_(kBufferSize), buffer_start_(offset), offset_(offset) {}

void SegmentReader::seek(qint64 offset) {
    offset_ = offset;
}

bool SegmentReader::fill() {
    const qint64 n = read_at(fd_, buffer_.data(), buffer_.size(), offset_);
    if (n < 0) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        buffered_ = 0;
        return false;
    }
    buffer_start_ = offset_;
    buffered_ = static_cast<std::size_t>(n);
    return true;
}

SegmentReader::Step SegmentReader::next(std::uint64_t expected_seq, PollRecord* out) {
    for (bool filled = false;; filled = true) {
        const bool inside =
            offset_ >= buffer_start_ && offset_ <= buffer_start_ + static_cast<qint64>(buffered_);
        const std::size_t at = inside ? static_cast<std::size_t>(offset_ - buffer_start_) : 0;
        const std::span<const std::uint8_t> ahead =
            inside ? std::span<const std::uint8_t>(buffer_).subspan(at, buffered_ - at)
                   : std::span<const std::uint8_t>();
        const DecodedRecord d = decode_record(ahead, out);
        if (d.status == RecordStatus::corrupt) return Step::corrupt;
        if (d.status == RecordStatus::ok) {
            if (d.seq != expected_seq) return Step::corrupt;
            offset_ += static_cast<qint64>(d.size);
            return Step::record;
        }
        // Incomplete in the buffer: read on from the record's start, once;
        // still incomplete then, the file ends there.
        if (filled) return ahead.empty() ? Step::end : Step::torn;
        if (!fill()) return Step::failed;
    }
}

std::uint64_t records_after(int fd, qint64 offset, std::uint64_t first_seq) {
    std::vector<std::uint8_t> buffer(kBufferSize);
    std::uint64_t found = 0;
    std::uint64_t last_seq = 0;
    qint64 at = offset + 1; // the record at `offset` is the one that failed
    for (;;) {
        const qint64 n = read_at(fd, buffer.data(), buffer.size(), at);
        if (n <= 0) return found;
        const auto bytes = std::span<const std::uint8_t>(buffer).first(static_cast<std::size_t>(n));
        std::size_t k = 0;
        // Records starting in this window; the last kMaxRecordSize bytes
        // are looked at again from the next window, unless the file ends.
        const bool last_window = static_cast<std::size_t>(n) < buffer.size();
        const std::size_t limit = last_window ? bytes.size() : bytes.size() - kMaxRecordSize;
        while (k < limit) {
            // The seq first: a checksum is worth computing only for one in reach.
            if (bytes.size() - k >= kRecordFrameSize + 8) {
                std::uint64_t seq = 0;
                for (int b = 7; b >= 0; --b)
                    seq = seq << 8 | bytes[k + kRecordFrameSize + b];
                if (seq < first_seq || seq - first_seq > kMaxRecordsAfter) {
                    ++k;
                    continue;
                }
            }
            const DecodedRecord d = decode_record(bytes.subspan(k), nullptr);
            if (d.status == RecordStatus::ok && d.seq >= first_seq &&
                (found == 0 || d.seq > last_seq)) {
                ++found;
                last_seq = d.seq;
                k += d.size;
            } else {
                ++k;
            }
        }
        if (last_window) return found;
        at += static_cast<qint64>(k);
    }
}

} // namespace dpm::agent
