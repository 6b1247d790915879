// The virtual meter behind a gateway that translates to Modbus TCP: requests
// cut from the stream by their headers, every reply with its request's
// transaction, the unit picking the meter of a bus, the meters' faults as a
// gateway hands them on (0x0B where nothing usable came), and what is no
// Modbus TCP dropped.

#include "line_master.h"
#include "mbap_gateway.h"

#include "link/frame.h"

#include <QTcpSocket>
#include <gtest/gtest.h>

#include <optional>

using namespace dpm::meter;
using dpm::link::Bytes;
using dpm::test::MeterThread;

namespace {

// steady_ns() counts nanoseconds, so the table's millisecond bounds are multiplied by this before
// they are compared with a Received's times.
constexpr qint64 kMs = 1'000'000;

// The Modbus TCP frame of an RTU frame: header, unit and PDU, its CRC left off.
Bytes mbap(std::uint16_t transaction, const Bytes& rtu, std::uint16_t protocol = 0) {
    // The length field counts the unit and the PDU but not the six header bytes before them. An
    // eight-byte read request loses its two CRC bytes, so the field says 6 and the whole frame is
    // 12 bytes. `rtu` must hold at least its CRC, or the subtraction wraps.
    const std::size_t follows = rtu.size() - 2;
    Bytes out{static_cast<std::uint8_t>(transaction >> 8), static_cast<std::uint8_t>(transaction),
              static_cast<std::uint8_t>(protocol >> 8),    static_cast<std::uint8_t>(protocol),
              static_cast<std::uint8_t>(follows >> 8),     static_cast<std::uint8_t>(follows)};
    out.insert(out.end(), rtu.begin(), rtu.end() - 2);
    return out;
}
Bytes read_of(std::uint8_t unit, long start, long count) {
    // The result is dereferenced unchecked, so the range asked for must be one read_request
    // accepts.
    return *dpm::link::read_request(unit, start, count);
}
std::size_t word(const Bytes& b, std::size_t at) {
    // High byte first, as the header's fields are sent; `at + 1` must lie within `b`.
    return (std::size_t{b[at]} << 8) | b[at + 1];
}

// With no reply `bytes` is empty and `first_ns` stays 0, so a time check must first make sure that
// something came.
struct Received {
    Bytes bytes;
    qint64 sent_ns = 0;
    qint64 first_ns = 0; // when the first byte came
};

// Sends `out` over a new connection and collects what comes back until
// `expect` bytes came or `quiet_ms` passed without any.
Received exchange(quint16 port, const Bytes& out, std::size_t expect, int quiet_ms) {
    Received r;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(3000)) return r;
    // The clock is read before the write, so the span up to `first_ns` contains the meter's whole
    // wait. Read afterwards, it could make a correct delay look too short.
    r.sent_ns = steady_ns();
    socket.write(reinterpret_cast<const char*>(out.data()), static_cast<qint64>(out.size()));
    socket.flush();
    // `quiet_ms` starts again with each wait, so it limits the gap between pieces and not the
    // whole exchange. readAll() may take more than `expect` bytes, and these stay in the result,
    // where a comparison shows them. With `expect` at 0 the loop would not listen at all, so a
    // caller that expects silence has to ask for one byte.
    while (r.bytes.size() < expect && socket.waitForReadyRead(quiet_ms)) {
        if (r.bytes.empty()) r.first_ns = steady_ns();
        const QByteArray got = socket.readAll();
        r.bytes.insert(r.bytes.end(), got.begin(), got.end());
    }
    socket.disconnectFromHost();
    return r;
}

// Frozen values let a reply be compared byte for byte with one worked out from a separate
// MeterImage. The two timeouts set the scale for the late replies: a Late fault of 20 ms answers
// at about 100 + 20 = 120 ms, inside the gateway's 150, while one of 100 ms comes at about 200,
// after the gateway has given up.
ServerOptions gateway() {
    ServerOptions o;
    o.frozen = true;
    o.tcp_protocol = dpm::link::TcpProtocol::ModbusTcp;
    o.master_timeout_ms = 100;
    o.gateway_timeout_ms = 150;
    return o;
}

} // namespace

