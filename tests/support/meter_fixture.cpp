/*
 * Runs the virtual meter around each test and points the program's line at it. Each start builds a
 * new server on the fixture's image and faults, while the link path and port numbers outlive it,
 * so a power cycle keeps the meter's addresses. Teardown ends the jobs first, then the TCP link,
 * then the server.
 */
#include "meter_fixture.h"

#include <QCoreApplication>
#include <QSignalSpy>

namespace dpm::test {

void MeterFixture::SetUp() {
    ASSERT_TRUE(dir.isValid());
    link_path = dir.filePath(QStringLiteral("meter"));
    start_server();
    ports.set(1, link_path);
    app.line.set_settings({});
}

void MeterFixture::start_server() {
    meter::ServerOptions options;
    options.frozen = true;
    server = std::make_unique<meter::MeterServer>(image, faults, options);
    const auto opened = server->open_pty(link_path);
    ASSERT_TRUE(opened) << opened.error().toStdString();
    // Port 0 at first lets the system pick a free one; the number read back is asked for again at
    // the next start.
    const auto listening = server->listen_tcp(QHostAddress::LocalHost, meter_tcp_port);
    ASSERT_TRUE(listening) << listening.error().toStdString();
    meter_tcp_port = server->tcp_port();
    const auto translating =
        server->listen_tcp(QHostAddress::LocalHost, meter_mbap_port, link::TcpProtocol::ModbusTcp);
    ASSERT_TRUE(translating) << translating.error().toStdString();
    meter_mbap_port = server->tcp_port(link::TcpProtocol::ModbusTcp);
}

void MeterFixture::power_off() {
    server.reset();
}

void MeterFixture::power_on(meter::RecordMemory records) {
    // The old server goes before the image it was built on is replaced.
    server.reset();
    image = meter::MeterImage(records);
    start_server();
}

void MeterFixture::TearDown() {
    // Whatever a test left running winds down on its own, as after a closed window.
    app.jobs.abort_all();
    EXPECT_TRUE(settle(app)) << "a job did not end after abort()";
    tcp.close();
    server.reset();
}

std::unique_ptr<link::Engine> MeterFixture::make_engine(link::EngineOptions options) {
    return std::make_unique<link::Engine>(app.line, options);
}

link::Bytes MeterFixture::last_request() const {
    const auto& entries = app.traffic.entries();
    // Newest first, passing over entries of other kinds; empty when no request is logged.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (it->kind == link::FrameKind::Request) return it->bytes;
    return {};
}

void MeterFixture::use_tcp(link::TcpProtocol protocol) {
    tcp.set_remote_host(QStringLiteral("127.0.0.1"));
    tcp.set_remote_port(QString::number(server->tcp_port(protocol)));
    // Spying starts before the connection does; if the wait times out, the ASSERT returns with the
    // line's settings unchanged.
    QSignalSpy connected(&tcp, &link::TcpLink::connected);
    tcp.connect_to_host();
    ASSERT_TRUE(connected.wait(2000));
    configure([protocol](link::LinkSettings& s) {
        s.use_tcp = true;
        s.tcp_protocol = protocol;
    });
}

} // namespace dpm::test
