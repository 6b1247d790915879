/*
 * Pins the wire format of the link layer byte by byte, without a port or a meter. Requests are
 * built and compared with complete frames, the CRC is checked on its own and over whole replies,
 * and the codecs are run in both directions between values and big-endian bytes. Builders and
 * decoders return optionals, so input that cannot be encoded or read shows up as an empty result.
 * The tests share no state and can run in any order.
 */
#include "link/frame.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <limits>

#include <cstring>

using namespace dpm::link;

namespace {
// The text must hold whole pairs of digits to give the intended bytes; the iterator pair copies
// them, so the result outlives the temporary array.
Bytes hex(const char* text) {
    const QByteArray b = QByteArray::fromHex(text);
    return Bytes(b.begin(), b.end());
}
} // namespace

struct RequestCase {
    const char* what;
    std::optional<Bytes> built;
    const char* expected;
};

TEST(Frame, RequestsMatchKnownVectors) {
    const RequestCase cases[] = {
        {"read 52 registers at 0x0100", read_request(1, 0x0100, 52), "010301000034 45E1"},
        {"read page position", read_request(1, 0, 2), "010300000002 C40B"},
        {"read model string", read_request(1, 2, 3), "010300020003 A40B"},
        {"read parameter at 64", read_request(1, 64, 2), "010300400002 C5DF"},
        {"page select 0", write_request(1, 0, put_long(0)), "01100000000204 00000000 F3AF"},
        {"alarm master on", write_request(1, 154, put_long(1)), "0110009A000204 00000001 BB7C"},
    };
    for (const auto& c : cases) {
        // A refused request ends the test here, because the next line dereferences the optional.
        ASSERT_TRUE(c.built) << c.what;
        EXPECT_EQ(*c.built, hex(QByteArray(c.expected).replace(' ', "").constData())) << c.what;
    }
}

TEST(Frame, RecordReadsCarryACountAbove255) {
    const auto frame = read_request(1, 6, 866);
    ASSERT_TRUE(frame);
    // 866 is 0x0362, so the count goes out as 0x03 then 0x62 (3 * 256 + 98); a count cut to one
    // byte would lose the 3.
    EXPECT_EQ((*frame)[4], 0x03);
    EXPECT_EQ((*frame)[5], 0x62);
    EXPECT_TRUE(crc_ok(*frame));
    // Two bytes per register plus five around them: 2 * 866 + 5 = 1737.
    EXPECT_EQ(read_reply_length(866), 1737);
}

TEST(Frame, AddressesOutsideTheRegisterSpaceCannotBeEncoded) {
    EXPECT_FALSE(read_request(1, -1, 2));
    EXPECT_FALSE(read_request(1, 65536, 2));
    // A count of zero is refused even at a valid address.
    EXPECT_FALSE(read_request(1, 0, 0));
    EXPECT_FALSE(write_request(1, 70000, put_long(0)));
    // 65535 is the last register, so one register there still fits.
    EXPECT_TRUE(read_request(1, 65535, 1));
}

TEST(Crc, StandardCheckValue) {
    const char* digits = "123456789";
    const Bytes b(digits, digits + std::strlen(digits));
    EXPECT_EQ(crc16(b), 0x4B37);
    // 40961 is 0xA001, the bit-reversed polynomial of the Modbus CRC.
    EXPECT_EQ(crc_step('1', kCrcPolynomial, 0xFFFF), crc_step('1', 40961, 0xFFFF));
}

TEST(Crc, ReplyIsJudgedByItsCrcAlone) {
    Bytes good = hex("0103040000000A7A34"); // valid 2-register reply
    EXPECT_TRUE(crc_ok(good)) << "fixture reply";

    Bytes wrong_crc = good;
    // Flips one bit of the last CRC byte, 0x34 to 0x35; the payload stays intact.
    wrong_crc.back() ^= 0x01;
    EXPECT_FALSE(crc_ok(wrong_crc));

    // Another address and function code, but a CRC that matches: valid.
    Bytes other{0x07, 0x04, 0x02, 0x12, 0x34};
    append_crc(other);
    EXPECT_TRUE(crc_ok(other));

    // Two bytes could hold a CRC but nothing for it to cover.
    EXPECT_FALSE(crc_ok(Bytes{0x01, 0x02}));
}

TEST(Codecs, DecodeBigEndianValues) {
    const Bytes rx = hex("010308"
                         "435C0000"
                         "FFFE"
                         "8000"
                         "FFFFFFFE");
    // Arguments are the item number and the offset of item 0, and an item is as wide as its type.
    // Integer item 2 starts at 3 + 2 * 2 = 7 (FFFE), while long item 2 starts at 3 + 4 * 2 = 11
    // (FFFFFFFE). The buffer is 15 bytes long, so long item 3, at 15, is already outside.
    EXPECT_EQ(get_single(rx, 0, 3), 220.0f);
    EXPECT_EQ(get_int(rx, 2, 3), -2.0f);
    EXPECT_EQ(get_int(rx, 3, 3), -32768.0f);
    EXPECT_EQ(get_long(rx, 2, 3), -2);
    // Items beyond the received bytes are refused, not read.
    EXPECT_FALSE(get_long(rx, 3, 3));
    EXPECT_FALSE(get_int(rx, 6, 3));
    EXPECT_FALSE(get_single(rx, -1, 3));
    // Huge item numbers and offsets are refused before any arithmetic overflows.
    const long huge = std::numeric_limits<long>::max();
    EXPECT_FALSE(get_single(rx, huge / 2, 3));
    EXPECT_FALSE(get_long(rx, huge, 3));
    EXPECT_FALSE(get_int(rx, 0, huge));
    EXPECT_FALSE(get_int(rx, huge / 2 + 1, 0));
}

TEST(Codecs, EncodeValues) {
    struct Case {
        Word4 got;
        Word4 expected;
    } cases[] = {
        {put_single(1.5f), {0x3F, 0xC0, 0x00, 0x00}},
        {put_single(1.25f), {0x3F, 0xA0, 0x00, 0x00}},
        {put_long(1), {0x00, 0x00, 0x00, 0x01}},
        {put_long(3), {0x00, 0x00, 0x00, 0x03}},
        {put_long(-2), {0xFF, 0xFF, 0xFF, 0xFE}},
        {put_long(static_cast<std::int32_t>(0x80000000u)), {0x80, 0x00, 0x00, 0x00}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected);
}

TEST(Codecs, SinglesTravelWithSevenSignificantDigits) {
    // Typed values with up to 7 digits arrive as the nearest single.
    EXPECT_EQ(put_single(0.1f), (Word4{0x3D, 0xCC, 0xCC, 0xCD}));
    // 1234.5678 has 8 digits: it travels as 1234.568.
    const Word4 w = put_single(1234.5678f);
    // Three filler bytes take the place of the reply header, so item 0 starts at offset 3 as in a
    // received frame.
    const Bytes rx{0, 0, 0, w[0], w[1], w[2], w[3]};
    EXPECT_EQ(get_single(rx, 0, 3), 1234.568f);
    EXPECT_NE(get_single(rx, 0, 3), 1234.5678f);
}