TEST(ModbusTcpGateway, RequestsAreCutByTheirHeadersAndWhatIsNoModbusTcpIsDropped) {
    // As bytes this is 01 02 00 00 00 06 01 03 01 00 00 04. The cuts at 3 and 9 in the table
    // therefore fall inside the protocol field and between the two bytes of the start register.
    const Bytes a = mbap(0x0102, read_of(1, 0x0100, 4));
    const Bytes b = mbap(0xFFFE, read_of(7, 0x0220, 52));
    const auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const auto slice = [](const Bytes& x, std::size_t from, std::size_t to) {
        return Bytes(x.begin() + static_cast<long>(from), x.begin() + static_cast<long>(to));
    };
    Bytes one_length = a;
    one_length[5] = 1; // the unit and no function
    Bytes too_long = a;
    too_long[4] = 0x01; // 256 + 6: more than a request can carry
    struct Taken {
        bool readable;
        std::uint16_t transaction;
        Bytes rtu; // readable: what goes on the serial line
    };
    // `after_each` has one entry for each chunk, and an empty entry means that the chunk completes
    // nothing. In an entry that is not readable, the transaction and the RTU bytes are
    // placeholders that are not compared.
    struct Case {
        const char* what;
        std::vector<Bytes> chunks;
        std::vector<std::vector<Taken>> after_each; // what each chunk completes
    } cases[] = {
        {"one request", {a}, {{{true, 0x0102, read_of(1, 0x0100, 4)}}}},
        {"split inside its header and its PDU",
         {slice(a, 0, 3), slice(a, 3, 9), slice(a, 9, a.size())},
         {{}, {}, {{true, 0x0102, read_of(1, 0x0100, 4)}}}},
        {"two in one write, the second split",
         {cat({a, slice(b, 0, 4)}), slice(b, 4, b.size())},
         {{{true, 0x0102, read_of(1, 0x0100, 4)}}, {{true, 0xFFFE, read_of(7, 0x0220, 52)}}}},
        {"an RTU frame: its CRC where the protocol would be",
         {read_of(1, 0x0100, 4)},
         {{{false, 0, {}}}}},
        {"protocol 1", {mbap(5, read_of(1, 0x0100, 4), 1)}, {{{false, 0, {}}}}},
        {"a length of 1", {one_length}, {{{false, 0, {}}}}},
        {"a length above 254", {too_long}, {{{false, 0, {}}}}},
        {"junk before a request is dropped with everything after it",
         {cat({Bytes{0xAA, 0x55, 0x01, 0x02, 0x03, 0x04}, a}), a},
         {{{false, 0, {}}}, {{true, 0x0102, read_of(1, 0x0100, 4)}}}},
    };
    for (const Case& c : cases) {
        // One framer serves all chunks of a case, since a request split between chunks depends on
        // the bytes it keeps. A new one for each case stops leftovers from reaching the next.
        MbapFramer framer;
        for (std::size_t k = 0; k < c.chunks.size(); ++k) {
            framer.append(c.chunks[k]);
            std::vector<MbapFrame> taken;
            // Frames are taken until none is complete, so the emptiness check below sees only what
            // the framer still holds after the whole chunk has been worked through.
            while (auto f = framer.take_frame())
                taken.push_back(std::move(*f));
            // The sizes must agree before the loop below uses one index for both lists, so a
            // mismatch ends the test here.
            ASSERT_EQ(taken.size(), c.after_each[k].size()) << c.what << ", chunk " << k;
            for (std::size_t i = 0; i < taken.size(); ++i) {
                const Taken& want = c.after_each[k][i];
                EXPECT_EQ(taken[i].readable, want.readable) << c.what;
                if (!want.readable) {
                    EXPECT_TRUE(framer.empty()) << c.what << ": everything held is dropped";
                    continue;
                }
                EXPECT_EQ(taken[i].transaction, want.transaction) << c.what;
                EXPECT_EQ(taken[i].rtu, want.rtu) << c.what;
            }
        }
        EXPECT_TRUE(framer.empty()) << c.what;
    }
}

