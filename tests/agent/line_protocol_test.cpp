// Polls as line protocol: one line per meter and block with the poll's own
// time, tags escaped as the protocol wants, numbers in the C locale's form
// whatever the process's locale, and nothing written for a value that is
// no number.

#include "agent/line_protocol.h"
#include "quantity_by_key.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

using namespace dpm::agent;

namespace {

using dpm::test::quantity;

PollRecord record(const QString& meter, qint64 time_ms, std::vector<Sample> samples) {
    return {1, time_ms, meter, std::move(samples)};
}

} // namespace

TEST(LineProtocol, OneLinePerBlockWithThePollsTimeAndEveryFieldAFloat) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<PollRecord> polls{
        record(QStringLiteral("feeder-1"), 1767225600000,
               {{quantity("voltage"), 0, 231.4},
                {quantity("current"), 0, 5.02},
                {quantity("energy"), 0, 13},
                {quantity("voltage"), 1, nan}, // block b has no number: no line
                {quantity("current"), 2, inf},
                {quantity("power_factor"), 2, -0.87},
                {quantity("energy"), 3, 53.7e6},
                {quantity("thd_current"), 3, 1e-7}}),
        record(QStringLiteral("m2"), 1767225601250, {}), // no samples: no line
        record(QStringLiteral("m3"), 1767225602500, {{quantity("frequency"), 3, 50}}),
    };
    EXPECT_EQ(lines(polls).toStdString(),
              "dpm,meter=feeder-1,phase=a voltage=231.4,current=5.02,energy=13 1767225600000\n"
              "dpm,meter=feeder-1,phase=c power_factor=-0.87 1767225600000\n"
              "dpm,meter=feeder-1,phase=total energy=53700000,thd_current=1e-07 1767225600000\n"
              "dpm,meter=m3,phase=total frequency=50 1767225602500\n");
    EXPECT_EQ(lines({polls[2]}, "power").toStdString(),
              "power,meter=m3,phase=total frequency=50 1767225602500\n");
}

TEST(LineProtocol, TagsAreEscapedOrMadeSafe) {
    const struct {
        const char* name;
        const char* tag;
    } cases[] = {
        {"feeder-1", "feeder-1"},
        {"m 1", "m\\ 1"},
        {"a,b=c", "a\\,b\\=c"},
        {"end\\", "end_"},                 // would escape the comma after it
        {"two\nlines\r\t", "two_lines__"}, // a line cannot carry a line break
        {"Zähler", "Zähler"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tag_text(QString::fromUtf8(c.name)).toStdString(), c.tag) << c.name;
        const QByteArray line =
            lines({record(QString::fromUtf8(c.name), 5, {{quantity("voltage"), 0, 1}})});
        EXPECT_EQ(line.toStdString(), "dpm,meter=" + std::string(c.tag) + ",phase=a voltage=1 5\n");
    }
}

// Qt's application object sets the C library's locale from the environment:
// under a decimal comma the numbers stay as a machine reads them.
TEST(LineProtocol, NumbersInTheCLocalesFormUnderADecimalComma) {
    const std::string before = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "locales-all is installed";
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    char probe[16];
    std::snprintf(probe, sizeof probe, "%g", 0.5);
    EXPECT_STREQ(probe, "0,5") << "the locale is in force";
    const QByteArray text =
        lines({record(QStringLiteral("m"), 1767225600000,
                      {{quantity("voltage"), 0, 231.4}, {quantity("energy"), 0, 1234567.5}})});
    std::setlocale(LC_ALL, before.c_str());
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(text.toStdString(),
              "dpm,meter=m,phase=a voltage=231.4,energy=1234567.5 1767225600000\n");
}
