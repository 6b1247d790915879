#pragma once
// The bytes of the poll store's segment files: a header naming the format
// and the segment's first record, then records one after another, each as
// its length and a CRC-32 ahead of what it holds. Everything read is checked
// before it is used: a length out of range, a checksum that does not match,
// a quantity or block that does not exist, a name that is not UTF-8 or a
// value that is not a number makes the record corrupt, never a crash.

#include "agent/poll_record.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace dpm::agent {

// "DPMPOLLS", the format's version, the first record's seq, a CRC-32 of the 20 bytes before it.
inline constexpr std::size_t kSegmentHeaderSize = 24;
inline constexpr std::uint32_t kSegmentVersion = 1;

// A record: u32 length of the body, u32 CRC-32 of the length's four bytes
// and the body, then the body: u64 seq, i64 time_ms, u8 name length, the
// name (UTF-8), u8 sample count, and per sample a byte (quantity index * 4 +
// block) and the value as a little-endian IEEE double.
inline constexpr std::size_t kRecordFrameSize = 8;
inline constexpr std::size_t kMaxMeterNameBytes = 255;
inline constexpr std::size_t kMaxSamples = 13 * 4; // every quantity of the four blocks
inline constexpr std::size_t kMinRecordBody = 8 + 8 + 1 + 1;
inline constexpr std::size_t kMaxRecordBody = kMinRecordBody + kMaxMeterNameBytes + kMaxSamples * 9;
inline constexpr std::size_t kMaxRecordSize = kRecordFrameSize + kMaxRecordBody;

std::uint32_t crc32_of(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

QByteArray segment_header(std::uint64_t first_seq);
// The first seq the header names; none when it is not a header of this version.
std::optional<std::uint64_t> read_segment_header(std::span<const std::uint8_t> bytes);
// The version a header of any version names (for refusing a newer store), none when it is no
// header.
std::optional<std::uint32_t> segment_header_version(std::span<const std::uint8_t> bytes);

// Why a record cannot be stored: a meter name too long, too many samples, a
// quantity not among the published ones, a value that is not a number.
std::optional<QString> record_fault(const QString& meter, const std::vector<Sample>& samples);

// Appends the record's bytes to `out` (the record passed record_fault()).
void encode_record(std::uint64_t seq, qint64 time_ms, const QString& meter,
                   const std::vector<Sample>& samples, QByteArray& out);

enum class RecordStatus { ok, incomplete, corrupt };
struct DecodedRecord {
    RecordStatus status = RecordStatus::corrupt;
    std::size_t size = 0;  // the record's bytes when ok
    std::uint64_t seq = 0; // its seq when ok
};

// The record at the start of `bytes`, into `out` when given (none: checked
// only, as when a reader skips records): incomplete when `bytes` ends before
// the length it gives (more may follow, or the file was cut there).
DecodedRecord decode_record(std::span<const std::uint8_t> bytes, PollRecord* out);

} // namespace dpm::agent
