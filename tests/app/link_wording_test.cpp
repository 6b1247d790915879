// The reasons of link failures as a front end words them: the link's own,
// but after a gateway in the other framing the front end's advice, while it
// is set and no longer.

#include "app/link_wording.h"

#include <gtest/gtest.h>

using namespace dpm;
using link::LinkError;
using link::LinkFault;
using link::TcpProtocol;

namespace {
QString advice(TcpProtocol wanted) {
    return wanted == TcpProtocol::ModbusTcp ? QStringLiteral("choose Modbus TCP")
                                            : QStringLiteral("choose RTU over TCP");
}
} // namespace

TEST(LinkWording, OnlyAGatewayInTheOtherModeGetsTheFrontEndsAdvice) {
    const LinkFault faults[] = {
        {LinkError::NoReply},
        {LinkError::BadReply},
        {LinkError::NotConnected},
        {LinkError::Port, link::PortError::Busy, QStringLiteral("/dev/ttyUSB0")},
        {LinkError::GatewayModbusTcp},
        {LinkError::GatewayRtuOverTcp},
    };
    // No front end's advice: the link's own words.
    for (const LinkFault& f : faults) {
        EXPECT_EQ(app::describe(f), link::describe(f));
        EXPECT_EQ(app::reason_line(f), link::reason_line(f));
    }
    {
        const app::GatewayAdviceScope scope(advice);
        for (const LinkFault& f : faults) {
            const auto wanted = app::wanted_protocol(f);
            const QString expected = wanted ? advice(*wanted) : link::describe(f);
            EXPECT_EQ(app::describe(f), expected) << link::describe(f).toStdString();
            EXPECT_EQ(app::reason_line(f),
                      link::reason_line(f).isEmpty() ? QString() : QLatin1Char('\n') + expected)
                << link::describe(f).toStdString();
        }
        EXPECT_EQ(app::wanted_protocol({LinkError::GatewayModbusTcp}), TcpProtocol::ModbusTcp);
        EXPECT_EQ(app::wanted_protocol({LinkError::GatewayRtuOverTcp}), TcpProtocol::RtuOverTcp);
        {
            const app::GatewayAdviceScope inner(
                [](TcpProtocol) { return QStringLiteral("inner"); });
            EXPECT_EQ(app::describe({LinkError::GatewayModbusTcp}), QStringLiteral("inner"));
        }
        EXPECT_EQ(app::describe({LinkError::GatewayModbusTcp}), QStringLiteral("choose Modbus TCP"))
            << "the outer advice is back";
    }
    EXPECT_EQ(app::describe({LinkError::GatewayModbusTcp}),
              link::describe(LinkError::GatewayModbusTcp));
}
