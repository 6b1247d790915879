// What machines read is written in the C locale's form whatever the
// process's: dpm-cli's read, its poll rows as CSV and JSON, its other JSON,
// and the agent's /metrics, each run under a decimal-comma locale
// (de_DE.UTF-8) against the virtual meter, carry '.' as the decimal point
// and never a decimal comma.

#include "cli/cli_process.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include "support/agent_process.h"
#include "support/loopback.h"

#include <clocale>
#include <functional>
#include <string>

namespace {

const char* const kLocale = "de_DE.UTF-8";

// Starts from the test's own environment, so the child keeps its other settings. LC_ALL outranks
// LANG and the single LC_ variables, so an inherited LC_NUMERIC cannot bring the point back.
QProcessEnvironment decimal_comma() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(kLocale));
    env.insert(QStringLiteral("LANG"), QString::fromLatin1(kLocale));
    return env;
}

// Anchored at both ends: "230.1" and "1e-05" match, while "230,1", ".5", "nan" and an empty string
// do not.
const QRegularExpression kCNumber(QStringLiteral("^[-+]?\\d+(\\.\\d+)?([eE][-+]?\\d+)?$"));
// Open at the end, so a number followed by other text, such as "230.1 V", counts too.
const QRegularExpression kDecimalPoint(QStringLiteral("^[-+]?\\d+\\.\\d+"));
const QRegularExpression kDecimalComma(QStringLiteral("^[-+]?\\d+,\\d+([eE][-+]?\\d+)?$"));

// What is wrong with an output, or "" when its numbers are all in C form;
// `decimals` counts the numbers with a fraction seen.
using Check = std::function<QString(const QString& out, int& decimals)>;

// dpm-cli read: one number a line.
QString number_lines(const QString& out, int& decimals) {
    // Empty output yields no fault here; it leaves decimals at 0, which the test's own check on
    // the count then catches.
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!kCNumber.match(line).hasMatch()) return QStringLiteral("not a C number: ") + line;
        if (line.contains(QLatin1Char('.'))) ++decimals;
    }
    return {};
}

// CSV: a decimal comma would split a value into two fields.
QString csv_rows(const QString& out, int& decimals) {
    const QStringList rows = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (rows.size() < 2) return QStringLiteral("no rows");
    // The header has no numbers to split, so its comma count is the measure for each row: a value
    // written "230,1" instead of "230.1" gives its row one comma more.
    const auto fields = rows[0].count(QLatin1Char(','));
    for (const QString& row : rows.mid(1)) {
        if (row.count(QLatin1Char(',')) != fields)
            return QStringLiteral("fields differ from the header's: ") + row;
        for (const QString& f : row.split(QLatin1Char(',')))
            if (kDecimalPoint.match(f).hasMatch()) ++decimals;
    }
    return {};
}

// Walks arrays and objects depth first and stops at the first fault, handing it up through each
// level; decimals is shared by reference, so it adds up over the whole tree. Object keys are not
// looked at.
QString json_value(const QJsonValue& v, int& decimals) {
    if (v.isArray()) {
        for (const QJsonValue& e : v.toArray())
            if (const QString f = json_value(e, decimals); !f.isEmpty()) return f;
    } else if (v.isObject()) {
        for (const QJsonValue& e : v.toObject())
            if (const QString f = json_value(e, decimals); !f.isEmpty()) return f;
    } else if (v.isString()) {
        const QString s = v.toString();
        // A bare number with a comma would already break or change the JSON syntax, but inside a
        // string it parses well, so strings need this test of their own.
        if (kDecimalComma.match(s).hasMatch()) return QStringLiteral("a decimal comma: ") + s;
        if (kDecimalPoint.match(s).hasMatch()) ++decimals;
    } else if (v.isDouble() &&
               v.toDouble() != static_cast<double>(static_cast<long long>(v.toDouble()))) {
        // Reached only when cutting to a whole number changes the value: 230.1 becomes 230 and
        // counts, 50.0 stays 50 and does not.
        ++decimals;
    }
    return {};
}

// One JSON document, or one a line.
QString json_documents(const QString& out, int& decimals) {
    QStringList documents{out};
    // The whole text is tried first because one document may span several lines; only when that
    // fails is each line parsed by itself.
    if (QJsonDocument::fromJson(out.toUtf8()).isNull())
        documents = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& text : documents) {
        QJsonParseError error;
        const QJsonDocument d = QJsonDocument::fromJson(text.toUtf8(), &error);
        if (d.isNull())
            return QStringLiteral("no JSON (") + error.errorString() + "): " + text.left(80);
        const QJsonValue root = d.isArray() ? QJsonValue(d.array()) : QJsonValue(d.object());
        if (const QString f = json_value(root, decimals); !f.isEmpty()) return f;
    }
    return {};
}

