/*
 * Builds request frames and turns reply bytes into numbers, with no state between calls. Both
 * request builders refuse what does not fit their fields, lay out the header and let append_crc
 * close the frame. The decoders all go through word_at, whose bounds check makes a short reply an
 * empty result instead of a read past the buffer. encode_write produces the four bytes that
 * write_request carries.
 */
#include "link/frame.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace dpm::link {

std::uint32_t crc_step(std::uint8_t byte, std::uint32_t polynomial, std::uint32_t crc) {
    for (int i = 0; i < 8; ++i) {
        // Only the lowest bits are compared, and both values shift right each round, which gives
        // the same result as XORing the whole byte into the CRC first.
        const bool differ = ((byte ^ crc) & 1U) != 0;
        crc >>= 1;
        if (differ) crc ^= polynomial;
        byte >>= 1;
    }
    return crc;
}

std::uint16_t crc16(ByteView bytes) {
    std::uint32_t crc = 0xFFFF;
    for (auto b : bytes)
        crc = crc_step(b, kCrcPolynomial, crc);
    return static_cast<std::uint16_t>(crc);
}

void append_crc(Bytes& frame) {
    const auto crc = crc16(frame);
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
}

bool crc_ok(ByteView frame) {
    // The CRC of no bytes is the start value 0xFFFF, so without this check the two bytes FF FF
    // would pass as a valid frame; below two bytes, n - 2 would wrap.
    if (frame.size() < 3) return false;
    const auto n = frame.size();
    const auto crc = crc16(frame.first(n - 2));
    return frame[n - 2] == (crc & 0xFF) && frame[n - 1] == (crc >> 8);
}

namespace {
bool is_register(long value) {
    return value >= 0 && value <= 0xFFFF;
}
std::uint8_t hi(long v) {
    return static_cast<std::uint8_t>((v >> 8) & 0xFF);
}
std::uint8_t lo(long v) {
    return static_cast<std::uint8_t>(v & 0xFF);
}
} // namespace

std::optional<Bytes> read_request(std::uint8_t address, long start, long count) {
    if (!is_register(start) || count < 1 || count > 0xFFFF) return std::nullopt;
    // Both halves of the count are sent: 866 registers is 0x0362 and goes out as 03 62.
    Bytes frame{address, kFnReadHolding, hi(start), lo(start), hi(count), lo(count)};
    append_crc(frame);
    return frame;
}

std::optional<Bytes> write_request(std::uint8_t address, long start, const Word4& value) {
    if (!is_register(start)) return std::nullopt;
    // After the start register come the register count (0, 2) and the number of data bytes (4),
    // which must match the size of Word4.
    Bytes frame{address, kFnWriteMultiple, hi(start), lo(start), 0, 2, 4};
    frame.insert(frame.end(), value.begin(), value.end());
    append_crc(frame);
    return frame;
}

namespace {
// Item a of `width` bytes from offset p; empty outside the bytes received.
// Checked before any arithmetic can overflow, whatever a and p are.
std::optional<std::uint32_t> word_at(ByteView rx, long a, long p, int width) {
    const long size = static_cast<long>(rx.size());
    // Dividing the space left, instead of multiplying a by width, keeps a huge index from
    // overflowing.
    if (a < 0 || p < 0 || p > size || a > (size - p) / width) return std::nullopt;
    const long offset = p + width * a;
    // The division still lets through an item that begins inside the data but ends outside. With 9
    // bytes, p = 3 and width 4, a = 1 passes above, yet it would need bytes 7 to 10.
    if (offset + width > size) return std::nullopt;
    std::uint32_t v = 0;
    for (int i = 0; i < width; ++i)
        v = (v << 8) | rx[static_cast<std::size_t>(offset + i)];
    return v;
}
} // namespace

std::optional<float> get_int(ByteView rx, long a, long p) {
    const auto w = word_at(rx, a, p, 2);
    if (!w) return std::nullopt;
    // The cast to 16 bits restores the sign: 0xFFFE becomes -2, not 65534.
    return static_cast<float>(static_cast<std::int16_t>(*w));
}

std::optional<std::int32_t> get_long(ByteView rx, long a, long p) {
    const auto w = word_at(rx, a, p, 4);
    if (!w) return std::nullopt;
    return static_cast<std::int32_t>(*w);
}

std::optional<float> get_single(ByteView rx, long a, long p) {
    const auto w = word_at(rx, a, p, 4);
    if (!w) return std::nullopt;
    return std::bit_cast<float>(*w);
}

Word4 put_long(std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    return {static_cast<std::uint8_t>(u >> 24), static_cast<std::uint8_t>(u >> 16),
            static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u)};
}

Word4 put_single(float value) {
    // Through decimal text in the C locale's form whatever the process's.
    char text[32];
    // Seven digits can change the value: 16777216 is written as 1.677722e+07 and travels as
    // 16777220.
    const auto written = std::to_chars(text, text + sizeof text, static_cast<double>(value),
                                       std::chars_format::general, 7);
    double parsed = value;
    std::from_chars(text, written.ptr, parsed);
    const auto reduced = static_cast<float>(parsed);
    return put_long(static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(reduced)));
}

std::optional<Word4> encode_write(WriteKind kind, float value) {
    if (kind == WriteKind::Single) return put_single(value);
    const double rounded = std::nearbyint(static_cast<double>(value)); // ties to even
    // The limits are compared as doubles, which hold them exactly. 2147483648 is refused here,
    // since casting it to 32 bits would be undefined; NaN and infinity are refused too.
    if (!std::isfinite(rounded) || rounded < std::numeric_limits<std::int32_t>::min() ||
        rounded > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return put_long(static_cast<std::int32_t>(rounded));
}

} // namespace dpm::link
