// dpm-agent --check-config and the run agree: what the run would refuse,
// the check finds (a host in brackets that is no IPv6 address, a password,
// CA, certificate or key file that is missing or no regular file, a
// Prometheus address this host does not have, an MQTT topic MQTT forbids or
// reserves), and the run refuses it with the same words, at once: a FIFO is
// never waited on.

#include "cli/cli_process.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using dpm::test::run;

// Provides a folder with two awkward files, a FIFO and one of 5000 bytes, and a way to write a
// configuration there. No broker or meter is needed, because every run here is expected to end
// with a refusal.
class AgentCheck : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        fifo = dir.filePath(QStringLiteral("fifo"));
        // Opening a FIFO for reading normally blocks until somebody opens it for writing, and
        // nobody does here. An agent that simply opened it would hang until the time limit of
        // run().
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        big = dir.filePath(QStringLiteral("big"));
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 5000 bytes are over the 4096 allowed for a password file but far below the limit for a
        // configuration, so the second test can use the same file as a readable text that is no
        // TOML.
        f.write(QByteArray(5000, 'x'));
    }
    // Each call overwrites the same path, and the file is closed on return, so the agent finds the
    // whole text. It uses EXPECT because a fatal ASSERT cannot be used in a function that returns
    // a value.
    QString write_config(const QByteArray& text) {
        const QString path = dir.filePath(QStringLiteral("agent.toml"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        return path;
    }
    QTemporaryDir dir;
    QString fifo, big;
};

// Runs the agent twice on each faulty text, once to check and once to start, and compares the two
// outcomes.
TEST_F(AgentCheck, WhatTheRunWouldRefuseTheCheckFindsAndTheRunRefusesTheSame) {
    const QByteArray line = "[[line]]\ntcp = \"127.0.0.1:5020\"\n[[line.meter]]\naddress = 1\n";
    const QByteArray listen = "[prometheus]\nlisten = \"127.0.0.1:9464\"\n";
    const QByteArray missing = dir.filePath(QStringLiteral("missing")).toUtf8();
    const QByteArray folder = dir.path().toUtf8();
    // 65300 letters are 21 more than the 65279 bytes the message allows.
    const QByteArray long_topic(65300, 'a');
    const struct {
        QByteArray text; // {FIFO} and {BIG} stand for those files
        QByteArray reason;
    } cases[] = {
        {"[[line]]\ntcp = \"[]:5020\"\n[[line.meter]]\naddress = 1\n",
         "agent.toml:2: line[0].tcp: must be \"HOST:PORT\": HOST:PORT needs a host"},
        {"[[line]]\ntcp = \"[gw]:5020\"\n[[line.meter]]\naddress = 1\n",
         "agent.toml:2: line[0].tcp: must be \"HOST:PORT\": brackets hold an IPv6 address only"},
        {line + "[prometheus]\nlisten = \"[]:9464\"\n",
         "agent.toml:6: prometheus.listen: must be \"HOST:PORT\": HOST:PORT needs a host"},
        {line + "[prometheus]\nlisten = \"[localhost]:9464\"\n",
         "agent.toml:6: prometheus.listen: must be \"HOST:PORT\": brackets hold an IPv6"},
        {line + "[prometheus]\nlisten = \"metrics.example:9464\"\n",
         "agent.toml:6: prometheus.listen: must be an IP address of this host or localhost"},
        // TEST-NET-1: no host has it.
        {line + "[prometheus]\nlisten = \"192.0.2.1:9464\"\n",
         "prometheus.listen: 192.0.2.1 is no address of this host"},
        {line + listen + "[mqtt]\npassword_file = \"" + missing + "\"\n",
         "mqtt.password_file: " + missing + ": No such file"},
        {line + listen + "[mqtt]\npassword_file = \"{FIFO}\"\n",
         "mqtt.password_file: {FIFO}: a FIFO, not a regular file"},
        {line + listen + "[mqtt]\npassword_file = \"/dev/null\"\n",
         "mqtt.password_file: /dev/null: a character device, not a regular file"},
        {line + listen + "[mqtt]\npassword_file = \"{BIG}\"\n",
         "mqtt.password_file: {BIG}: larger than 4096 bytes"},
        {line + listen + "[mqtt]\ntls_ca_file = \"" + missing + "\"\n",
         "mqtt.tls_ca_file: " + missing + ": No such file"},
        {line + listen + "[mqtt]\ntls_ca_file = \"" + folder + "\"\n",
         "mqtt.tls_ca_file: " + folder + ": a folder, not a regular file"},
        {line + listen + "[mqtt]\ntls_ca_file = \"{BIG}\"\ntls_cert_file = \"{BIG}\"\n" +
             "tls_key_file = \"{FIFO}\"\n",
         "mqtt.tls_key_file: {FIFO}: a FIFO, not a regular file"},
        {line + listen + "[mqtt]\nbase_topic = \"$SYS/dpm\"\n",
         "agent.toml:8: mqtt.base_topic: must be a topic to publish under: it begins with $"},
        {line + listen + "[mqtt]\nbase_topic = \"dpm/+/x\"\n",
         "mqtt.base_topic: must be a topic to publish under: it holds # or +"},
        {line + listen + "[mqtt]\nbase_topic = \"dpm/\"\n",
         "mqtt.base_topic: must be a topic to publish under: it begins or ends with /"},
        {line + listen + "[mqtt]\nbase_topic = \"\"\n",
         "mqtt.base_topic: must be a topic to publish under: it is empty"},
        {line + listen + "[mqtt]\nbase_topic = \"dpm\\u0000x\"\n",
         "mqtt.base_topic: must be a topic to publish under: it holds a NUL character"},
        {line + listen + "[mqtt]\nbase_topic = \"dpm\\u0085x\"\n",
         "mqtt.base_topic: must be a topic to publish under: it holds a control character"},
        {line + listen + "[mqtt]\nbase_topic = \"" + long_topic + "\"\n",
         "mqtt.base_topic: must be a topic to publish under: it is longer than the 65279 bytes"},
        {line + listen + "[mqtt]\ndiscovery_prefix = \"ha/#\"\n",
         "mqtt.discovery_prefix: must be a topic to publish under (or \"\" for no discovery): "
         "it holds # or +"},
        {line + listen + "[mqtt]\ndiscovery_prefix = \"/ha\"\n",
         "mqtt.discovery_prefix: must be a topic to publish under (or \"\" for no discovery): "
         "it begins or ends with /"},
    };
    for (const auto& c : cases) {
        QByteArray text = c.text;
        // The markers are replaced in the text and in the expected reason alike, so both name the
        // same real path. Cases without markers pass through unchanged.
        text.replace("{FIFO}", fifo.toUtf8()).replace("{BIG}", big.toUtf8());
        const QString reason =
            QString::fromUtf8(c.reason).replace("{FIFO}", fifo).replace("{BIG}", big);
        const QString path = write_config(text);
        const auto check = run(QStringLiteral(DPM_AGENT_BIN), {"--check-config", path}, 10000);
        // Code 2 is expected from the check and from the run, so a script can treat both refusals
        // the same way.
        EXPECT_EQ(check.code, 2) << text.left(300).toStdString();
        // A search inside the output is needed, because the message begins with the full path of
        // the file, while the reasons start at "agent.toml" or at the key.
        EXPECT_TRUE(check.err.contains(reason))
            << check.err.left(300).toStdString() << "\n  expected: " << reason.toStdString();
        // The run: the same words, before anything starts.
        const auto started = run(QStringLiteral(DPM_AGENT_BIN), {"--config", path}, 10000);
        EXPECT_EQ(started.code, 2) << text.left(300).toStdString();
        // Compares the whole error output, not just the reason. Even one extra line written by the
        // run before it refuses would break the equality, so both calls must also get the same
        // path.
        EXPECT_EQ(started.err, check.err);
    }
}

// The configuration file itself is read the same way.
TEST_F(AgentCheck, AConfigurationThatIsNoRegularFileIsRefusedWithoutWaiting) {
    // The size is 1048577 bytes, one over the limit. Filled with '#', the file is a single TOML
    // comment, so its size is the only ground for a refusal.
    const QString huge = dir.filePath(QStringLiteral("huge.toml"));
    QFile f(huge);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(1024 * 1024 + 1, '#'));
    f.close();
    // /dev/zero has no end, so an agent that read until the end of the file would never finish.
    // The last entry shows the other side: 5000 bytes are within the limit, so the file is read
    // and its first line is the fault.
    const struct {
        QString path;
        const char* reason;
    } cases[] = {
        {fifo, ": a FIFO, not a regular file"},
        {QStringLiteral("/dev/zero"), ": a character device, not a regular file"},
        {dir.path(), ": a folder, not a regular file"},
        {dir.filePath(QStringLiteral("none.toml")), ": No such file"},
        {huge, ": larger than 1048576 bytes"},
        {big, ":1: "}, // read, and refused as no TOML
    };
    // Six paths with two options make twelve runs, each bound to ten seconds.
    for (const auto& c : cases)
        for (const char* option : {"--check-config", "--config"}) {
            const auto r =
                run(QStringLiteral(DPM_AGENT_BIN), {QLatin1String(option), c.path}, 10000);
            EXPECT_EQ(r.code, 2) << option << ' ' << c.path.toStdString();
            // Here the message must begin with the path exactly as it was passed, followed
            // directly by the reason.
            EXPECT_TRUE(r.err.startsWith(c.path + QLatin1String(c.reason)))
                << r.err.toStdString() << "\n  expected: " << c.reason;
        }
}

} // namespace