// Prometheus text: "name{labels} value" after the comments.
QString metric_samples(const QString& out, int& decimals) {
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1Char('#'))) continue;
        // Taking the part after the last blank keeps label values that contain blanks out of the
        // way.
        const QString value = line.section(QLatin1Char(' '), -1);
        if (!kCNumber.match(value).hasMatch()) return QStringLiteral("not a C number: ") + line;
        if (value.contains(QLatin1Char('.'))) ++decimals;
    }
    return {};
}

using dpm::test::free_port;

// Returns what follows the blank line ending the HTTP headers; an empty reply gives an empty body,
// so the caller's wait simply tries again.
QString metrics_body(quint16 port) {
    const QByteArray reply = dpm::test::http_get(port, "/metrics");
    return QString::fromUtf8(reply.mid(reply.indexOf("\r\n\r\n") + 4));
}

class DecimalCommaLocale : public dpm::test::MeterProcessTest {
protected:
    void SetUp() override {
        // The test is for this locale: without it the check would prove nothing.
        const std::string before = std::setlocale(LC_ALL, nullptr);
        // setlocale returns null and changes nothing when the locale is missing. The earlier name
        // was copied to a string because this call may overwrite the buffer it came from.
        const bool installed = std::setlocale(LC_ALL, kLocale) != nullptr;
        std::setlocale(LC_ALL, before.c_str());
        // Asserted only after the test process has its own locale back, so a failure here does not
        // leave it changed.
        ASSERT_TRUE(installed) << kLocale << " is not installed (scripts/deps: locales-all)";
        MeterProcessTest::SetUp();
    }
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value; after a
    // failure the output so far still goes to the caller's check.
    QString run_cli(const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(decimal_comma());
        p.start(QStringLiteral(DPM_CLI_BIN), QStringList{"--device", link} + args);
        EXPECT_TRUE(p.waitForFinished(30000)) << args.join(' ').toStdString();
        EXPECT_EQ(p.exitCode(), 0) << args.join(' ').toStdString() << "\n"
                                   << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput());
    }
};

TEST_F(DecimalCommaLocale, EveryMachineReadOutputHasADecimalPoint) {
    const struct {
        QStringList args;
        Check check;
    } cases[] = {
        {{"read", "0", "20", "--kind", "float"}, number_lines},
        {{"poll", "--count", "2"}, csv_rows},
        {{"poll", "--count", "1", "--json"}, json_documents},
        {{"check", "--count", "2", "--interval", "1", "--json"}, json_documents},
        {{"harmonics", "--phase", "A", "--json"}, json_documents},
        {{"params", "read", "--json"}, json_documents},
    };
    for (const auto& c : cases) {
        const QString out = run_cli(c.args);
        // Counted afresh for each command, so decimals in one output cannot hide their absence in
        // another.
        int decimals = 0;
        const QString fault = c.check(out, decimals);
        EXPECT_TRUE(fault.isEmpty())
            << c.args.join(' ').toStdString() << ": " << fault.toStdString();
        EXPECT_GT(decimals, 0) << c.args.join(' ').toStdString() << ": no decimal to look at\n"
                               << out.left(400).toStdString();
    }

    // The agent's endpoint, once it has polled the meter.
    const quint16 port = free_port();
    const QString config = dir.filePath(QStringLiteral("agent.toml"));
    QFile f(config);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The interval of 0.5 also has the agent read a fraction from its configuration while under
    // the decimal-comma locale.
    f.write(QStringLiteral("[agent]\nidentification = false\n"
                           "[[line]]\ndevice = \"%1\"\ninterval = 0.5\ntimeout = 200\n"
                           "[[line.meter]]\naddress = 1\n[prometheus]\nlisten = \"127.0.0.1:%2\"\n")
                .arg(link)
                .arg(port)
                .toUtf8());
    // Closing writes out the buffered text before the agent opens the file.
    f.close();
    QProcess agent;
    dpm::test::start_agent(agent, config, decimal_comma());
    ASSERT_TRUE(agent.waitForStarted(5000));
    QString body;
    // An EXPECT, so that after a time-out the agent is still terminated below; body keeps the last
    // reply for the checks that follow.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            body = metrics_body(port);
            // The brace makes this match a sample with labels, not the comment lines that only
            // name the metric.
            return body.contains(QStringLiteral("dpm_voltage_volts{"));
        },
        15000));
    int decimals = 0;
    const QString fault = metric_samples(body, decimals);
    EXPECT_TRUE(fault.isEmpty()) << fault.toStdString();
    EXPECT_GT(decimals, 0) << body.left(400).toStdString();
    agent.terminate();
    EXPECT_TRUE(agent.waitForFinished(10000));
}

} // namespace
