#pragma once
// A virtual meter in the test's own process, served on a pseudo-terminal
// (listed as COM1) and behind two loopback TCP gateways, one passing the RTU
// frames through and one translating them to Modbus TCP, and the program's
// context as main() builds it: port directory, line, TCP link, a scripted
// prompt and a fixed clock (1 March 2024, 15:30:05). Faults are planned on
// `faults`. At the end no job may be left: each is aborted and must wind down.

#include "app/app_context.h"
#include "fault_plan.h"
#include "link/engine.h"
#include "link/port_directory.h"
#include "link/tcp_link.h"
#include "meter_image.h"
#include "meter_server.h"
#include "support/awaiting.h"
#include "support/scripted_prompt.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace dpm::test {

// Which of the meter's two links a test goes through.
enum class Via { Serial, Tcp };

// A request the meter leaves unanswered.
inline meter::Fault silent() {
    return {meter::FaultKind::Silent, 0};
}

class MeterFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // An engine on this fixture's state; short time-outs where timing is not the subject.
    std::unique_ptr<link::Engine> make_engine(link::EngineOptions options = fast());
    static link::EngineOptions fast() {
        link::EngineOptions o;
        o.timeout_ms = 150;
        return o;
    }
    // Connects `tcp` to the meter's gateway of that kind and selects the TCP link.
    void use_tcp(link::TcpProtocol protocol = link::TcpProtocol::RtuOverTcp);
    // Changes the line's settings as the link bar would.
    template <class F> void configure(F&& change) {
        link::LinkSettings s = app.line.settings();
        change(s);
        app.line.set_settings(s);
    }
    // The bytes of the last request sent on the line.
    link::Bytes last_request() const;
    // The meter loses its power: its pseudo-terminal and its TCP port close...
    void power_off();
    // ...and it comes back on the same link and port as a power-cycled meter,
    // its page register at 0 and `records` in its memory.
    void power_on(meter::RecordMemory records);
    // The meter on the fixture's pseudo-terminal link and TCP ports (any free ones at first).
    void start_server();

    QTemporaryDir dir;
    meter::MeterImage image{meter::RecordMemory{10, 424, -1}};
    meter::FaultPlan faults;
    std::unique_ptr<meter::MeterServer> server;
    QDateTime now{QDate(2024, 3, 1), QTime(15, 30, 5)};
    ScriptedPrompt prompt;
    app::AppContext app{prompt, [this] { return now; }};
    link::PortDirectory& ports = app.ports;
    link::TcpLink& tcp = app.line.tcp();
    QString link_path;
    quint16 meter_tcp_port = 0;  // kept across a power cycle
    quint16 meter_mbap_port = 0; // the Modbus TCP gateway's, likewise
};

} // namespace dpm::test
