#pragma once
// A virtual meter in the test's own process, served on a pseudo-terminal
// (listed as COM1) and on a loopback TCP port, with the shared link state and
// port directory an engine needs. Faults are planned on `faults`.

#include "fault_plan.h"
#include "link/engine.h"
#include "link/port_directory.h"
#include "link/tcp_link.h"
#include "meter_image.h"
#include "meter_server.h"

#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace dpm::test {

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
    // Connects `tcp` to the meter's TCP port and selects the TCP link.
    void use_tcp();
    // Runs the event loop for `ms` milliseconds.
    static void spin(int ms);

    QTemporaryDir dir;
    meter::MeterImage image{meter::RecordMemory{10, 424, -1}};
    meter::FaultPlan faults;
    std::unique_ptr<meter::MeterServer> server;
    link::LinkState state;
    link::PortDirectory ports;
    link::TcpLink tcp;
    QString link_path;
    QPointer<link::Engine> tcp_handler_;
};

} // namespace dpm::test