TEST(ModbusTcpGateway, EveryRequestGetsItsTransactionBackWithTheMetersAnswerOrA0x0B) {
    enum class Expect { MetersReply, Exception, Nothing };
    const Bytes write = *dpm::link::write_request(1, 68, dpm::link::put_single(2.5f));
    // The two zeros go in before the CRC, which then no longer fits the frame. That does not
    // matter, because mbap() leaves the CRC off and takes its length from the longer frame: 8
    // instead of 6.
    Bytes padded = read_of(1, 0x0100, 4); // a PDU two bytes longer than function 3's
    padded.insert(padded.end() - 2, {0, 0});
    // `counts` is the meter's side of the exchange and can differ from what the client sees. A
    // reply with a bad CRC, a short one and garbage all count as answered, although the client
    // gets 0x0B. `not_before_ms` is a lower bound only, and 0 means that the time is not checked.
    struct Case {
        const char* what;
        Bytes sent; // as the client writes it
        std::optional<Fault> fault;
        Expect expect;
        std::uint8_t exception; // Expect::Exception
        int not_before_ms;
        LineCounts counts;
        bool echo_and_noise = false;
    } cases[] = {
        {"a read",
         mbap(0x1234, read_of(1, 0x0100, 4)),
         {},
         Expect::MetersReply,
         0,
         0,
         {.requests = 1, .answered = 1}},
        {"a write",
         mbap(0x0001, write),
         {},
         Expect::MetersReply,
         0,
         0,
         {.requests = 1, .answered = 1}},
        {"a record block of 866 registers",
         mbap(0x8000, read_of(1, 0, 866)),
         {},
         Expect::MetersReply,
         0,
         0,
         {.requests = 1, .answered = 1}},
        {"echo and noise stay on the gateway's serial side",
         mbap(0x0042, read_of(1, 0x0100, 4)),
         {},
         Expect::MetersReply,
         0,
         0,
         {.requests = 1, .answered = 1},
         true},
        {"the meter's exception",
         mbap(0x0101, read_of(1, 0x0100, 4)),
         Fault{FaultKind::Exception, 0},
         Expect::Exception,
         4,
         0,
         {.requests = 1, .answered = 1}},
        {"a delay within the gateway's wait",
         mbap(0x0202, read_of(1, 0x0100, 4)),
         Fault{FaultKind::Delay, 60},
         Expect::MetersReply,
         0,
         60,
         {.requests = 1, .answered = 1}},
        {"a late reply within the gateway's wait",
         mbap(0x0303, read_of(1, 0x0100, 4)),
         Fault{FaultKind::Late, 20},
         Expect::MetersReply,
         0,
         120,
         {.requests = 1, .late = 1}},
        {"a unit nobody has",
         mbap(0x0404, read_of(9, 0x0100, 4)),
         {},
         Expect::Exception,
         0x0B,
         150,
         {.requests = 1, .not_ours = 1}},
        {"a silent meter",
         mbap(0x0505, read_of(1, 0x0100, 4)),
         Fault{FaultKind::Silent, 0},
         Expect::Exception,
         0x0B,
         150,
         {.requests = 1, .silent = 1}},
        {"a reply with a bad CRC",
         mbap(0x0606, read_of(1, 0x0100, 4)),
         Fault{FaultKind::BadCrc, 0},
         Expect::Exception,
         0x0B,
         150,
         {.requests = 1, .answered = 1}},
        {"a reply cut short",
         mbap(0x0707, read_of(1, 0x0100, 4)),
         Fault{FaultKind::Short, 0},
         Expect::Exception,
         0x0B,
         150,
         {.requests = 1, .answered = 1}},
        {"garbage for a reply",
         mbap(0x0808, read_of(1, 0x0100, 4)),
         Fault{FaultKind::Garbage, 0},
         Expect::Exception,
         0x0B,
         150,
         {.requests = 1, .answered = 1}},
        {"a late reply after the gateway's wait",
         mbap(0x0909, read_of(1, 0x0100, 4)),
         Fault{FaultKind::Late, 100},
         Expect::Exception,
         0x0B,
         150,
         {.requests = 1, .late = 1}},
        {"a PDU longer than its function's",
         mbap(0x0A0A, padded),
         {},
         Expect::Exception,
         0x0B,
         150,
         {.requests = 1, .not_ours = 1}},
        {"a broadcast",
         mbap(0x0B0B, read_of(0, 0x0100, 4)),
         {},
         Expect::Nothing,
         0,
         0,
         {.requests = 1, .not_ours = 1}},
        {"an RTU frame",
         read_of(1, 0x0100, 4),
         {},
         Expect::Nothing,
         0,
         0,
         {.requests = 1, .not_modbus_tcp = 1}},
        {"protocol 1",
         mbap(0x0C0C, read_of(1, 0x0100, 4), 1),
         {},
         Expect::Nothing,
         0,
         0,
         {.requests = 1, .not_modbus_tcp = 1}},
    };
    for (const Case& c : cases) {
        ServerOptions options = gateway();
        if (c.echo_and_noise) {
            options.echo = true;
            options.noise.before[2] = 6; // after the reply to the first request
        }
        MeterThread meter(options, [&](MeterServer& server) {
            // The fault is set for the first request to meter 1, the only request a case sends,
            // and before the client connects.
            if (c.fault) server.faults_at(1)->at(1, *c.fault);
        });
        ASSERT_GT(meter.tcp_port(), 0);
        // These offsets fit a Modbus TCP frame. The bare RTU frame is eight bytes long, so indexes
        // 6 and 7 exist but hold its CRC; what is read from them goes unused, as that case expects
        // no reply.
        const std::uint16_t transaction = static_cast<std::uint16_t>(word(c.sent, 0));
        const std::uint8_t unit = c.sent[6];
        const std::uint8_t function = c.sent[7];

        // What a meter of its own answers to the request, without the gateway.
        MeterImage image;
        FaultPlan none;
        RtuResponder own(image, none, 1, {});
        // From the unit on, the frame is an RTU frame without its CRC, so a new CRC has to be
        // added before a responder can take it. This responder has an empty fault plan, so its
        // answer shows what the client should get when the gateway changes nothing but the
        // framing.
        Bytes rtu(c.sent.begin() + 6, c.sent.end());
        dpm::link::append_crc(rtu);
        const Answer plain = own.answer(rtu);

        Bytes want;
        if (c.expect == Expect::MetersReply) {
            ASSERT_TRUE(plain.reply) << c.what;
            want = mbap(transaction, *plain.reply);
        } else if (c.expect == Expect::Exception) {
            // The length of 3 covers the unit, the function with its top bit set and the exception
            // code. For the silent meter the whole frame is 05 05 00 00 00 03 01 83 0B.
            want = {static_cast<std::uint8_t>(transaction >> 8),
                    static_cast<std::uint8_t>(transaction),
                    0,
                    0,
                    0,
                    3,
                    unit,
                    static_cast<std::uint8_t>(function | 0x80),
                    c.exception};
        }
        // Where nothing or nothing more may come, one byte more is waited for.
        const bool listen_on = c.expect == Expect::Nothing || c.echo_and_noise;
        // Both waits are longer than the gateway's 150 ms. A 0x0B sent by mistake to a broadcast
        // or to a dropped frame would therefore still arrive within the 400 ms and fail the
        // comparison.
        const Received got = exchange(meter.tcp_port(), c.sent, want.size() + (listen_on ? 1 : 0),
                                      listen_on ? 400 : 1000);
        EXPECT_EQ(got.bytes, want) << c.what;
        if (c.not_before_ms > 0 && !got.bytes.empty()) {
            EXPECT_GE(got.first_ns, got.sent_ns + c.not_before_ms * kMs) << c.what;
        }
        // The counts are compared as a whole, so an extra request or one counted under another
        // heading fails too.
        EXPECT_EQ(meter.stop(), c.counts) << c.what;
    }

    // The record block's reply: the byte count as the meter gives it, the
    // length of the whole.
    MeterImage image;
    FaultPlan none;
    RtuResponder own(image, none, 1, {});
    // 866 registers are 1732 bytes of data, and with unit, function and byte count 1735 follow the
    // header, sent as 06 C7. The byte count has only one byte and keeps the low part of 1732,
    // which is 0xC4.
    const Bytes block = mbap_reply(0x8000, *own.answer(read_of(1, 0, 866)).reply);
    ASSERT_EQ(block.size(), 6u + 1735u);
    EXPECT_EQ(word(block, 4), 1735u);
    EXPECT_EQ(block[8], (2 * 866) & 0xFF);
}

