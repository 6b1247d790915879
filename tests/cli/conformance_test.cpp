// dpm-cli and an independent Modbus master (mbpoll) read the same values from
// the virtual meter over a pseudo-terminal; and dpm-cli's failures say why.

#include "cli/cli_process.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

std::vector<double> numbers_of_cli(const QString& out) {
    std::vector<double> v;
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        v.push_back(line.toDouble());
    return v;
}

std::vector<double> numbers_of_mbpoll(const QString& out) {
    // Picks out rows of the form "[256]: 230.1". The multiline option lets ^ match at the start of
    // each line, so other output is passed over; the first group is the reference, the second the
    // value.
    static const QRegularExpression row(QStringLiteral("^\\[(\\d+)\\]:\\s+(\\S+)"),
                                        QRegularExpression::MultilineOption);
    std::vector<double> v;
    for (auto it = row.globalMatch(out); it.hasNext();)
        v.push_back(it.next().captured(2).toDouble());
    return v;
}

} // namespace

using Conformance = dpm::test::MeterProcessTest;
using dpm::test::run;

// Both programs use the same pseudo-terminal in turn, and the fixture's meter runs with --frozen,
// so a difference comes from the reading and not from a value that moved in between. mbpoll has to
// be installed and on the path.
TEST_F(Conformance, MbpollAndDpmCliReadTheSameValues) {
    struct Case {
        const char* start;
        int count;
        const char* cli_kind;
        const char* mbpoll_type;
    } cases[] = {
        {"0x100", 52, "float", "4:float"}, // phase A regular block
        {"0x220", 52, "float", "4:float"}, // totals
        {"2", 9, "int16", "4"},            // identification strings
        {"64", 120, "int32", "4:int"},     // configuration parameters
    };
    for (const auto& c : cases) {
        const auto cli =
            run(QStringLiteral(DPM_CLI_BIN), {"--device", link, "read", c.start,
                                              QString::number(c.count), "--kind", c.cli_kind});
        ASSERT_EQ(cli.code, 0) << cli.err.toStdString();
        // Base 0 goes by the prefix: "0x100" becomes 256 and "64" stays 64, since mbpoll is given
        // the start in decimal.
        const long start = QString(c.start).toLong(nullptr, 0);
        // -0 makes mbpoll number registers from 0, -B puts the high word first in 32-bit values,
        // and -1 polls once and ends. Its count is in values, not registers: 52 registers of
        // floats are asked for as 26.
        const auto mb =
            run(QStringLiteral("mbpoll"),
                {"-m", "rtu", "-a", "1", "-b", "9600", "-P", "none", "-0", "-B", "-1", "-r",
                 QString::number(start), "-c",
                 QString::number(QString(c.mbpoll_type).contains(QLatin1Char(':')) ? c.count / 2
                                                                                   : c.count),
                 "-t", c.mbpoll_type, link});
        ASSERT_EQ(mb.code, 0) << mb.out.toStdString() << mb.err.toStdString();
        const auto ours = numbers_of_cli(cli.out);
        const auto theirs = numbers_of_mbpoll(mb.out);
        ASSERT_EQ(ours.size(), theirs.size()) << c.start;
        ASSERT_FALSE(ours.empty());
        // The tolerance is one part in 100000, about 0.0023 at 230, which leaves room for rounding
        // in the printed text; the fixed 1e-9 covers a value of zero.
        for (std::size_t k = 0; k < ours.size(); ++k)
            EXPECT_NEAR(ours[k], theirs[k], std::abs(theirs[k]) * 1e-5 + 1e-9)
                << c.start << " item " << k;
    }
}

TEST_F(Conformance, FailuresGiveAReasonAndANonZeroExit) {
    struct Case {
        QStringList args;
        const char* reason;
    } cases[] = {
        {{"--device", "/nonexistent/tty", "read", "0", "2"},
         "读取失败：串口设备不存在：/nonexistent/tty"},
        {{"--port", "COM250", "read", "0", "2"}, "串口号不存在：COM250"},
        {{"--tcp", "127.0.0.1:1", "read", "0", "2"}, "网络未连接：连接被拒绝"},
        {{"read", "0"}, "expected a command"},
    };
    // Any non-zero status will do here, as an incomplete command line is among the cases; the
    // reason is looked for on stderr.
    for (const auto& c : cases) {
        const auto r = run(QStringLiteral(DPM_CLI_BIN), c.args);
        EXPECT_NE(r.code, 0) << c.reason;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.reason))) << r.err.toStdString();
    }
    // A meter at another address stays silent: three attempts, then "仪表无回复".
    const auto r =
        run(QStringLiteral(DPM_CLI_BIN), {"--device", link, "--addr", "9", "read", "0", "2"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("仪表无回复"))) << r.err.toStdString();
}

// 0x44 and 68 are the same register, written in one notation and read in the other. 1.25 is exact
// in binary, so the printed text can be compared as it stands.
TEST_F(Conformance, WrittenValueReadsBack) {
    ASSERT_EQ(run(QStringLiteral(DPM_CLI_BIN),
                  {"--device", link, "write", "0x44", "1.25", "--kind", "float"})
                  .code,
              0);
    const auto r =
        run(QStringLiteral(DPM_CLI_BIN), {"--device", link, "read", "68", "2", "--kind", "float"});
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("1.25"));
}

// --trace: every frame on stderr as the traffic monitor shows it, the retry included.
class Trace : public dpm::test::MeterProcessTest {
    // SetUp appends this to the meter's arguments; it damages the first reply, which forces the
    // retry.
    QStringList extra_meter_args() const override {
        return {QStringLiteral("--fault"), QStringLiteral("crc@1")};
    }
};

TEST_F(Trace, ReadWithOneRetryShowsEveryFrame) {
    const auto r =
        run(QStringLiteral(DPM_CLI_BIN), {"--device", link, "--trace", "read", "0", "2"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList lines = r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Request, damaged reply, repeated request, good reply. The fixed indices below depend on this
    // count, and one more message on stderr would break it.
    ASSERT_EQ(lines.size(), 4) << r.err.toStdString();
    EXPECT_TRUE(lines[0].contains(
        QStringLiteral("→ 地址 1 · 功能 3 · 读 0 · 数量 2  | 01 03 00 00 00 02 C4 0B")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("← ")) &&
                lines[1].contains(QStringLiteral("CRC 错误")))
        << lines[1].toStdString();
    // The repeat carries the same eight bytes, as an RTU frame has no sequence number; the mark
    // [重试 1] is what tells it from the first. C4 0B is the CRC, low byte first.
    EXPECT_TRUE(lines[2].contains(
        QStringLiteral("→ [重试 1] 地址 1 · 功能 3 · 读 0 · 数量 2  | 01 03 00 00 00 02 C4 0B")))
        << lines[2].toStdString();
    EXPECT_TRUE(lines[3].contains(QStringLiteral("地址 1 · 功能 3 · 2 个寄存器 = 0,0")))
        << lines[3].toStdString();
    EXPECT_TRUE(lines[3].contains(QStringLiteral("× 线路时间"))) << lines[3].toStdString();
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("0\n0"));
}
