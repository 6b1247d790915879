/*
 * Runs a virtual meter on a thread of its own and plays the blocking master at the other end of
 * its pseudo-terminal. The server is created, read and destroyed only through run(), which
 * executes a call in the meter's thread and waits for it, so path and port are settled when the
 * constructor returns. stop() saves the counts before it destroys the server and ends the thread.
 * LineMaster opens the terminal non-blocking, polls up to a deadline and stamps each read.
 */
#include "line_master.h"

#include <QFile>
#include <QHostAddress>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace dpm::test {

MeterThread::MeterThread(meter::ServerOptions options,
                         const std::function<void(meter::MeterServer&)>& plan) {
    path_ = dir_.filePath(QStringLiteral("line"));
    thread_.start();
    home_ = std::make_unique<QObject>();
    home_->moveToThread(&thread_);
    run([&] {
        server_ = std::make_unique<meter::MeterServer>(image_, faults_, options);
        if (plan) plan(*server_);
        const auto opened = server_->open_pty(path_);
        // An empty path tells the test that the pseudo-terminal did not open.
        if (!opened) path_.clear();
        if (server_->listen_tcp(QHostAddress::LocalHost, 0)) tcp_port_ = server_->tcp_port();
    });
}

MeterThread::~MeterThread() {
    stop();
}

void MeterThread::run(const std::function<void()>& f) {
    // Blocks until `f` has run, so lambdas may capture locals by reference. Called from the
    // meter's own thread it would deadlock.
    QMetaObject::invokeMethod(home_.get(), f, Qt::BlockingQueuedConnection);
}

meter::LineCounts MeterThread::stop() {
    // A second call, such as the destructor's after a test's own, returns the saved counts.
    if (!thread_.isRunning()) return counts_;
    run([this] {
        counts_ = server_->counts();
        server_.reset();
    });
    thread_.quit();
    thread_.wait();
    home_.reset();
    return counts_;
}

LineMaster::LineMaster(const QString& path, int baud) {
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) return;
    termios tio{};
    ::tcgetattr(fd_, &tio);
    ::cfmakeraw(&tio);
    const speed_t speed = baud == 115200  ? B115200
                          : baud == 19200 ? B19200
                          : baud == 1200  ? B1200
                                          : B9600;
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    ::tcsetattr(fd_, TCSANOW, &tio);
}

LineMaster::~LineMaster() {
    if (fd_ >= 0) ::close(fd_);
}

qint64 LineMaster::send(link::ByteView bytes) {
    // Taken before the write, so a delay measured from it is never too short.
    const qint64 at = meter::steady_ns();
    std::size_t done = 0;
    while (done < bytes.size()) {
        const auto n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (errno != EAGAIN && errno != EINTR)
            break;
    }
    return at;
}

std::vector<Arrival> LineMaster::read_until(qint64 deadline_ns, std::size_t count) {
    std::vector<Arrival> got;
    std::size_t total = 0;
    while (total < count) {
        const qint64 left = deadline_ns - meter::steady_ns();
        if (left <= 0) break;
        pollfd p{fd_, POLLIN, 0};
        // Rounded up: 0.2 ms left becomes 1 ms, since a timeout of 0 would make the loop spin.
        const int timeout_ms = static_cast<int>((left + 999'999) / 1'000'000);
        if (::poll(&p, 1, timeout_ms) <= 0) continue;
        std::uint8_t buf[4096];
        // Bytes beyond `count` stay in the terminal for the next read.
        const std::size_t want = std::min(sizeof buf, count - total);
        const auto n = ::read(fd_, buf, want);
        if (n <= 0) continue;
        last_byte_ns_ = meter::steady_ns();
        got.push_back({last_byte_ns_, link::Bytes(buf, buf + n)});
        total += static_cast<std::size_t>(n);
    }
    return got;
}

link::Bytes LineMaster::read(std::size_t count, int ms) {
    return joined(read_until(meter::steady_ns() + ms * 1'000'000LL, count));
}

void LineMaster::sleep_until(qint64 steady_ns) {
    timespec at{};
    at.tv_sec = static_cast<time_t>(steady_ns / 1'000'000'000);
    at.tv_nsec = static_cast<long>(steady_ns % 1'000'000'000);
    // The wake-up time is absolute, so a sleep resumed after a signal does not grow longer.
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

link::Bytes joined(const std::vector<Arrival>& arrivals) {
    link::Bytes all;
    for (const Arrival& a : arrivals)
        all.insert(all.end(), a.bytes.begin(), a.bytes.end());
    return all;
}

} // namespace dpm::test
