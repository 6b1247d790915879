/*
 * Checks how COM numbers are tied to device paths. A map, parsed from text or gathered by
 * discovery from the environment and a file, fixes some numbers, and building the directory gives
 * the free numbers to the system's devices. Most tests work on plain strings, so no real device is
 * needed; the discovery test changes process-wide environment variables and puts the configuration
 * variable back before its checks.
 */
#include "link/port_directory.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using dpm::link::PortDirectory;
using dpm::link::PortEntry;

namespace {
// Flattens the directory into lines such as COM1=/dev/ttyS0, so one comparison covers number, path
// and order.
QStringList names(const PortDirectory& d) {
    QStringList out;
    for (const auto& e : d.entries())
        out << e.name() + QLatin1Char('=') + e.path;
    return out;
}
} // namespace

TEST(PortDirectory, NumbersDevicesAfterTheMapInAStableOrder) {
    // In the first case ttyS3 gets no number because ttyS2 is absent. In the second, ttyUSB0
    // already owns COM5 and is not listed twice, which leaves COM4 empty. In the third, 2 sorts
    // before 10, which a plain text sort would reverse.
    struct Case {
        const char* what;
        QList<PortEntry> mapped;
        QStringList system;
        QStringList expected;
    } cases[] = {
        {"serial ports up to the first gap, then USB and ACM",
         {},
         {"/dev/ttyUSB0", "/dev/ttyS1", "/dev/ttyACM0", "/dev/ttyS0", "/dev/ttyS3", "/dev/ttyUSB1"},
         {"COM1=/dev/ttyS0", "COM2=/dev/ttyS1", "COM3=/dev/ttyUSB0", "COM4=/dev/ttyUSB1",
          "COM5=/dev/ttyACM0"}},
        {"map entries keep their numbers, devices take the free ones",
         {{2, "/tmp/meter", {}}, {5, "/dev/ttyUSB0", {}}},
         {"/dev/ttyUSB0", "/dev/ttyS0", "/dev/ttyACM0"},
         {"COM1=/dev/ttyS0", "COM2=/tmp/meter", "COM3=/dev/ttyACM0", "COM5=/dev/ttyUSB0"}},
        {"indexes sort numerically, other devices come last",
         {},
         {"/dev/ttyUSB10", "/dev/ttyAMA0", "/dev/ttyUSB2"},
         {"COM1=/dev/ttyUSB2", "COM2=/dev/ttyUSB10", "COM3=/dev/ttyAMA0"}},
        {"no ports at all", {}, {}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(names(PortDirectory::build(c.mapped, c.system)), c.expected) << c.what;
}

TEST(PortDirectory, ParsesMapLinesAndSkipsMalformedOnes) {
    const auto entries = PortDirectory::parse_map(
        QStringLiteral(
            "COM3=/dev/pts/4; com12 = /dev/serial/by-id/usb-x ;COMx=/a;COM0=/b;junk;COM4="),
        QLatin1Char(';'));
    // Two of the six pieces survive. COMx has no number, COM0 is below the first valid one, junk
    // has no equals sign and COM4 has no path; lower case and spaces around the name and path are
    // accepted.
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].number, 3);
    EXPECT_EQ(entries[0].path, QStringLiteral("/dev/pts/4"));
    EXPECT_EQ(entries[1].number, 12);
    EXPECT_EQ(entries[1].path, QStringLiteral("/dev/serial/by-id/usb-x"));
}

TEST(PortDirectory, EnvironmentWinsOverTheMapFile) {
    QTemporaryDir config;
    const QByteArray old_config = qgetenv("XDG_CONFIG_HOME");
    // Must be set before map_file_path() is asked, so that the file lands in the temporary folder
    // where discovery will look.
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    // QFile does not create missing folders, so the subfolder has to exist before the file is
    // opened.
    QDir(config.path()).mkpath(QStringLiteral("dpm"));
    QFile file(PortDirectory::map_file_path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("COM7=/tmp/from-file\nCOM8=/tmp/file-only\n");
    file.close();
    qputenv("DPM_PORTS", "COM7=/tmp/from-env");

    const auto dir = PortDirectory::discover();
    qunsetenv("DPM_PORTS");
    qputenv("XDG_CONFIG_HOME", old_config);
    EXPECT_EQ(dir.path_for(7), QStringLiteral("/tmp/from-env"));
    // The environment replaces single entries, not the whole file: COM8 is named only in the file
    // and stays.
    EXPECT_EQ(dir.path_for(8), QStringLiteral("/tmp/file-only"));
}

TEST(PortDirectory, DemoPortIsAddedInNumberOrder) {
    auto dir = PortDirectory::build({}, {"/dev/ttyS0", "/dev/ttyUSB0"});
    // Number 99 leaves a gap after COM2, and the gap is not filled.
    dir.set(99, "/tmp/demo");
    EXPECT_EQ(names(dir), (QStringList{"COM1=/dev/ttyS0", "COM2=/dev/ttyUSB0", "COM99=/tmp/demo"}));
    EXPECT_EQ(dir.path_for(99), QStringLiteral("/tmp/demo"));
    // An unassigned number gives an empty path.
    EXPECT_TRUE(dir.path_for(3).isEmpty());
}
