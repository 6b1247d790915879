#include "meter_fixture.h"

#include <QCoreApplication>
#include <QSignalSpy>

namespace dpm::test {

void MeterFixture::SetUp() {
    ASSERT_TRUE(dir.isValid());
    meter::ServerOptions options;
    options.frozen = true;
    server = std::make_unique<meter::MeterServer>(image, faults, options);
    link_path = dir.filePath(QStringLiteral("meter"));
    QString error;
    ASSERT_TRUE(server->open_pty(link_path, &error)) << error.toStdString();
    ASSERT_TRUE(server->listen_tcp(QHostAddress::LocalHost, 0, &error)) << error.toStdString();
    ports.set(1, link_path);
    state.para = {1, 1, 9600, 0, 0, 0};
}

void MeterFixture::TearDown() {
    tcp.close();
    server.reset();
}

std::unique_ptr<link::Engine> MeterFixture::make_engine(link::EngineOptions options) {
    return std::make_unique<link::Engine>(app.link, std::move(options));
}

void MeterFixture::use_tcp() {
    tcp.set_remote_host(QStringLiteral("127.0.0.1"));
    tcp.set_remote_port(QString::number(server->tcp_port()));
    QSignalSpy connected(&tcp, &link::TcpLink::connected);
    tcp.connect_to_host();
    ASSERT_TRUE(connected.wait(2000));
    state.use_tcp = true;
}

} // namespace dpm::test
