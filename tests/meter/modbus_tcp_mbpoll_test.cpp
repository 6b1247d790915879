// dpm-meter as a Modbus TCP gateway in front of a bus, read and written by an
// independent Modbus TCP master (mbpoll, on libmodbus), and the options of
// that mode it refuses.

#include "meter_image.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

namespace {

// `code` is -1 when mbpoll did not start or did not end normally, so it can't be mistaken for the
// 0 of a successful run.
struct PeerRun {
    int code = -1;
    QString out;
    QString err;
};

// mbpoll's options `args`, then the host, then the values to write, if any.
PeerRun mbpoll(quint16 port, const QStringList& args, const QStringList& values = {}) {
    QProcess p;
    // -0 makes mbpoll take register numbers as they go on the wire instead of counting from 1, so
    // they match MeterImage's. -1 polls once; without it a read would repeat until the time limit
    // below.
    p.start(QStringLiteral("mbpoll"),
            QStringList{QStringLiteral("-m"), QStringLiteral("tcp"), QStringLiteral("-0"),
                        QStringLiteral("-1"), QStringLiteral("-p"), QString::number(port)} +
                args + QStringList{QStringLiteral("127.0.0.1")} + values);
    if (!p.waitForStarted(5000)) {
        ADD_FAILURE() << "mbpoll does not start (" << p.errorString().toStdString()
                      << "): scripts/deps installs it";
        return {};
    }
    if (!p.waitForFinished(10000)) {
        // The second wait lets the killed process end before its exit status and remaining output
        // are collected.
        p.kill();
        p.waitForFinished(3000);
        ADD_FAILURE() << "mbpoll did not finish";
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// "[256]: 	17255" or "[259]: 	56263 (-9273)": register and value, in order.
std::vector<std::pair<long, double>> values_of(const QString& out) {
    // The multiline option lets ^ match at each line, so mbpoll's other output is passed over.
    // Only the first word after the colon is captured: for a register shown as 56263 (-9273) that
    // is the unsigned value, which is how the image's words are compared.
    static const QRegularExpression row(QStringLiteral("^\\[(\\d+)\\]:\\s+(\\S+)"),
                                        QRegularExpression::MultilineOption);
    std::vector<std::pair<long, double>> v;
    for (auto it = row.globalMatch(out); it.hasNext();) {
        const auto m = it.next();
        v.emplace_back(m.captured(1).toLong(), m.captured(2).toDouble());
    }
    return v;
}

class ModbusTcpMeter : public ::testing::Test {
protected:
    void SetUp() override {
        // Port 0 lets the system pick a free one, so the real port has to be read from the line
        // the meter prints. Each test starts its own process, and a value written in one is not
        // seen by another.
        meter.start(QStringLiteral(DPM_METER_BIN),
                    {"--tcp", "127.0.0.1:0", "--mbap", "--frozen", "--addresses", "1-3"});
        ASSERT_TRUE(meter.waitForReadyRead(5000));
        const QByteArray line = meter.readAllStandardOutput();
        ASSERT_TRUE(line.startsWith("modbus-tcp 127.0.0.1:")) << line.toStdString();
        // The number after the last colon is the port. Text that is no number becomes 0, which the
        // next check catches.
        port = static_cast<quint16>(line.mid(line.lastIndexOf(':') + 1).trimmed().toUInt());
        ASSERT_GT(port, 0);
    }
    void TearDown() override {
        meter.terminate();
        meter.waitForFinished(3000);
    }
    QProcess meter;
    quint16 port = 0;
    // What every meter of the bus holds while frozen.
    dpm::meter::MeterImage image;
};

} // namespace

TEST_F(ModbusTcpMeter, MbpollReadsWhatTheMetersHold) {
    struct Case {
        const char* what;
        int unit;
        long start;
        int count; // of registers
        bool floats;
    } cases[] = {
        {"phase A's first registers", 1, 0x0100, 8, false},
        {"phase A's block as floats", 2, 0x0100, 52, true},
        {"the totals as floats", 3, 0x0220, 52, true},
        {"the identification", 1, 2, 9, false},
        {"the parameters", 2, 64, 120, false},
    };
    for (const Case& c : cases) {
        const PeerRun r =
            mbpoll(port, {"-a", QString::number(c.unit), "-r", QString::number(c.start), "-c",
                          QString::number(c.floats ? c.count / 2 : c.count), "-t",
                          c.floats ? "4:float" : "4", "-B"});
        ASSERT_EQ(r.code, 0) << c.what << ": " << r.out.toStdString() << r.err.toStdString();
        const auto got = values_of(r.out);
        const auto words = image.read(c.start, c.count);
        ASSERT_TRUE(words);
        ASSERT_EQ(got.size(), static_cast<std::size_t>(c.floats ? c.count / 2 : c.count))
            << c.what << ": " << r.out.toStdString();
        for (std::size_t k = 0; k < got.size(); ++k) {
            // A float takes two registers, so the fourth value of a block at 256 is expected at
            // register 262.
            const long reg = c.start + static_cast<long>(c.floats ? 2 * k : k);
            EXPECT_EQ(got[k].first, reg) << c.what;
            if (c.floats) {
                const float want = image.get_float(reg);
                // mbpoll prints floats with few digits, hence a tolerance relative to the value;
                // the small constant keeps it above zero where the value is 0. Plain registers are
                // whole numbers and are compared exactly.
                EXPECT_NEAR(got[k].second, want, std::abs(want) * 1e-5 + 1e-9)
                    << c.what << ", register " << reg;
            } else {
                EXPECT_EQ(got[k].second, (*words)[k]) << c.what << ", register " << reg;
            }
        }
    }
}

TEST_F(ModbusTcpMeter, MbpollWritesOneMeterOfTheBusAndAUnitNobodyHasFails) {
    ASSERT_NE(image.get_float(68), 1.875f) << "the value written is none the meters hold";
    // Two registers, so mbpoll writes them with function 16 (one would be function 6).
    const auto bits = std::bit_cast<std::uint32_t>(1.875f);
    // 1.875 is 0x3FF00000, so the values written are 16368 and 0, high register first.
    const PeerRun written = mbpoll(port, {"-a", "2", "-r", "68", "-t", "4"},
                                   {QString::number(bits >> 16), QString::number(bits & 0xFFFF)});
    ASSERT_EQ(written.code, 0) << written.out.toStdString() << written.err.toStdString();
    EXPECT_TRUE(written.out.contains(QStringLiteral("Written 2 references")))
        << written.out.toStdString();
    // Reading all three units shows that the write reached unit 2 and left its neighbours alone.
    // 1.875 survives mbpoll's short decimal output unchanged, so it can be compared exactly, while
    // the other values need a tolerance.
    for (const int unit : {1, 2, 3}) {
        const PeerRun r = mbpoll(
            port, {"-a", QString::number(unit), "-r", "68", "-c", "1", "-t", "4:float", "-B"});
        ASSERT_EQ(r.code, 0) << unit << ": " << r.err.toStdString();
        const auto got = values_of(r.out);
        ASSERT_EQ(got.size(), 1u) << unit << ": " << r.out.toStdString();
        if (unit == 2)
            EXPECT_EQ(got[0].second, 1.875);
        else
            EXPECT_NEAR(got[0].second, image.get_float(68), std::abs(image.get_float(68)) * 1e-5)
                << "unit " << unit << " keeps its own";
    }

    // The gateway's 0x0B, in libmodbus's words.
    const PeerRun absent = mbpoll(port, {"-a", "9", "-r", "256", "-c", "2", "-t", "4"});
    EXPECT_NE(absent.code, 0);
    // libmodbus has this text for exception 0x0B, so it shows that the gateway answered; a client
    // that only ran out of time would report a timeout.
    EXPECT_TRUE(absent.err.contains(QStringLiteral("Target device failed to respond")))
        << absent.out.toStdString() << absent.err.toStdString();
}

TEST(MeterProcess, RefusesModbusTcpOptionsThatWouldDoNothing) {
    QTemporaryDir dir;
    const QString tcp = QStringLiteral("127.0.0.1:0");
    // `says` is only part of the message, enough to tell which rule refused the options. The
    // timeout is tried with 0, just below its range, and with text that is no number, and both get
    // the same answer.
    struct Case {
        QStringList args;
        const char* says;
    } cases[] = {
        {{"--pty", dir.filePath(QStringLiteral("line")), "--mbap"}, "--mbap needs --tcp"},
        {{"--tcp", tcp, "--gateway-timeout", "100"}, "--gateway-timeout is for --mbap"},
        {{"--tcp", tcp, "--mbap", "--gateway-timeout", "0"}, "--gateway-timeout takes 1..60000"},
        {{"--tcp", tcp, "--mbap", "--gateway-timeout", "x"}, "--gateway-timeout takes 1..60000"},
        {{"--tcp", tcp, "--mbap", "--echo"}, "a Modbus TCP gateway passes neither on"},
        {{"--tcp", tcp, "--mbap", "--noise", "4@2"}, "a Modbus TCP gateway passes neither on"},
    };
    for (const Case& c : cases) {
        QProcess meter;
        meter.start(QStringLiteral(DPM_METER_BIN), c.args);
        // A meter that accepted its options would go on serving, so running past the five seconds
        // also counts as a failure to refuse.
        ASSERT_TRUE(meter.waitForFinished(5000)) << c.args.join(' ').toStdString();
        EXPECT_EQ(meter.exitCode(), 2) << c.args.join(' ').toStdString();
        const QByteArray err = meter.readAllStandardError();
        EXPECT_TRUE(err.contains(c.says))
            << c.args.join(' ').toStdString() << ": " << err.toStdString();
    }
}
