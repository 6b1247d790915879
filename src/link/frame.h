#pragma once
// Byte level of the meter link: the two request frames we send (read holding
// registers, write two registers), the Modbus RTU CRC-16 and the big-endian
// value codecs. Plain C++ without Qt, so the meter, the engine and the tests
// share one definition of the wire format.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace dpm::link {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;
using Word4 = std::array<std::uint8_t, 4>;

constexpr std::uint32_t kCrcPolynomial = 0xA001; // reflected 0x8005
constexpr std::uint8_t kFnReadHolding = 3;
constexpr std::uint8_t kFnWriteMultiple = 16;
constexpr int kReplyHeader = 3; // address, function code, byte count
constexpr int kWriteReplyLength = 8;

// One CRC step: eight shifts over `byte`, least significant bit first.
std::uint32_t crc_step(std::uint8_t byte, std::uint32_t polynomial, std::uint32_t crc);
std::uint16_t crc16(ByteView bytes);
// Appends the CRC, low byte first.
void append_crc(Bytes& frame);
// A frame is valid when its last two bytes are the CRC of the bytes before them.
bool crc_ok(ByteView frame);

// Function 3 request. Register counts above 255 go out with a non-zero high
// byte (the records window reads 866 registers at once). Empty when the start
// register or the count cannot be encoded.
std::optional<Bytes> read_request(std::uint8_t address, long start, long count);
// Function 16 request for two registers carrying one 32-bit value.
std::optional<Bytes> write_request(std::uint8_t address, long start, const Word4& value);

// Reply length of a read of `count` registers.
constexpr long read_reply_length(long count) {
    return 2 * count + 5;
}

// Decoders read item a of a reply whose data start at offset p; empty when the
// item lies beyond the bytes received.
std::optional<float> get_int(ByteView rx, long a, long p);
std::optional<std::int32_t> get_long(ByteView rx, long a, long p);
std::optional<float> get_single(ByteView rx, long a, long p);

Word4 put_long(std::int32_t value);
// Reduced to 7 significant decimal digits first, so a typed value travels as typed.
Word4 put_single(float value);

// How TX_set encodes its value in the two registers.
enum class WriteKind { Integer, Single };
// The two registers of a write: an integer rounded (ties to even) as 32 bits,
// a single as IEEE; empty when an integer does not fit 32 bits.
std::optional<Word4> encode_write(WriteKind kind, float value);

} // namespace dpm::link
