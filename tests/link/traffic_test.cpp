// The traffic monitor's record: what each frame means, the ring's bound, the
// statistics a scripted run of meter faults leaves.

#include "support/meter_fixture.h"

#include "link/traffic_log.h"

using namespace dpm;
using namespace dpm::link;
using dpm::meter::Fault;
using dpm::meter::FaultKind;

namespace {

// Spaces are removed first, so the vectors can be grouped by field.
Bytes hex(const char* text) {
    const QByteArray b = QByteArray::fromHex(QByteArray(text).replace(' ', ""));
    return Bytes(b.begin(), b.end());
}

// Builds a record as the link would leave it. The expected value is the length in bytes of the
// whole reply, CRC included; fields not set here keep their defaults, which the timing and retry
// checks then override one by one.
TrafficEntry entry(FrameKind kind, const char* bytes, long expected = 0) {
    TrafficEntry e;
    e.kind = kind;
    e.bytes = hex(bytes);
    e.expected = expected;
    return e;
}

TEST(TrafficLine, EachFrameSaysWhatItMeans) {
    // The wording depends on the kind first and on the bytes second. For a request, 0x0100 and
    // 0x0034 read as address 256 and count 52. In an exception reply, function 0x83 is 3 with the
    // top bit set, and the next byte is the exception code. The same four data bytes are given as
    // registers, as an integer and as a single: 0000000A is 10 or about 1.4013e-44. A one-byte
    // reply must be named as too short instead of being decoded.
    const struct {
        TrafficEntry e;
        const char* meaning;
    } cases[] = {
        {entry(FrameKind::Request, "010301000034 45E1"), "地址 1 · 功能 3 · 读 256 · 数量 52"},
        {entry(FrameKind::Reply, "0103040000000A 7A34", 9),
         "地址 1 · 功能 3 · 2 个寄存器 = 0,10 (整数 10, 浮点 1.4013e-44)"},
        {entry(FrameKind::Request, "0110009A000204 00000001 BB7C"),
         "地址 1 · 功能 16 · 写 154 · 数量 2"},
        {entry(FrameKind::Reply, "0110009A0002 61E7", 8), "地址 1 · 功能 16 · 已写 154 数量 2"},
        {entry(FrameKind::Reply, "018301 80F0"), "地址 1 · 功能 3 · 异常 1 非法功能"},
        {entry(FrameKind::Reply, "018302 C0F1"), "地址 1 · 功能 3 · 异常 2 非法数据地址"},
        {entry(FrameKind::Reply, "018303 0131"), "地址 1 · 功能 3 · 异常 3 非法数据值"},
        {entry(FrameKind::Reply, "018304 4133"), "地址 1 · 功能 3 · 异常 4 从站设备故障"},
        {entry(FrameKind::BadCrc, "0103040000000A 7A35", 9), "CRC 错误"},
        {entry(FrameKind::Short, "010304", 9), "回复不全：3/9 字节"},
        {entry(FrameKind::Timeout, "", 9), "超时：无回复"},
        {entry(FrameKind::BadCrc, "FF FF 00 13 37 42 42 00 01", 9), "CRC 错误"},
        {entry(FrameKind::Reply, "01", 9), "帧过短"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(frame_meaning(c.e), QString::fromUtf8(c.meaning)) << c.meaning;
        EXPECT_TRUE(traffic_line(c.e).contains(QString::fromUtf8(c.meaning)));
    }
    // The reply time against the wire time of request and reply at the line's speed.
    TrafficEntry timed = entry(FrameKind::Reply, "0103040000000A 7A34", 9);
    // Request and reply make 8 + 9 = 17 bytes, about 17.7 ms at 9600 baud with ten bits a byte; 36
    // ms is roughly twice that, hence the factor 2 in the line.
    timed.request_length = 8;
    timed.reply_ms = 36;
    timed.baud = 9600;
    EXPECT_TRUE(traffic_line(timed).contains(
        QStringLiteral("2 个寄存器 = 0,10 (整数 10, 浮点 1.4013e-44) · 36 ms (2× 线路时间)  | "
                       "01 03 04 00 00 00 0A 7A 34")))
        << traffic_line(timed).toStdString();
    TrafficEntry retry = entry(FrameKind::Request, "010301000034 45E1");
    // The first attempt is no retry, so attempt 3 is labelled as retry 2.
    retry.attempt = 3;
    EXPECT_TRUE(traffic_line(retry).contains(
        QStringLiteral("→ [重试 2] 地址 1 · 功能 3 · 读 256 · 数量 52  | 01 03 01 00 00 34 45 E1")))
        << traffic_line(retry).toStdString();
}

TEST(TrafficLog, RingKeepsTheLastFramesAndStatisticsCountAll) {
    TrafficLog log(5);
    for (int k = 1; k <= 12; ++k) {
        TrafficEntry e = entry(FrameKind::Request, "010301000034 45E1");
        e.attempt = k;
        log.record(e);
    }
    ASSERT_EQ(log.entries().size(), 5u);
    // Twelve frames go through a ring of five, so 1 to 7 have been pushed out and 8 to 12 remain,
    // oldest first.
    EXPECT_EQ(log.entries().front().attempt, 8);
    EXPECT_EQ(log.entries().back().attempt, 12);
    EXPECT_EQ(log.since_start().requests, 12);
    // Only attempts above 1 count as retries, which leaves out the first of the twelve.
    EXPECT_EQ(log.since_start().retries, 11);
    log.clear();
    EXPECT_TRUE(log.entries().empty());
    EXPECT_EQ(log.since_start().requests, 12) << "clearing the view keeps the statistics";
}

class TrafficOverLink : public test::MeterFixture {};

TEST_F(TrafficOverLink, ScriptedFaultsShowInTheStatisticsAndLines) {
    // Faults are keyed by request number, and each faulty request is followed by a good one. The
    // first read uses request 1; the other four use the pairs 2-3, 4-5, 6-7 and 8-9. That gives
    // five good reads from nine requests with four retries, and each kind of fault occurs once.
    faults.at(2, Fault{FaultKind::BadCrc, 0});
    faults.at(4, Fault{FaultKind::Silent, 0});
    faults.at(6, Fault{FaultKind::Exception, 0});
    faults.at(8, Fault{FaultKind::Short, 0});
    auto engine = make_engine();
    for (int k = 0; k < 5; ++k)
        ASSERT_TRUE(test::await(engine->TX(0x0100, ResultKind::Single, 4))) << k;

    const TrafficLog& log = app.traffic;
    const LinkStatistics& s = log.since_start();
    EXPECT_EQ(s.requests, 9);
    EXPECT_EQ(s.retries, 4);
    EXPECT_EQ(s.good, 5);
    EXPECT_EQ(s.crc_faults, 1);
    EXPECT_EQ(s.timeouts, 1);
    EXPECT_EQ(s.exceptions, 1);
    EXPECT_EQ(s.short_replies, 1);
    // An exception reply counts as a failure here too, beside the CRC fault, the timeout and the
    // short reply.
    EXPECT_EQ(s.failures(), 4);
    EXPECT_GE(s.worst_reply_ms, s.mean_reply_ms());
    EXPECT_EQ(log.last_minute().requests, 9);
    EXPECT_EQ(log.entries().size(), 18u) << "one request and one outcome per attempt";
    EXPECT_TRUE(log.summary().startsWith(QStringLiteral("发送 9 · 失败 4 · ")))
        << log.summary().toStdString();
    // Requests and outcomes alternate, so the outcome of request n sits at index 2n - 1: the
    // silent request 4 at 7, the exception of request 6 at 11.
    EXPECT_EQ(log.entries()[7].kind, FrameKind::Timeout);
    EXPECT_TRUE(traffic_line(log.entries()[11]).contains(QStringLiteral("异常 4 从站设备故障")))
        << traffic_line(log.entries()[11]).toStdString();
}

} // namespace