TEST(ModbusTcpGateway, TheUnitPicksTheMeterOfABus) {
    ServerOptions options = gateway();
    options.address = 1;
    options.more_addresses = {2, 3};
    MeterThread meter(options);
    const Bytes write = *dpm::link::write_request(2, 68, dpm::link::put_single(7.5f));
    Bytes acknowledged(write.begin(), write.begin() + 6); // unit, function, start and count
    dpm::link::append_crc(acknowledged);
    // The acknowledgement is 12 bytes: six of header, then unit, function, start and count without
    // the data written.
    const Received written = exchange(meter.tcp_port(), mbap(21, write), 12, 1000);
    EXPECT_EQ(written.bytes, mbap(21, acknowledged));
    for (const std::uint8_t unit : {1, 2, 3}) {
        // Two registers come back as 13 bytes: six of header, unit, function, byte count and four
        // of data, which is why the data begins at index 9. Each read has its own transaction, 31
        // to 33.
        const Received read =
            exchange(meter.tcp_port(), mbap(30 + unit, read_of(unit, 68, 2)), 13, 1000);
        ASSERT_EQ(read.bytes.size(), 13u) << int{unit};
        EXPECT_EQ(read.bytes[6], unit);
        const Bytes data(read.bytes.begin() + 9, read.bytes.end());
        // 7.5 as a single is 0x40F00000, sent with its high register first.
        const bool seven_and_a_half = data == Bytes{0x40, 0xF0, 0x00, 0x00};
        EXPECT_EQ(seven_and_a_half, unit == 2) << "written to 2 only; read from " << int{unit};
    }
    // One write and three reads, counted together for all meters of the bus.
    EXPECT_EQ(meter.stop(), (LineCounts{.requests = 4, .answered = 4}));
}
