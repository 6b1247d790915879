/*
 * Turns polls into the bytes of a segment file and back, with integers little-endian whatever the
 * machine. A record is meant to pass record_fault() first, which refuses what the format cannot
 * hold, since encode_record() checks nothing itself. Reading starts with the segment header and
 * goes on with decode_record(), whose returned size tells the caller where the next record begins.
 * Headers and records are checked with the same CRC-32 function, and no state is kept between
 * calls.
 */
#include "agent/poll_record_codec.h"

#include <zlib.h>

#include <bit>
#include <cmath>
#include <cstring>

namespace dpm::agent {

namespace {

constexpr char kMagic[8] = {'D', 'P', 'M', 'P', 'O', 'L', 'L', 'S'};

void put_u32(QByteArray& out, std::uint32_t v) {
    for (int k = 0; k < 4; ++k)
        out.append(static_cast<char>((v >> (8 * k)) & 0xFF));
}
void put_u64(QByteArray& out, std::uint64_t v) {
    for (int k = 0; k < 8; ++k)
        out.append(static_cast<char>((v >> (8 * k)) & 0xFF));
}
std::uint32_t get_u32(const std::uint8_t* p) {
    // Each byte is widened to 32 bits before its shift: left as a promoted int, a top byte of 0x80
    // or more shifted by 24 would run into the sign bit.
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}
std::uint64_t get_u64(const std::uint8_t* p) {
    return std::uint64_t{get_u32(p)} | std::uint64_t{get_u32(p + 4)} << 32;
}
std::span<const std::uint8_t> bytes_of(const QByteArray& b, qsizetype from = 0) {
    return {reinterpret_cast<const std::uint8_t*>(b.constData()) + from,
            static_cast<std::size_t>(b.size() - from)};
}

// Compares addresses, not contents, so a sample must point into kQuantities itself; a copy of an
// entry gives -1. The index goes into the files, so reordering the table would change what stored
// records mean.
int quantity_index(const Quantity* q) {
    for (std::size_t k = 0; k < kQuantities.size(); ++k)
        if (q == &kQuantities[k]) return static_cast<int>(k);
    return -1;
}

} // namespace

// Passing an earlier result as `crc` carries the sum on, so that bytes lying apart are summed as
// one run; 0 begins a new sum.
std::uint32_t crc32_of(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
    // zlib takes a length of uInt; records and headers are far below it.
    return static_cast<std::uint32_t>(::crc32(crc, bytes.data(), static_cast<uInt>(bytes.size())));
}

QByteArray segment_header(std::uint64_t first_seq) {
    QByteArray h(kMagic, sizeof kMagic);
    put_u32(h, kSegmentVersion);
    put_u64(h, first_seq);
    // The sum is taken before put_u32() appends, so it covers the magic, the version and the seq:
    // 8 + 4 + 8 = 20 bytes.
    put_u32(h, crc32_of(bytes_of(h)));
    return h;
}

std::optional<std::uint32_t> segment_header_version(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kSegmentHeaderSize || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return std::nullopt;
    if (crc32_of(bytes.first(20)) != get_u32(bytes.data() + 20)) return std::nullopt;
    return get_u32(bytes.data() + 8);
}

std::optional<std::uint64_t> read_segment_header(std::span<const std::uint8_t> bytes) {
    // An empty optional equals no version, so bytes that are no header and a header of another
    // version both end here.
    if (segment_header_version(bytes) != kSegmentVersion) return std::nullopt;
    return get_u64(bytes.data() + 12);
}

std::optional<QString> record_fault(const QString& meter, const std::vector<Sample>& samples) {
    if (meter.toUtf8().size() > static_cast<qsizetype>(kMaxMeterNameBytes))
        return QStringLiteral("the meter's name is longer than %1 bytes").arg(kMaxMeterNameBytes);
    if (samples.size() > kMaxSamples)
        return QStringLiteral("a poll holds more than %1 values").arg(kMaxSamples);
    for (const Sample& s : samples) {
        // The block must stay within 0 to 3, or index * 4 + block could not be taken apart again
        // when read.
        if (quantity_index(s.quantity) < 0 || s.block < 0 || s.block > 3)
            return QStringLiteral("a value of no published quantity");
        if (!std::isfinite(s.value)) return QStringLiteral("a value that is no number");
    }
    return std::nullopt;
}

void encode_record(std::uint64_t seq, qint64 time_ms, const QString& meter,
                   const std::vector<Sample>& samples, QByteArray& out) {
    const QByteArray name = meter.toUtf8();
    const qsizetype start = out.size();
    // A name of 5 bytes and 3 samples give 18 + 5 + 27 = 50, so the whole record takes 58 bytes
    // with its frame.
    const std::size_t body =
        kMinRecordBody + static_cast<std::size_t>(name.size()) + samples.size() * 9;
    put_u32(out, static_cast<std::uint32_t>(body));
    put_u32(out, 0); // the CRC, once the body is there
    put_u64(out, seq);
    put_u64(out, static_cast<std::uint64_t>(time_ms));
    out.append(static_cast<char>(name.size()));
    out.append(name);
    out.append(static_cast<char>(samples.size()));
    for (const Sample& s : samples) {
        out.append(static_cast<char>(quantity_index(s.quantity) * 4 + s.block));
        put_u64(out, std::bit_cast<std::uint64_t>(s.value));
    }
    const auto record = bytes_of(out, start);
    // The sum runs over the length and then the body, passing over the CRC field between them.
    // `out` may already hold other bytes, hence the offsets from `start`.
    std::uint32_t crc = crc32_of(record.first(4));
    crc = crc32_of(record.subspan(kRecordFrameSize), crc);
    for (int k = 0; k < 4; ++k)
        out[start + 4 + k] = static_cast<char>((crc >> (8 * k)) & 0xFF);
}

DecodedRecord decode_record(std::span<const std::uint8_t> bytes, PollRecord* out) {
    if (bytes.size() < kRecordFrameSize) return {RecordStatus::incomplete};
    const std::uint32_t body = get_u32(bytes.data());
    // The length is judged before it is waited for: a garbage length would otherwise read as a
    // record still incomplete, however many bytes followed.
    if (body < kMinRecordBody || body > kMaxRecordBody) return {RecordStatus::corrupt};
    const std::size_t size = kRecordFrameSize + body;
    if (bytes.size() < size) return {RecordStatus::incomplete};
    std::uint32_t crc = crc32_of(bytes.first(4));
    crc = crc32_of(bytes.subspan(kRecordFrameSize, body), crc);
    if (crc != get_u32(bytes.data() + 4)) return {RecordStatus::corrupt};

    // The checksum matched: still every length and index is checked, since
    // a record of another build or a forged one must not be trusted further.
    const std::uint8_t* p = bytes.data() + kRecordFrameSize;
    const std::uint8_t* const end = p + body;
    const std::uint64_t seq = get_u64(p);
    const auto time_ms = static_cast<qint64>(get_u64(p + 8));
    const std::size_t name_size = p[16];
    p += 17;
    // The 1 is the sample count's byte, which must still fit after the name.
    if (static_cast<std::size_t>(end - p) < name_size + 1) return {RecordStatus::corrupt};
    const QByteArrayView name(p, static_cast<qsizetype>(name_size));
    if (!name.isValidUtf8()) return {RecordStatus::corrupt};
    p += name_size;
    const std::size_t count = *p++;
    // The samples must fill the rest of the body exactly; spare bytes at its end make the record
    // corrupt too.
    if (count > kMaxSamples || static_cast<std::size_t>(end - p) != count * 9)
        return {RecordStatus::corrupt};
    std::vector<Sample> samples;
    if (out) samples.reserve(count);
    for (std::size_t k = 0; k < count; ++k, p += 9) {
        // Undoes the encoding: a byte of 22 is quantity 5 (22 / 4) in block 2 (22 % 4).
        const std::size_t index = p[0] / 4;
        const int block = p[0] % 4;
        const double value = std::bit_cast<double>(get_u64(p + 1));
        if (index >= kQuantities.size() || !std::isfinite(value)) return {RecordStatus::corrupt};
        if (out) samples.push_back({&kQuantities[index], block, value});
    }
    // Written only once every check has passed, so a corrupt or incomplete record leaves the
    // caller's `out` as it was.
    if (out) {
        out->seq = seq;
        out->time_ms = time_ms;
        out->meter = QString::fromUtf8(name);
        out->samples = std::move(samples);
    }
    return {RecordStatus::ok, size, seq};
}

} // namespace dpm::agent
