#pragma once
// A real mosquitto broker for the tests, started on a free loopback port with
// a temporary configuration, and mosquitto_sub as the subscriber that sees
// what reached it.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <map>
#include <optional>
#include <pwd.h>
#include <unistd.h>

#include "support/loopback.h"

namespace dpm::test {

inline bool accepts(quint16 port) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    return s.waitForConnected(200);
}

class Broker {
public:
    // `access`: how clients are let in, and any other line of its configuration.
    Broker(const QString& folder, quint16 port,
           const QString& access = QStringLiteral("allow_anonymous true\n"))
        : port_(port) {
        conf_ = QDir(folder).filePath(QStringLiteral("mosquitto-%1.conf").arg(port));
        QFile f(conf_);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // Run as root, mosquitto would become "mosquitto", who cannot read the test's folder.
        const passwd* me = ::getpwuid(::getuid());
        f.write(QStringLiteral("listener %1 127.0.0.1\nuser %2\n")
                    .arg(port)
                    .arg(QString::fromLocal8Bit(me ? me->pw_name : "root"))
                    .toUtf8() +
                access.toUtf8());
    }
    ~Broker() {
        resume();
        stop();
    }
    bool start() {
        process_.start(QStringLiteral("mosquitto"), {QStringLiteral("-c"), conf_});
        return QTest::qWaitFor([this] { return accepts(port_); }, 5000);
    }
    void stop() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.kill();
        process_.waitForFinished(3000);
    }
    // Stopped (SIGSTOP): the kernel still takes connections, the broker answers nothing.
    void pause() { signal(SIGSTOP); }
    void resume() { signal(SIGCONT); }

private:
    void signal(int number) {
        if (process_.state() == QProcess::Running)
            ::kill(static_cast<pid_t>(process_.processId()), number);
    }
    quint16 port_;
    QString conf_;
    QProcess process_;
};

// mosquitto_sub: every message of the agent's topics as "topic payload", or
// the topic alone for an empty payload.
class Subscriber {
public:
    explicit Subscriber(quint16 port, const QStringList& login = {}) {
        process_.start(QStringLiteral("mosquitto_sub"),
                       QStringList{"-h", "127.0.0.1", "-p", QString::number(port), "-v", "-t",
                                   "dpm/#", "-t", "homeassistant/#"} +
                           login);
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
            while (process_.canReadLine()) {
                QString line = QString::fromUtf8(process_.readLine()).trimmed();
                // An empty payload (a cleared retained message): the topic alone.
                if (line.endsWith(QLatin1String(" (null)"))) line.chop(7);
                lines << line;
            }
        });
    }
    ~Subscriber() {
        process_.kill();
        process_.waitForFinished(3000);
    }
    // The payload of the first message on `topic` that `accept` takes, within `ms`.
    std::optional<QString> wait_for(const QString& topic, int ms = 15000,
                                    std::function<bool(const QString&)> accept = {}) {
        std::optional<QString> found;
        (void)QTest::qWaitFor( // not found: empty
            [&] {
                for (const QString& l : lines)
                    if (l.startsWith(topic + QLatin1Char(' '))) {
                        const QString payload = l.mid(topic.size() + 1);
                        if (!accept || accept(payload)) found = payload;
                    }
                return found.has_value();
            },
            ms);
        return found;
    }
    // Messages received on topics starting with `prefix`.
    int count(const QString& prefix) const {
        int n = 0;
        for (const QString& l : lines)
            n += l.startsWith(prefix) ? 1 : 0;
        return n;
    }
    // The payload of the last message on `topic` ("" for an empty one).
    std::optional<QString> last(const QString& topic) const {
        for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
            if (*it == topic) return QString();
            if (it->startsWith(topic + QLatin1Char(' '))) return it->mid(topic.size() + 1);
        }
        return std::nullopt;
    }
    QStringList lines;

private:
    QProcess process_;
};

// The retained messages the broker holds under dpm/# and homeassistant/#,
// topic to payload. A new subscriber gets them all when it subscribes, before
// any message published after: mosquitto_pub sends one that is not retained
// (again until it arrives), which ends the list.
inline std::map<QString, QString> retained(quint16 port) {
    QProcess sub;
    sub.start(QStringLiteral("mosquitto_sub"),
              {"-h", "127.0.0.1", "-p", QString::number(port), "-v", "--retained-only", "-t",
               "dpm/#", "-t", "homeassistant/#"});
    EXPECT_TRUE(sub.waitForStarted(5000));
    const QStringList end{"-h", "127.0.0.1",    "-p", QString::number(port),
                          "-t", "dpm/test-end", "-m", "end"};
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            if (sub.state() == QProcess::NotRunning) return true;
            QProcess::execute(QStringLiteral("mosquitto_pub"), end);
            return sub.waitForFinished(100);
        },
        15000))
        << "the message that is not retained did not come";
    sub.kill();
    sub.waitForFinished(3000);
    std::map<QString, QString> messages;
    for (const QByteArray& line : sub.readAllStandardOutput().split('\n')) {
        const QString l = QString::fromUtf8(line);
        const auto space = l.indexOf(QLatin1Char(' '));
        if (!l.isEmpty()) messages[l.left(space)] = space < 0 ? QString() : l.mid(space + 1);
    }
    return messages;
}

} // namespace dpm::test
