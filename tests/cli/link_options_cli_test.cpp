// dpm-cli's link options at work: the serial adapter's modes, which a
// pseudo-terminal does not take (said once, and the command goes on), and a
// gateway in the other framing, answered with the option to give.

#include "cli/cli_process.h"

#include "app/link_wording.h"
#include "gateway_advice.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using dpm::test::run;
using LinkOptionsCli = dpm::test::MeterProcessTest;

TEST_F(LinkOptionsCli, AModeThePortDoesNotTakeIsSaidOnceAndThePollsGoOn) {
    const auto r = run(QStringLiteral(DPM_CLI_BIN),
                       {"--device", link, "--rs485=1,2", "--low-latency", "poll", "--count", "3"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.count(QStringLiteral("A相数据")), 3) << r.out.toStdString();
    // The system's own words in the brackets.
    const QString port = QStringLiteral("^dpm-cli: 串口") + QRegularExpression::escape(link);
    const QRegularExpression rs485(port +
                                   QStringLiteral("不支持RS-485模式（.+），按普通串口继续通讯$"));
    const QRegularExpression low_latency(
        port + QStringLiteral("不支持低延迟模式（.+），继续通讯，回复可能晚到最多16 ms$"));
    const QStringList said = r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(said.size(), 2) << "each once, whatever the number of exchanges:\n"
                              << r.err.toStdString();
    EXPECT_TRUE(rs485.match(said[0]).hasMatch()) << said[0].toStdString();
    EXPECT_TRUE(low_latency.match(said[1]).hasMatch()) << said[1].toStdString();

    // Not asked for: not tried, nothing said.
    const auto plain = run(QStringLiteral(DPM_CLI_BIN), {"--device", link, "read", "0", "2"});
    EXPECT_EQ(plain.code, 0);
    EXPECT_EQ(plain.err, QString());
}

using dpm::test::ModbusTcpGateway;

// Without --mbap the gateway answers in its own framing, and every failure
// says to give it; with it, the same gateway is read.
TEST(CliGateway, AGatewayInModbusTcpModeIsReadWithMbapAndNamedWithout) {
    const ModbusTcpGateway gateway;
    const QString at = gateway.address();
    const auto read = run(QStringLiteral(DPM_CLI_BIN), {"--tcp", at, "read", "0", "2"});
    EXPECT_EQ(read.code, 1);
    EXPECT_EQ(read.err,
              QStringLiteral(
                  "dpm-cli: 读取失败：网关似为Modbus TCP模式，请改用Modbus TCP连接（--mbap）\n"));
    const auto poll = run(QStringLiteral(DPM_CLI_BIN), {"--tcp", at, "poll"});
    EXPECT_EQ(poll.code, 1);
    EXPECT_EQ(poll.err,
              QStringLiteral("锁定0页数据失败！\n网关似为Modbus TCP模式，请改用Modbus TCP连接（--"
                             "mbap）\n"))
        << "the window's message with the reason, said once";

    const auto framed = run(QStringLiteral(DPM_CLI_BIN), {"--tcp", at, "--mbap", "read", "0", "2"});
    EXPECT_EQ(framed.code, 0) << framed.err.toStdString();
    EXPECT_EQ(framed.out, QStringLiteral("0\n0\n"));
    EXPECT_EQ(framed.err, QString());
}

// What every failure message of dpm-cli carries after a gateway in the other mode.
TEST(CliGatewayAdvice, TheReasonNamesTheOptionToGive) {
    using dpm::link::LinkError;
    using dpm::link::LinkFault;
    const dpm::app::GatewayAdviceScope advice(dpm::cli::gateway_reason);
    EXPECT_EQ(dpm::app::describe(LinkFault{LinkError::GatewayModbusTcp}),
              QStringLiteral("网关似为Modbus TCP模式，请改用Modbus TCP连接（--mbap）"));
    EXPECT_EQ(dpm::app::reason_line(LinkFault{LinkError::GatewayRtuOverTcp}),
              QStringLiteral(
                  "\n网关似为RTU over TCP（透传）模式，请改用RTU over TCP连接（去掉 --mbap）"));
    EXPECT_EQ(dpm::app::describe(LinkFault{LinkError::NoReply}), QStringLiteral("仪表无回复"));
}
