// Start-up and shut-down: the settings file, the port list and the link bar.

#include "app/link_wording.h"
#include "app/preferences.h"
#include "link/line.h"
#include "link/tcp_link.h"
#include "platform/folders.h"
#include "platform/workbook.h"
#include "shell/link_bar.h"
#include "shell/runtime_folder.h"
#include "shell/settings_file.h"
#include "shell/single_instance.h"
#include "shell/termination_signals.h"
#include "shell/traffic_monitor.h"
#include "support/awaiting.h"
#include "support/scripted_prompt.h"

#include "dpm_version.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace dpm;
using shell::kAddressBox;
using shell::kBaudBox;
using shell::kPortBox;

namespace {

// A line as the program builds one, for the link bar alone.
struct BarLine {
    // Members are built in this order and torn down in reverse. The line is constructed on ports
    // and traffic, so both must stay declared above it.
    link::PortDirectory ports;
    link::TrafficLog traffic;
    link::Line line{ports, traffic};
    // A reference into the line above, bound once that line exists; it holds for as long as this
    // struct does.
    link::TcpLink& tcp = line.tcp();
    const link::LinkSettings& settings() const { return line.settings(); }
};

// The gap at COM2 is what makes this directory useful: COM3 sits at list position 1, so a test can
// tell a position in the list from a COM number. Row 21 holding "1" must therefore give port 3,
// not port 1.
link::PortDirectory com1_and_com3() {
    link::PortDirectory d;
    d.set(1, QStringLiteral("/dev/ttyS0"));
    d.set(3, QStringLiteral("/dev/ttyUSB0"));
    return d;
}

// Gives each test its own temporary folder and a program start in miniature. write_settings() puts
// a file at path(), start() or start_afresh() loads it into a bar and a line, settings.save()
// writes it again and read_back() opens the result, all on the same path. The settings object and
// the preferences are shared between the fixture's own bar and any fresh start.
class Startup : public ::testing::Test {
protected:
    // Writes a settings file with the given rows of column 1.
    void write_settings(std::initializer_list<std::pair<int, QString>> rows) {
        // Sheets, rows and columns are counted from 1 here: the sheet just added is sheet 1, and a
        // pair such as {22, "19200"} lands in sheet 1, row 22, column 1. Rows not named are left
        // out of the file, which is how the tests produce older or partial files.
        platform::Workbook book;
        book.add_sheet(QStringLiteral("Sheet1"));
        for (const auto& [row, text] : rows)
            book.set_text(1, row, 1, text);
        // A fatal assertion leaves just this helper, not the test that called it. The test is
        // marked as failed but carries on with whatever file is there.
        ASSERT_TRUE(book.save(path()));
    }
    QString path() const { return dir.filePath(QStringLiteral("para.vts")); }
    // Expects rather than asserts because a fatal assertion needs a function returning void. When
    // the load fails the caller still gets a workbook, never a null pointer, and its own
    // comparisons then fail too.
    std::unique_ptr<platform::Workbook> read_back() const {
        auto book = std::make_unique<platform::Workbook>();
        EXPECT_TRUE(book->load(path()));
        return book;
    }
    // The ports are filled in before the load because row 21 is a position in the port list and
    // means nothing while the list is empty. The result is the load's own: false when there is no
    // file or it cannot be read, in which case the defaults are in place.
    bool start(const link::PortDirectory& ports = com1_and_com3()) {
        bar.fill_ports(ports);
        return settings.load(bar, line, preferences);
    }
    const link::LinkSettings& link() const { return line.settings(); }
    // A program started afresh on the settings file as it now is.
    struct FreshStart {
        // The line is declared before the bar, since the bar is constructed on it. Ports, traffic
        // and prompt are borrowed from the fixture and must outlive this object.
        FreshStart(link::PortDirectory& ports, link::TrafficLog& traffic, platform::Prompt& prompt)
            : line(ports, traffic), bar(line, prompt) {}
        link::Line line;
        shell::LinkBar bar;
    };
    // Unlike start(), this loads into a line and a bar nobody has touched, so nothing selected by
    // an earlier table row can show through. The pair lives on the heap because the bar is tied to
    // its line's address, which must not change when the result is handed back.
    std::unique_ptr<FreshStart> start_afresh(const char* what) {
        auto started = std::make_unique<FreshStart>(ports, traffic, prompt);
        started->bar.fill_ports(com1_and_com3());
        EXPECT_TRUE(settings.load(started->bar, started->line, preferences)) << what;
        return started;
    }

    // Declared first because the settings member below takes its path from it. Being destroyed
    // last, the folder also outlasts the objects that use files in it.
    QTemporaryDir dir;
    link::PortDirectory ports;
    link::TrafficLog traffic;
    link::Line line{ports, traffic};
    test::ScriptedPrompt prompt;
    shell::LinkBar bar{line, prompt};
    // Names the same file as path(). The two are spelled out separately and must be changed
    // together, or the tests would write one file and load another.
    shell::SettingsFile settings{dir.filePath(QStringLiteral("para.vts"))};
    app::Preferences preferences;
};

TEST_F(Startup, FirstStartTakesDefaultsAndTheCloseWritesTheFile) {
    // No file has been written yet, so the load reports false and the values checked next are the
    // defaults alone.
    EXPECT_FALSE(start());
    EXPECT_EQ(link().address.value(), 1);
    EXPECT_EQ(link().com_port, 1);
    EXPECT_EQ(link().baud, 9600);
    EXPECT_EQ(bar.box(kPortBox).text, QStringLiteral("COM1"));
    EXPECT_EQ(preferences.export_folder(), shell::SettingsFile::default_save_dir());
    EXPECT_FALSE(preferences.export_folder().contains(QLatin1String("C:\\")));

    ASSERT_TRUE(settings.save(bar, line, preferences));
    const auto book = read_back();
    // The rows of column 1 are the file's format: 20 the meter address, 21 the position in the
    // port list, 22 the baud rate, 30 the export folder. Changing a number here means settings
    // files already written are read differently.
    EXPECT_EQ(book->text(1, 20, 1), QStringLiteral("1"));
    EXPECT_EQ(book->text(1, 21, 1), QStringLiteral("0")) << "position of COM1 in the list";
    EXPECT_EQ(book->text(1, 22, 1), QStringLiteral("9600"));
    EXPECT_EQ(book->text(1, 30, 1), preferences.export_folder());
}

// Each row becomes a file which is loaded by a fresh start. A value that cannot be taken falls
// back one by one: a refused address leaves 1 and does not stop the baud rate in the same file
// from being read.
TEST_F(Startup, SettingsFileCasesAtStart) {
    // Cases are plain aggregates on purpose of lifetime: the arrays behind the initializer lists
    // then live as long as the cases array. Given a constructor, Case would keep lists whose
    // arrays end with the initialisation, and the loop would read freed rows.
    struct Case {
        const char* what;
        std::initializer_list<std::pair<int, QString>> rows;
        int address, port, baud;
        QString port_text;
    } cases[] = {
        {"second port, 19200",
         {{20, "4"}, {21, "1"}, {22, "19200"}, {30, "/data"}},
         4,
         3,
         19200,
         "COM3"},
        {"row 22 empty gives 9600", {{20, "2"}, {21, "0"}}, 2, 1, 9600, "COM1"},
        {"row 22 zero gives 9600, no address gives 1", {{22, "0"}}, 1, 1, 9600, "COM1"},
        {"a position beyond the list keeps the current selection",
         {{21, "7"}, {22, "38400"}},
         1,
         1,
         38400,
         "COM1"},
        {"a negative position counts as 0", {{21, "-1"}}, 1, 1, 9600, "COM1"},
        // 0 would reach every meter on the line; 256 travelled as 0, 300 as 44.
        {"the broadcast address is not taken", {{20, "0"}}, 1, 1, 9600, "COM1"},
        {"an address beyond 247 is not taken", {{20, "300"}}, 1, 1, 9600, "COM1"},
        {"247 is the last address", {{20, "247"}}, 247, 1, 9600, "COM1"},
        {"numbers are read from the start of the text",
         {{20, " 3abc"}, {22, "57600.5 baud"}},
         3,
         1,
         57600,
         "COM1"},
    };
    // Traced for the first case: row 21 holds "1", the second entry of COM1 and COM3, so the port
    // becomes 3 and the box reads "COM3". In the last case " 3abc" gives 3 and "57600.5 baud"
    // gives 57600, the digits up to the first character that does not fit.
    for (const auto& c : cases) {
        write_settings(c.rows);
        const auto started = start_afresh(c.what);
        const link::Line& fresh = started->line;
        const shell::LinkBar& fresh_bar = started->bar;
        EXPECT_EQ(fresh.settings().address.value(), c.address) << c.what;
        EXPECT_EQ(fresh.settings().com_port, c.port) << c.what;
        EXPECT_EQ(fresh.settings().baud, c.baud) << c.what;
        EXPECT_EQ(fresh_bar.box(kPortBox).text, c.port_text) << c.what;
    }
}

// Row 23 holds the extra gap between frames: a file of before it, or a value
// no line is given, adds none; what the line holds is written back.
TEST_F(Startup, TheGapBetweenFramesIsKeptInRow23) {
    // The accepted range is 0 to 10000 ms with both ends included. A value outside it is dropped
    // to 0, not clamped: 10001 gives 0 and not 10000.
    const struct {
        const char* what;
        std::initializer_list<std::pair<int, QString>> rows;
        int gap_ms;
    } cases[] = {
        {"a file of before the gap", {{20, "2"}, {22, "19200"}}, 0},
        {"none", {{23, "0"}}, 0},
        {"40 ms", {{23, "40"}}, 40},
        {"the longest", {{23, "10000"}}, 10000},
        {"beyond the longest", {{23, "10001"}}, 0},
        {"negative", {{23, "-5"}}, 0},
        {"no number", {{23, "x22"}}, 0},
        {"read from the start of the text", {{23, " 25 ms"}}, 25},
    };
    for (const auto& c : cases) {
        write_settings(c.rows);
        const auto started = start_afresh(c.what);
        const link::Line& fresh = started->line;
        const shell::LinkBar& fresh_bar = started->bar;
        // The gap is checked in both places because the line's settings and the bar each answer
        // for it, and a load has to leave them agreeing.
        EXPECT_EQ(fresh.settings().gap_ms, c.gap_ms) << c.what;
        EXPECT_EQ(fresh_bar.gap_ms(), c.gap_ms) << c.what;
    }

    // Set in the bar, written at the close, back at the next start.
    write_settings({{20, "3"}, {22, "19200"}, {26, "spare"}});
    // From here the fixture's own bar is used, so that a value set through the bar makes the whole
    // round: bar, line, file, then a second line and bar.
    ASSERT_TRUE(start());
    ASSERT_TRUE(bar.set_gap_ms(75));
    ASSERT_TRUE(settings.save(bar, line, preferences));
    const auto book = read_back();
    EXPECT_EQ(book->text(1, 23, 1), QStringLiteral("75"));
    EXPECT_EQ(book->text(1, 26, 1), QStringLiteral("spare")) << "rows nobody reads stay";
    // A second line and bar with default values: the 75 found in them can have come from the file
    // and from nowhere else.
    link::Line next(ports, traffic);
    shell::LinkBar next_bar(next, prompt);
    next_bar.fill_ports(com1_and_com3());
    ASSERT_TRUE(settings.load(next_bar, next, preferences));
    EXPECT_EQ(next.settings().gap_ms, 75);
    EXPECT_EQ(next.settings().address.value(), 3);
    EXPECT_EQ(next.settings().baud, 19200);

    // A file that cannot be read gives the defaults, the gap among them.
    QFile cut(path());
    // WriteOnly truncates, so the good file is replaced by text that stops in the middle of an
    // array.
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write("{\"format\": \"dpm-workbook\", \"sheets\": [trunc");
    cut.close();
    // next still holds the 75 of the load before. Finding 0 afterwards shows that a failed load
    // resets the values and does not merely leave them untouched.
    EXPECT_FALSE(settings.load(next_bar, next, preferences));
    EXPECT_EQ(next.settings().gap_ms, 0);
}

TEST_F(Startup, SpareRowsAreKeptAsReadAndOtherRowsRewritten) {
    // Rows 20 to 25 and 30 are rewritten from the program's state, row 10 is emptied, and rows 26,
    // 29 and 40 must come through unchanged. The old texts in rows 24 and 25 are deliberately ones
    // that do not parse as a framing or a pair of delays.
    write_settings({{10, "old title"},
                    {20, "5"},
                    {21, "1"},
                    {22, "115200"},
                    {23, "11"},
                    {24, "x22"},
                    {25, "33"},
                    {26, "spare"},
                    {29, "29"},
                    {30, "/old"},
                    {40, "other"}});
    start();
    // Selects by position, not by value: position 1 in the address box is address 2, which is why
    // row 20 is expected to read "2" below and no longer "5".
    bar.select(kAddressBox, 1);
    preferences.set_export_folder(QStringLiteral("/new"));
    ASSERT_TRUE(settings.save(bar, line, preferences));
    const auto book = read_back();
    EXPECT_EQ(book->text(1, 10, 1), QString()) << "the title is empty in practice";
    EXPECT_EQ(book->text(1, 20, 1), QStringLiteral("2"));
    EXPECT_EQ(book->text(1, 21, 1), QStringLiteral("1"));
    EXPECT_EQ(book->text(1, 22, 1), QStringLiteral("115200"));
    EXPECT_EQ(book->text(1, 23, 1), QStringLiteral("11")) << "the gap, 11 ms, written back";
    // Rows 24 and 25 are the framing and the RS-485 mode now: what they held is none.
    EXPECT_EQ(book->text(1, 24, 1), QStringLiteral("rtu-over-tcp"));
    EXPECT_EQ(book->text(1, 25, 1), QString());
    EXPECT_EQ(book->text(1, 26, 1), QStringLiteral("spare"));
    EXPECT_EQ(book->text(1, 29, 1), QStringLiteral("29"));
    EXPECT_EQ(book->text(1, 30, 1), QStringLiteral("/new"));
    EXPECT_EQ(book->text(1, 40, 1), QStringLiteral("other"));
}

// The TCP link's address and port come back at the next start.
TEST_F(Startup, TheTcpAddressAndPortAreKeptAcrossRestarts) {
    // Returns false, as there is no file yet; the call is made for the defaults it sets up.
    start();
    EXPECT_EQ(bar.ip_text(), QStringLiteral("192.168.1.200")) << "the bar's own before any save";
    bar.set_ip_text(QStringLiteral("10.0.0.7"));
    bar.set_port_text(QStringLiteral("4001"));
    ASSERT_TRUE(settings.save(bar, line, preferences));
    // The same bar is loaded again below, so its texts are emptied first. Otherwise the old values
    // would still be standing there and the test would pass without anything being read.
    bar.set_ip_text({});
    bar.set_port_text({});
    start();
    EXPECT_EQ(bar.ip_text(), QStringLiteral("10.0.0.7"));
    EXPECT_EQ(bar.port_text(), QStringLiteral("4001"));
}

// The TCP link's framing (row 24), the RS-485 mode (row 25) and the
// low-latency mode (row 34): a file of before them gives RTU over TCP and the
// serial port as the system set it; what the line holds is written back.
TEST_F(Startup, TheFramingAndTheAdapterModesAreKept) {
    using link::TcpProtocol;
    // Row 24 is compared after trimming, but the name must then match exactly: "Modbus TCP" is not
    // "modbus-tcp". Row 25 needs two numbers split by a comma, each within what is accepted; a
    // single number, letters or 101 give no mode at all. Row 34 counts as on for "1", while "yes"
    // leaves it off.
    const struct {
        const char* what;
        std::initializer_list<std::pair<int, QString>> rows;
        TcpProtocol protocol;
        std::optional<link::Rs485Mode> rs485;
        bool low_latency;
    } cases[] = {
        {"a file of before these rows",
         {{20, "2"}, {23, "40"}},
         TcpProtocol::RtuOverTcp,
         std::nullopt,
         false},
        {"Modbus TCP", {{24, "modbus-tcp"}}, TcpProtocol::ModbusTcp, std::nullopt, false},
        {"RTU over TCP", {{24, " rtu-over-tcp "}}, TcpProtocol::RtuOverTcp, std::nullopt, false},
        {"a name of no framing",
         {{24, "Modbus TCP"}},
         TcpProtocol::RtuOverTcp,
         std::nullopt,
         false},
        {"RS-485 without delays", {{25, "0,0"}}, TcpProtocol::RtuOverTcp, link::Rs485Mode{}, false},
        {"RS-485 with delays",
         {{25, "2, 15"}, {34, "1"}},
         TcpProtocol::RtuOverTcp,
         link::Rs485Mode::from(2, 15),
         true},
        {"a delay the kernel does not keep",
         {{25, "0,101"}},
         TcpProtocol::RtuOverTcp,
         std::nullopt,
         false},
        {"one delay", {{25, "5"}}, TcpProtocol::RtuOverTcp, std::nullopt, false},
        {"no number", {{25, "a,b"}, {34, "yes"}}, TcpProtocol::RtuOverTcp, std::nullopt, false},
    };
    for (const auto& c : cases) {
        write_settings(c.rows);
        const auto started = start_afresh(c.what);
        const link::Line& fresh = started->line;
        const shell::LinkBar& fresh_bar = started->bar;
        EXPECT_EQ(fresh.settings().tcp_protocol, c.protocol) << c.what;
        // Compares optionals, so a missing mode equals just a missing mode and "0,0" cannot pass
        // for none.
        EXPECT_EQ(fresh.settings().rs485, c.rs485) << c.what;
        EXPECT_EQ(fresh.settings().low_latency, c.low_latency) << c.what;
    }

    // Chosen in the bar, written at the close, back at the next start.
    write_settings({{20, "3"}});
    ASSERT_TRUE(start());
    // These three setters reach the line's settings at once; the save after them then writes rows
    // 24, 25 and 34.
    bar.choose_protocol(TcpProtocol::ModbusTcp);
    bar.set_rs485(link::Rs485Mode::from(1, 3));
    bar.set_low_latency(true);
    ASSERT_TRUE(settings.save(bar, line, preferences));
    const auto book = read_back();
    EXPECT_EQ(book->text(1, 24, 1), QStringLiteral("modbus-tcp"));
    EXPECT_EQ(book->text(1, 25, 1), QStringLiteral("1,3"));
    EXPECT_EQ(book->text(1, 34, 1), QStringLiteral("1"));
    link::Line next(ports, traffic);
    shell::LinkBar next_bar(next, prompt);
    next_bar.fill_ports(com1_and_com3());
    ASSERT_TRUE(settings.load(next_bar, next, preferences));
    EXPECT_EQ(next.settings().tcp_protocol, TcpProtocol::ModbusTcp);
    EXPECT_EQ(next.settings().rs485, link::Rs485Mode::from(1, 3));
    EXPECT_TRUE(next.settings().low_latency);

    // Off again: the rows say so.
    next_bar.set_rs485(std::nullopt);
    next_bar.set_low_latency(false);
    next_bar.choose_protocol(TcpProtocol::RtuOverTcp);
    ASSERT_TRUE(settings.save(next_bar, next, preferences));
    const auto off = read_back();
    EXPECT_EQ(off->text(1, 24, 1), QStringLiteral("rtu-over-tcp"));
    // Off is written differently by row: no RS-485 mode is an empty text, while low latency off is
    // an explicit "0".
    EXPECT_EQ(off->text(1, 25, 1), QString());
    EXPECT_EQ(off->text(1, 34, 1), QStringLiteral("0"));

    // A file that cannot be read gives the defaults, these among them.
    QFile cut(path());
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write("{\"format\": \"dpm-workbook\", \"sheets\": [trunc");
    cut.close();
    // Both values are moved away from their defaults just before the failing load, so that the
    // checks after it prove a reset.
    next_bar.choose_protocol(TcpProtocol::ModbusTcp);
    next_bar.set_low_latency(true);
    EXPECT_FALSE(settings.load(next_bar, next, preferences));
    EXPECT_EQ(next.settings().tcp_protocol, TcpProtocol::RtuOverTcp);
    EXPECT_FALSE(next.settings().low_latency);
}

// A file that cannot be read gives the defaults; it is kept aside as
// para.vts.bad first and the operator is told why, in the operator's words.
TEST_F(Startup, AFileThatCannotBeReadIsKeptAsideAndTheDefaultsTaken) {
    // What stands at the settings path: a regular file with the given content, or something that
    // is no regular file at all.
    enum class Kind { File, Folder, Fifo };
    // The reasons are the operator's texts and are compared word for word. The large case is
    // well-formed apart from its size, an object holding 17 MiB of blanks, so it has to be refused
    // for its size before its content comes into question.
    const struct {
        const char* what;
        Kind kind;
        QByteArray content;
        const char* reason;
    } cases[] = {
        {"cut", Kind::File, "{\"format\": \"dpm-workbook\", \"sheets\": [trunc", "内容无法识别"},
        {"another program's file", Kind::File, "{\"format\": \"other\"}", "内容无法识别"},
        {"no sheet", Kind::File, "{\"format\": \"dpm-workbook\", \"sheets\": []}", "没有工作表"},
        {"larger than is ever read", Kind::File, "{" + QByteArray(17 * 1024 * 1024, ' ') + "}",
         "文件过大"},
        {"a folder", Kind::Folder, {}, "不是普通文件"},
        {"a FIFO", Kind::Fifo, {}, "不是普通文件"},
    };
    for (const auto& c : cases) {
        // The file kept aside may be a file, a FIFO or a folder, depending on the case before.
        // QFile::remove() takes the first two and removeRecursively() the folder, so both are
        // called and the one that does not apply does nothing.
        QFile::remove(path() + QStringLiteral(".bad"));
        QDir(path() + QStringLiteral(".bad")).removeRecursively();
        if (c.kind == Kind::Folder) {
            ASSERT_TRUE(QDir().mkpath(path())) << c.what;
        } else if (c.kind == Kind::Fifo) {
            // Opening a FIFO for reading waits until somebody opens it for writing. Nobody does
            // here, so a load that opened the path before looking at its kind could hang instead
            // of failing.
            ASSERT_EQ(::mkfifo(QFile::encodeName(path()).constData(), 0600), 0) << c.what;
        } else {
            // The file object ends with this block, which flushes and closes it before the load
            // below looks at the path.
            QFile f(path());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << c.what;
            f.write(c.content);
        }
        EXPECT_FALSE(start()) << c.what;
        EXPECT_EQ(link().baud, 9600) << c.what;
        EXPECT_EQ(preferences.export_folder(), shell::SettingsFile::default_save_dir()) << c.what;
        // Both values go into one arg() call, which replaces the two places in a single pass. With
        // two chained calls a "%2" inside the first value would be taken for a place to fill.
        EXPECT_EQ(settings.set_aside(), QStringLiteral("设置文件无法读取（%1），已使用默认设置。"
                                                       "\n原文件已另存为：%2.bad")
                                            .arg(QString::fromUtf8(c.reason), path()))
            << c.what;
        const QFileInfo bad(path() + QStringLiteral(".bad"));
        // exists() follows symbolic links and is false for a dangling one, hence the second
        // question.
        EXPECT_TRUE(bad.exists() || bad.isSymLink()) << c.what;
        // The content is compared for regular files alone: a folder has none to read, and opening
        // the FIFO would block.
        if (c.kind == Kind::File) {
            QFile kept(bad.filePath());
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << c.what;
            EXPECT_EQ(kept.readAll(), c.content) << c.what << ": kept as it was";
        }
        // Saving works because the unreadable thing was moved away from the path; a folder still
        // standing there would get in the way of the new file.
        ASSERT_TRUE(settings.save(bar, line, preferences)) << c.what;
        EXPECT_EQ(read_back()->text(1, 22, 1), QStringLiteral("9600")) << c.what;
        EXPECT_TRUE(start()) << c.what << ": the file written is read back";
        // The message belongs to the latest load, so a load that succeeds has to clear it;
        // otherwise the operator would be told of an old fault again.
        EXPECT_TRUE(settings.set_aside().isEmpty()) << c.what;
        // The path must be free for the next case: mkfifo() fails on a name that is taken, and
        // mkpath() cannot make a folder where a file stands.
        QFile::remove(path());
    }
}

// A settings sheet grown beyond what a start reads is not written at all.
TEST_F(Startup, AFileTooLargeToBeReadBackIsNeverWritten) {
    write_settings({{20, "5"}});
    ASSERT_TRUE(start());
    // The bytes are taken as they are on disk, so the check at the end covers the file itself and
    // not merely the values read from it.
    const QByteArray before = [&] {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    platform::Workbook big;
    big.add_sheet(QStringLiteral("Sheet1"));
    // 200000 rows of 100 characters make 20,000,000 characters of cell text alone, more than the
    // 17 MiB (17,825,792 bytes) refused at start in the test above.
    const QString cell(100, QLatin1Char('x'));
    for (int r = 1; r <= 200000; ++r)
        big.set_text(1, r, 1, cell);
    const auto saved = big.save(path());
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().contains(QStringLiteral("too large"))) << saved.error().toStdString();
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A failed save must leave the earlier file byte for byte, since the next start depends on it.
    EXPECT_EQ(f.readAll(), before) << "the earlier file stays";
}

TEST_F(Startup, UnwritableProgramFolderMovesTheFileToTheConfigFolder) {
    // Permission bits do not hold root back, so the 0555 folder below would still count as
    // writable and the test would prove nothing.
    if (::geteuid() == 0) {
        // Root writes everywhere: this test runs again as an unprivileged
        // user, from a copy of this program that user may start.
        const QString copy = dir.filePath(QStringLiteral("tests"));
        // QTemporaryDir makes its folder accessible to its owner alone. Both the folder and the
        // copy are opened to 0755 after this, or the other user could neither reach nor run the
        // program.
        ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), copy));
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
        ::chmod(QFile::encodeName(copy).constData(), 0755);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child's exit code is judged below, and a leak report would change it in a build with
        // the leak checker. HOME is moved as well, because root's own home is usually closed to
        // the other user.
        env.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        env.insert(QStringLiteral("HOME"), QStringLiteral("/tmp"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // Runs just this one test in the child, found by its current name, so renaming the test
        // needs no change here. The child has user id 65534, so it skips this branch and does not
        // start a further copy.
        child.start(QStringLiteral("setpriv"),
                    {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                     QStringLiteral("--clear-groups"), copy,
                     QStringLiteral("--gtest_filter=Startup.") +
                         QString::fromLatin1(
                             ::testing::UnitTest::GetInstance()->current_test_info()->name())});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QString out = QString::fromUtf8(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
        // The exit code alone would not do: a filter that matches nothing can also end with 0. The
        // summary line shows that one test really ran.
        EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
        return;
    }
    const QString program = dir.filePath(QStringLiteral("program"));
    QDir().mkpath(program);
    ::chmod(QFile::encodeName(program).constData(), 0555);
    const QString config = dir.filePath(QStringLiteral("config"));
    // Mode 0555 lets the folder be read and entered but not written, so the choice falls on the
    // config folder. Once the mode is 0755 again, the same two arguments must give the program's
    // own folder.
    EXPECT_EQ(shell::SettingsFile::locate(program, config), config + QStringLiteral("/para.vts"));
    ::chmod(QFile::encodeName(program).constData(), 0755);
    EXPECT_EQ(shell::SettingsFile::locate(program, config), program + QStringLiteral("/para.vts"));
}

TEST_F(Startup, InstalledProgramKeepsItsSettingsInTheConfigFolder) {
    // The layout of an installed program: bin and share side by side under one prefix. The program
    // folder stays writable throughout, so the answer can change for no other reason than the data
    // file made below.
    const QString prefix = dir.filePath(QStringLiteral("usr"));
    const QString program = prefix + QStringLiteral("/bin");
    const QString config = dir.filePath(QStringLiteral("config"));
    QDir().mkpath(program);
    EXPECT_EQ(shell::SettingsFile::locate(program, config), program + QStringLiteral("/para.vts"))
        << "run from its build folder";
    QDir().mkpath(prefix + QStringLiteral("/share/dpm"));
    QFile data(prefix + QStringLiteral("/share/dpm/data.vts"));
    // Opening and closing is enough to create the file. It stays empty, so its presence decides
    // and not what is in it.
    ASSERT_TRUE(data.open(QIODevice::WriteOnly));
    data.close();
    EXPECT_EQ(shell::SettingsFile::locate(program, config), config + QStringLiteral("/para.vts"))
        << "installed, even where its folder can be written";
}

TEST_F(Startup, FailedSaveLeavesTheOldFileIntact) {
    write_settings({{22, "19200"}});
    start();
    // A folder where the file should be makes the atomic rename fail.
    shell::SettingsFile blocked(dir.path());
    // The save is aimed at the temporary folder itself, and the earlier para.vts lies inside that
    // folder. The check after this therefore also shows that a failing save does not disturb what
    // the folder holds.
    EXPECT_FALSE(blocked.save(bar, line, preferences));
    EXPECT_EQ(read_back()->text(1, 22, 1), QStringLiteral("19200"));
}

TEST(PortList, NamesComeFromTheDirectoryOrTheDesignList) {
    BarLine l;
    test::ScriptedPrompt prompt;
    shell::LinkBar bar(l.line, prompt);
    // The returned text carries a comma after each name, the last one included.
    EXPECT_EQ(bar.fill_ports(com1_and_com3()), QStringLiteral("COM1,COM3,"));
    EXPECT_EQ(bar.box(kPortBox).items, (QStringList{"COM1", "COM3"}));
    bar.select(kPortBox, 1);
    EXPECT_EQ(l.settings().com_port, 3);

    // A second bar on the same line, which already holds port 3 from the selection above. That is
    // what makes an unchanged port visible at the end of this test.
    shell::LinkBar empty(l.line, prompt);
    // With no ports known the list falls back to the bare numbers 1 to 6, while the box's own text
    // still reads "COM1". List entries and text have different forms here, which matters for the
    // selection below.
    empty.fill_ports(link::PortDirectory{});
    EXPECT_EQ(empty.box(kPortBox).items, (QStringList{"1", "2", "3", "4", "5", "6"}));
    EXPECT_EQ(empty.box(kPortBox).text, QStringLiteral("COM1"));
    empty.select(kPortBox, 2); // "3" carries no COM number: the port stays
    EXPECT_EQ(l.settings().com_port, 3);
}

// The table runs on one bar without a reset, so its order counts: the refused addresses are
// expected to leave the 4 typed before them, and "serial" and "COM" the 12 taken from "COM12".
TEST(PortList, TypedTextsFollowTheRules) {
    BarLine l;
    test::ScriptedPrompt prompt;
    shell::LinkBar bar(l.line, prompt);
    bar.fill_ports(com1_and_com3());
    bar.select(kPortBox, 1);
    enum Slot { Address, Port, Baud };
    // Reads the line's settings anew at each call, so the values compared are those the link would
    // use and not the texts in the boxes.
    const auto value = [&l](Slot slot) {
        const link::LinkSettings& s = l.settings();
        return slot == Address ? s.address.value() : slot == Port ? s.com_port : s.baud;
    };
    const QString refused = link::address_rule();
    // The three boxes treat unusable text differently. The baud box takes "fast" as 0 and keeps
    // the text, the port box keeps both the text and the old port, and the address box puts its
    // old value back and tells the operator.
    struct Case {
        int box;
        const char* typed;
        Slot slot;
        int expected;
        const char* shown; // the box's text afterwards; empty: as typed
        bool told = false;
    } cases[] = {
        {kBaudBox, "115200", Baud, 115200, ""},
        {kBaudBox, "fast", Baud, 0, ""},
        {kAddressBox, "4", Address, 4, ""},
        // 0 would reach every meter on the line; 256 travelled as 0, 300 as 44, -1 as 255.
        {kAddressBox, "256", Address, 4, "4", true},
        {kAddressBox, "0", Address, 4, "4", true},
        {kAddressBox, "300", Address, 4, "4", true},
        {kAddressBox, "-1", Address, 4, "4", true},
        {kAddressBox, "247", Address, 247, ""},
        {kPortBox, "COM12", Port, 12, ""},
        {kPortBox, "serial", Port, 12, ""}, // no number after the third
                                            // character: unchanged
        {kPortBox, "COM", Port, 12, ""},
    };
    for (const auto& c : cases) {
        // The prompt collects messages, so it is emptied before each entry. The comparison below
        // then demands exactly one message for a refusal and none otherwise.
        prompt.shown.clear();
        bar.edit(c.box, QString::fromUtf8(c.typed));
        EXPECT_EQ(value(c.slot), c.expected) << c.typed;
        const QString shown = *c.shown ? QString::fromUtf8(c.shown) : QString::fromUtf8(c.typed);
        EXPECT_EQ(bar.box(c.box).text, shown) << c.typed;
        EXPECT_EQ(prompt.shown, c.told ? QStringList{refused} : QStringList{}) << c.typed;
    }
}

// The gap goes to the line's settings like the boxes' values, and the boxes
// leave it as it is.
TEST(LinkBarGap, TheGapReachesTheLinesSettings) {
    BarLine l;
    test::ScriptedPrompt prompt;
    shell::LinkBar bar(l.line, prompt);
    bar.fill_ports(com1_and_com3());
    // Created after the ports are filled in, so signals from setting up the bar are not counted.
    QSignalSpy changed(&bar, &shell::LinkBar::changed);
    EXPECT_TRUE(bar.set_gap_ms(120));
    EXPECT_EQ(l.settings().gap_ms, 120);
    EXPECT_EQ(changed.count(), 1) << "the widget is told";
    // The two values just outside the range. A refusal returns false and keeps the 120 set before;
    // the ends themselves, 10000 and 0, are accepted after the loop.
    for (const int refused : {-1, 10001}) {
        EXPECT_FALSE(bar.set_gap_ms(refused)) << refused;
        EXPECT_EQ(l.settings().gap_ms, 120) << refused;
    }
    EXPECT_TRUE(bar.set_gap_ms(10000));
    EXPECT_TRUE(bar.set_gap_ms(0));
    EXPECT_EQ(l.settings().gap_ms, 0);

    bar.set_gap_ms(30);
    bar.edit(kAddressBox, QStringLiteral("7"));
    // Position 1 in the baud box is 19200, and position 1 in the port box on the next line is
    // COM3.
    bar.select(kBaudBox, 1);
    bar.select(kPortBox, 1);
    bar.choose_tcp();
    bar.choose_serial();
    EXPECT_EQ(l.settings().address.value(), 7);
    EXPECT_EQ(l.settings().baud, 19200);
    EXPECT_EQ(l.settings().com_port, 3);
    EXPECT_EQ(l.settings().gap_ms, 30) << "kept through every other change of the link";
}

// Walks through the states of the bar. Not connected: options open, reading off. Connected:
// options locked, reading on. Hung up by the peer: options locked and reading off, which ends when
// the operator disconnects after a new connect, or when a connect fails.
TEST(LinkChoice, ConnectPeerCloseAndErrorsDriveTheButtons) {
    BarLine l;
    test::ScriptedPrompt prompt;
    shell::LinkBar bar(l.line, prompt);
    QTcpServer peer;
    // Port 0 lets the system pick a free port, so test runs side by side do not collide. The
    // number is read back with serverPort() when the bar is filled in.
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));

    // The bar starts on the serial link, which has no connecting step, so reading is possible at
    // once. Choosing TCP takes that away until a connection stands.
    EXPECT_TRUE(bar.read_buttons_enabled());
    bar.choose_tcp();
    EXPECT_TRUE(l.settings().use_tcp);
    EXPECT_FALSE(bar.read_buttons_enabled());
    EXPECT_EQ(bar.connect_caption(), QStringLiteral("连接"));

    bar.set_ip_text(QStringLiteral("127.0.0.1"));
    bar.set_port_text(QString::number(peer.serverPort()));
    // Made after the texts are set, so the wait below is for what the click brings about. The
    // click merely starts the connection; wait() runs the event loop in which it completes.
    QSignalSpy changed(&bar, &shell::LinkBar::changed);
    bar.connect_clicked();
    ASSERT_TRUE(changed.wait(2000));
    EXPECT_EQ(bar.connect_caption(), QStringLiteral("断开"));
    EXPECT_TRUE(bar.read_buttons_enabled());
    EXPECT_FALSE(bar.link_options_enabled());

    // The connection may already have been taken in while the event loop ran for the bar's side.
    // Waiting without asking first could then run into the timeout.
    ASSERT_TRUE(peer.hasPendingConnections() || peer.waitForNewConnection(2000));
    peer.nextPendingConnection()->close(); // the peer hangs up
    ASSERT_TRUE(changed.wait(2000));
    EXPECT_EQ(bar.connect_caption(), QStringLiteral("连接"));
    EXPECT_FALSE(bar.read_buttons_enabled());
    EXPECT_FALSE(bar.link_options_enabled()) << "options stay locked until connect and disconnect";

    // The same button connects and disconnects, depending on the state its caption shows. Waiting
    // for the caption matters here, as a click before the connection stands would not be the
    // disconnect meant below.
    bar.connect_clicked(); // connect again
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return bar.connect_caption() == QStringLiteral("断开"); }, 2000));
    bar.connect_clicked(); // and disconnect
    // Checked without running the event loop: disconnecting opens the options at once.
    EXPECT_TRUE(bar.link_options_enabled());
    EXPECT_FALSE(bar.read_buttons_enabled());

    // The peer goes away for good: after the refused "连接" the operator can
    // go back to the serial link.
    bar.connect_clicked();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return bar.connect_caption() == QStringLiteral("断开"); }, 2000));
    ASSERT_TRUE(peer.hasPendingConnections() || peer.waitForNewConnection(2000));
    // Closing the accepted socket ends the connection, and closing the server stops it listening.
    // Both are needed: with the server still listening, the next click would connect instead of
    // being refused.
    peer.nextPendingConnection()->close();
    peer.close();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return bar.connect_caption() == QStringLiteral("连接"); }, 2000));
    EXPECT_FALSE(bar.link_options_enabled());
    bar.connect_clicked(); // refused: the socket's description, in the operator's words
    // The refusal arrives through the event loop, so the test waits for the message and then
    // checks that it is the one message shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompt.shown.isEmpty(); }, 3000));
    EXPECT_EQ(prompt.shown, QStringList{QStringLiteral("连接被拒绝")});
    EXPECT_EQ(bar.connect_caption(), QStringLiteral("连接"));
    // A failed connect opens the options again. Without this the operator could not leave a
    // gateway that is gone, and the change to the serial link below would be out of reach.
    EXPECT_TRUE(bar.link_options_enabled());

    bar.choose_serial();
    EXPECT_FALSE(l.settings().use_tcp);
    EXPECT_TRUE(bar.read_buttons_enabled());
}

TEST(LinkChoice, ConnectWithInputItCannotUseSaysWhy) {
    BarLine l;
    link::TcpLink& tcp = l.tcp;
    test::ScriptedPrompt prompt;
    shell::LinkBar bar(l.line, prompt);
    bar.choose_tcp();
    // The first port is no number, the second is above 65535, and the third row has a good port
    // with an address of blanks, which counts as empty.
    struct Case {
        const char* ip;
        const char* port;
        const char* message;
    } cases[] = {{"127.0.0.1", "abc", "端口号应为1到65535之间的数字！"},
                 {"127.0.0.1", "70000", "端口号应为1到65535之间的数字！"},
                 {"  ", "30000", "请输入IP地址！"}};
    for (const Case& c : cases) {
        prompt.shown.clear();
        bar.set_ip_text(QString::fromUtf8(c.ip));
        bar.set_port_text(QString::fromUtf8(c.port));
        // The message is checked straight after the click, with no event loop in between, so the
        // input has to be judged before any connection is started.
        bar.connect_clicked();
        EXPECT_EQ(prompt.shown, QStringList{QString::fromUtf8(c.message)}) << c.ip << c.port;
        EXPECT_FALSE(tcp.is_connected());
        EXPECT_EQ(bar.connect_caption(), QStringLiteral("连接"));
    }
}

// Picking the framing proposes its usual port only over the other
// framing's usual one, and only while not connected: a port the operator
// chose, or the one a live connection uses, stays.
TEST(LinkChoice, TheFramingProposesItsUsualPort) {
    using link::TcpProtocol;
    // The usual ports are 30000 for RTU over TCP and 502 for Modbus TCP. " 30000" is still
    // recognised, so blanks around the number do not make it the operator's own. An empty text is
    // left empty, and 502 under RTU over TCP stays, being already the port of the framing chosen.
    const struct {
        const char* port;
        TcpProtocol from, to;
        const char* then;
    } cases[] = {
        {"30000", TcpProtocol::RtuOverTcp, TcpProtocol::ModbusTcp, "502"},
        {" 30000", TcpProtocol::RtuOverTcp, TcpProtocol::ModbusTcp, "502"},
        {"502", TcpProtocol::ModbusTcp, TcpProtocol::RtuOverTcp, "30000"},
        {"4001", TcpProtocol::RtuOverTcp, TcpProtocol::ModbusTcp, "4001"},
        {"4001", TcpProtocol::ModbusTcp, TcpProtocol::RtuOverTcp, "4001"},
        {"502", TcpProtocol::RtuOverTcp, TcpProtocol::ModbusTcp, "502"},
        {"", TcpProtocol::RtuOverTcp, TcpProtocol::ModbusTcp, ""},
    };
    for (const auto& c : cases) {
        BarLine l;
        test::ScriptedPrompt prompt;
        shell::LinkBar bar(l.line, prompt);
        bar.choose_tcp();
        bar.choose_protocol(c.from);
        // The port is set after the starting framing because picking that framing can itself
        // replace the text: going from the default to Modbus TCP would turn 30000 into 502.
        bar.set_port_text(QString::fromUtf8(c.port));
        QSignalSpy changed(&bar, &shell::LinkBar::changed);
        // One change of framing must give one signal even where it changes the port text as well.
        bar.choose_protocol(c.to);
        EXPECT_EQ(l.settings().tcp_protocol, c.to) << c.port;
        EXPECT_EQ(bar.port_text(), QString::fromUtf8(c.then)) << c.port;
        EXPECT_EQ(changed.count(), 1) << "the widget is told";
    }

    BarLine l;
    test::ScriptedPrompt prompt;
    shell::LinkBar bar(l.line, prompt);
    EXPECT_EQ(bar.port_text(), QStringLiteral("30000")) << "the bar's own default";
    EXPECT_EQ(l.settings().tcp_protocol, TcpProtocol::RtuOverTcp);
    QTcpServer peer;
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
    bar.choose_tcp();
    bar.set_ip_text(QStringLiteral("127.0.0.1"));
    bar.set_port_text(QString::number(peer.serverPort()));
    // The second half repeats the change with a live connection, against a local server that
    // accepts and sends nothing.
    bar.connect_clicked();
    ASSERT_TRUE(QTest::qWaitFor([&] { return l.tcp.is_connected(); }, 2000));
    bar.set_port_text(QStringLiteral("30000")); // typed while connected: for the next connection
    bar.choose_protocol(TcpProtocol::ModbusTcp);
    EXPECT_EQ(l.settings().tcp_protocol, TcpProtocol::ModbusTcp) << "the next exchange frames so";
    // Compare the first row of the table: not connected, the same step from 30000 gives 502. Here
    // the connection alone makes the difference.
    EXPECT_EQ(bar.port_text(), QStringLiteral("30000"));
    EXPECT_TRUE(l.tcp.is_connected()) << "the connection stays";
    EXPECT_TRUE(prompt.shown.isEmpty());
}

// The serial adapter's modes go to the line's settings and leave the rest as it was.
TEST(LinkBarAdapter, TheModesReachTheLinesSettings) {
    BarLine l;
    test::ScriptedPrompt prompt;
    shell::LinkBar bar(l.line, prompt);
    bar.fill_ports(com1_and_com3());
    bar.select(kBaudBox, 1);
    bar.set_gap_ms(20);
    // The baud rate and the gap are set before the spy is made, so the count of 2 belongs to the
    // two adapter setters, one signal each.
    QSignalSpy changed(&bar, &shell::LinkBar::changed);
    bar.set_rs485(link::Rs485Mode::from(4, 0));
    bar.set_low_latency(true);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(l.settings().rs485, link::Rs485Mode::from(4, 0));
    EXPECT_TRUE(l.settings().low_latency);
    EXPECT_EQ(l.settings().baud, 19200);
    EXPECT_EQ(l.settings().gap_ms, 20);
    bar.set_rs485(std::nullopt);
    EXPECT_FALSE(l.settings().rs485);
    // Taking the RS-485 mode away must not switch low latency off with it; the two are kept
    // separately.
    EXPECT_TRUE(bar.low_latency());
}

// While the desktop's bar lives, a gateway in the other mode names the bar's
// choice; the other front ends word it their own way.
TEST(LinkBarWording, AGatewayInTheOtherModeNamesTheChoiceInTheBar) {
    const link::LinkFault modbus{link::LinkError::GatewayModbusTcp};
    const link::LinkFault rtu{link::LinkError::GatewayRtuOverTcp};
    {
        // The inner block sets the bar's lifetime. While it exists, app::describe() speaks of the
        // bar's own choice; when the block ends, the wording must go back.
        BarLine l;
        test::ScriptedPrompt prompt;
        shell::LinkBar bar(l.line, prompt);
        EXPECT_EQ(app::describe(modbus),
                  QStringLiteral("网关似为Modbus TCP模式：请在网口设置中选择Modbus TCP"));
        EXPECT_EQ(
            app::reason_line(rtu),
            QStringLiteral("\n网关似为RTU over TCP（透传）模式：请在网口设置中选择RTU over TCP"));
        // A fault that has nothing to do with the gateway's mode names no choice in the bar.
        EXPECT_EQ(app::describe(link::LinkFault{link::LinkError::NoReply}),
                  QStringLiteral("仪表无回复"));
    }
    // The bar is gone by now, so the text is the link's general one. A wording left behind would
    // go on naming a control that no longer exists.
    EXPECT_EQ(app::describe(modbus), link::describe(modbus));
}

TEST(ExportFolder, MissingFoldersFallBackToTheNearestExistingOne) {
    QTemporaryDir home;
    // The environment belongs to the whole test process, so the real HOME is kept and put back
    // before the last checks. QDir::homePath() follows HOME, which is how the test gets a home
    // without a Documents folder.
    const QByteArray old_home = qgetenv("HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    qunsetenv("XDG_DOCUMENTS_DIR");
    EXPECT_EQ(shell::SettingsFile::default_save_dir(), QDir::homePath())
        << "no Documents folder: the home folder, not a folder that does not exist";
    QDir(home.path()).mkdir(QStringLiteral("Documents"));
    EXPECT_EQ(shell::SettingsFile::default_save_dir(), home.filePath(QStringLiteral("Documents")));
    qputenv("HOME", old_home);

    // None of a, b and c exists, so the search climbs from a/b/c through a/b and a to the
    // temporary folder, the first one that does.
    EXPECT_EQ(platform::existing_folder(home.filePath(QStringLiteral("a/b/c"))), home.path());
    EXPECT_EQ(platform::existing_folder(home.path()), home.path());
    // An empty path has no parent to climb to and gives the home folder, by now the real one
    // again.
    EXPECT_EQ(platform::existing_folder(QString()), QDir::homePath());
}

TEST(SingleInstance, SecondCopyEndsAtOnceWithStatusZero) {
    QTemporaryDir runtime;
    shell::SingleInstance first;
    ASSERT_TRUE(first.acquire(runtime.filePath(QStringLiteral("dpm.lock"))));
    // A second lock object in the same process is refused as well, so the lock is bound to the
    // object holding it and not to the process.
    shell::SingleInstance second;
    EXPECT_FALSE(second.acquire(runtime.filePath(QStringLiteral("dpm.lock"))));

    // The real program, started while a copy holds the lock, ends at once.
    QProcess dpm;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The program looks for dpm.lock in its runtime folder, so pointing that folder here makes it
    // meet the lock held by the test and not one of a copy the user is running.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    dpm.setProcessEnvironment(env);
    // Clears the name the first object locked, so that the holder below takes the lock on a newly
    // made file.
    QFile::remove(runtime.filePath(QStringLiteral("dpm.lock")));
    shell::SingleInstance holder;
    ASSERT_TRUE(holder.acquire(runtime.filePath(QStringLiteral("dpm.lock"))));
    dpm.start(QStringLiteral(DPM_GUI_BIN), {});
    // A copy that missed the lock would open its window and stay, so the wait running out is how
    // that failure would show.
    ASSERT_TRUE(dpm.waitForFinished(5000));
    EXPECT_EQ(dpm.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(dpm.exitCode(), 0);
}

// The environment of a start from a console without a desktop session: no
// display, no runtime folder; TMPDIR private to the test.
QProcessEnvironment bare_console(const QString& tmp) {
    // Starts from the real environment and takes variables out, so paths the program needs to
    // start are kept. QT_QPA_PLATFORM goes too: a test run that is itself offscreen would
    // otherwise hide an attempt to open a display.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("TMPDIR"), tmp);
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    return env;
}

// --help and --version print and end with status 0, with no display to open.
TEST(CommandLine, HelpAndVersionNeedNoDisplay) {
    QTemporaryDir tmp;
    const struct {
        const char* option;
        const char* printed;
    } cases[] = {{"--help", "--demo"}, {"-h", "--export-lang"}, {"--version", "dpm " DPM_VERSION}};
    // Each option is tried in a process of its own, with a text that has to appear in its output.
    // "-h" is looked up by another text than "--help", so together they cover two parts of the
    // help.
    for (const auto& c : cases) {
        QProcess dpm;
        dpm.setProcessEnvironment(bare_console(tmp.path()));
        dpm.start(QStringLiteral(DPM_GUI_BIN), {QString::fromLatin1(c.option)});
        ASSERT_TRUE(dpm.waitForFinished(10000)) << c.option;
        EXPECT_EQ(dpm.exitStatus(), QProcess::NormalExit) << c.option;
        EXPECT_EQ(dpm.exitCode(), 0) << c.option;
        EXPECT_TRUE(
            QString::fromUtf8(dpm.readAllStandardOutput()).contains(QLatin1String(c.printed)))
            << c.option;
        // Nothing at all may appear on standard error, so even a warning about the missing display
        // or runtime folder fails the test.
        EXPECT_EQ(dpm.readAllStandardError(), QByteArray()) << c.option;
    }
    // A wrong option is told, also without a display.
    QProcess dpm;
    dpm.setProcessEnvironment(bare_console(tmp.path()));
    dpm.start(QStringLiteral(DPM_GUI_BIN), {QStringLiteral("--no-such-option")});
    ASSERT_TRUE(dpm.waitForFinished(10000));
    EXPECT_EQ(dpm.exitStatus(), QProcess::NormalExit);
    // An unknown option ends with 1, while the demo's option values refused in the next test end
    // with 2.
    EXPECT_EQ(dpm.exitCode(), 1);
    EXPECT_TRUE(dpm.readAllStandardError().contains("no-such-option"));
}

// The demo's faults of one meter of its bus are checked against its meters
// before any window opens.
TEST(CommandLine, TheDemosFaultsAreThoseOfItsMeters) {
    // The cases pair a demo with a fault it cannot hold: one aimed at an address outside the list,
    // as 5 is outside 1-4, or one a panel does not take. The last gives a bad address list,
    // starting at 0. Each text is the part of the message that tells the cases apart.
    const struct {
        QStringList args;
        const char* told;
    } cases[] = {
        {{"--demo-panel", "--wiring", "3:ct-reversed:A"}, "one fault of each kind"},
        {{"--demo-panel", "--ct-factor", "40"}, "one ratio a meter"},
        {{"--demo-addresses", "1-4", "--wiring", "5:ct-reversed:B"}, "no meter at address 5"},
        {{"--demo", "--wiring", "2:ct-reversed:B"}, "no meter at address 2"},
        {{"--demo-addresses", "0-3"}, "--demo-addresses takes a list"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        QTemporaryDir tmp;
        QProcessEnvironment env = bare_console(tmp.path());
        // With the offscreen platform a program that let the fault through could open its window
        // and run on. The wait below would then fail, instead of a missing display ending the
        // program early and confusing the result.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess dpm;
        dpm.setProcessEnvironment(env);
        dpm.start(QStringLiteral(DPM_GUI_BIN), c.args);
        ASSERT_TRUE(dpm.waitForFinished(10000));
        EXPECT_EQ(dpm.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(dpm.exitCode(), 2);
        const QString errors = QString::fromUtf8(dpm.readAllStandardError());
        EXPECT_TRUE(errors.contains(QLatin1String(c.told))) << errors.toStdString();
    }
}

// A session that ends (SIGTERM), Ctrl-C (SIGINT) and a closed terminal
// (SIGHUP) end the tool as "退出" does: the settings file is written and
// the status is 0. A start without a runtime folder says nothing about it.
TEST(Termination, TheToolEndsThroughItsClosePathAndKeepsItsSettings) {
    // Each signal gets a new folder and a new process, so a para.vts or a lock left by one round
    // cannot satisfy the checks of the next.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        QTemporaryDir tmp;
        // A copy of the program in a folder of its own, which keeps its para.vts there.
        const QString program = tmp.filePath(QStringLiteral("dpm"));
        // Without a settings file or installed data near it, the copy keeps para.vts in its own
        // folder. Starting the built program directly would write into the build folder.
        ASSERT_TRUE(QFile::copy(QStringLiteral(DPM_GUI_BIN), program));
        QProcessEnvironment env = bare_console(tmp.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess dpm;
        dpm.setProcessEnvironment(env);
        dpm.start(program, {});
        ASSERT_TRUE(dpm.waitForStarted());
        // The lock is taken once the signals are caught, before the window.
        const QString lock = tmp.filePath(QStringLiteral("runtime-%1/dpm.lock"))
                                 .arg(QString::fromLocal8Bit(getpwuid(geteuid())->pw_name));
        // Sending the signal earlier could meet the default action, which ends a process on the
        // spot. The lock file serves as the sign that the handlers are in place.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(lock); }, 10000)) << signal;
        ::kill(static_cast<pid_t>(dpm.processId()), signal);
        ASSERT_TRUE(dpm.waitForFinished(10000)) << signal;
        // A process ended by the signal itself would be reported as CrashExit, so this tells the
        // close path from the default action.
        EXPECT_EQ(dpm.exitStatus(), QProcess::NormalExit) << signal;
        EXPECT_EQ(dpm.exitCode(), 0) << signal;
        EXPECT_TRUE(QFile::exists(tmp.filePath(QStringLiteral("para.vts"))))
            << signal << ": the close path wrote the settings";
        const QString errors = QString::fromUtf8(dpm.readAllStandardError());
        EXPECT_FALSE(errors.contains(QLatin1String("XDG_RUNTIME_DIR"))) << errors.toStdString();
    }
}

} // namespace

// Follows frames from the log into the model: record() puts them in the ring, flush() moves them
// to the rows in one go, and filter and pause decide what is shown. The numbers add up over the
// whole test, so an extra frame anywhere changes the counts checked at the end.
TEST(TrafficMonitorTest, FilterPauseAndSaveWorkOnTheRing) {
    link::TrafficLog log(50);
    test::ScriptedPrompt prompt;
    // The clock is passed in and stands at 1 March 2024, 08:00, which makes the proposed file name
    // predictable.
    shell::TrafficMonitor monitor(log, prompt,
                                  [] { return QDateTime(QDate(2024, 3, 1), QTime(8, 0)); });
    QSignalSpy inserted(&monitor, &QAbstractItemModel::rowsInserted);
    QSignalSpy resets(&monitor, &QAbstractItemModel::modelReset);
    auto frame = [&](link::FrameKind kind) {
        link::TrafficEntry e;
        e.kind = kind;
        e.bytes = {1, 3, 1, 0, 0, 0x34, 0x45, 0xE1};
        e.expected = 109;
        log.record(e);
    };
    frame(link::FrameKind::Request);
    frame(link::FrameKind::Timeout);
    EXPECT_EQ(monitor.rowCount(), 0) << "frames come in at the next insertion";
    monitor.flush();
    // Two frames, one signal: rows are inserted by batch, so a busy line does not make the view
    // update once a frame.
    ASSERT_EQ(inserted.size(), 1) << "as one insertion";
    EXPECT_EQ(monitor.rowCount(), 2);
    EXPECT_TRUE(monitor.index(1).data().toString().contains(QStringLiteral("超时")));

    monitor.set_errors_only(true);
    ASSERT_EQ(monitor.lines().size(), 1);
    EXPECT_TRUE(monitor.lines()[0].contains(QStringLiteral("超时")));
    frame(link::FrameKind::Request);
    monitor.flush();
    EXPECT_EQ(monitor.rowCount(), 1) << "a request is no error";

    monitor.set_paused(true);
    // Recorded while paused: the log takes the frame all the same, and it turns up when the pause
    // ends.
    frame(link::FrameKind::Short);
    monitor.flush();
    EXPECT_EQ(monitor.rowCount(), 1) << "nothing is shown while paused";
    monitor.set_paused(false);
    // The spy has counted since the top of the test, so this number includes what the change of
    // filter caused.
    EXPECT_EQ(resets.size(), 2) << "resuming shows the ring as it is";
    // The timeout and the short frame. The two requests recorded so far are in the ring but held
    // back by the filter.
    EXPECT_EQ(monitor.lines().size(), 2);

    // Past the ring's capacity the oldest lines go, in the same insertion.
    monitor.set_errors_only(false);
    // Even values of k give requests, so 60 frames add 30 of them to the 2 from before: 32 in all.
    // With the 4 earlier frames 64 have been recorded, 14 more than the ring of 50 holds.
    for (int k = 0; k < 60; ++k)
        frame(k % 2 ? link::FrameKind::Reply : link::FrameKind::Request);
    QSignalSpy removed(&monitor, &QAbstractItemModel::rowsRemoved);
    monitor.flush();
    EXPECT_EQ(monitor.rowCount(), 50);
    EXPECT_EQ(removed.size(), 1);
    // The last row must be the newest frame, which shows that rows were dropped from the front and
    // not from the end.
    EXPECT_EQ(monitor.line(49), link::traffic_line(log.entries().back()));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trace.txt"));
    // The scripted prompt hands out its answers in place of a file dialog, so the answer has to be
    // queued before the save asks for it.
    prompt.save_answers.push_back(path);
    ASSERT_TRUE(test::await(monitor.save(dir.path())));
    // The digits are the fixed clock as year, month, day, hour, minute and second, two digits
    // each: 24 03 01 08 00 00.
    EXPECT_EQ(prompt.requests.back().file_name, QStringLiteral("通讯监视(240301080000)"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // The 32 requests include some whose lines have already left the ring, so the heading comes
    // from the running totals and not from counting the 50 lines.
    EXPECT_TRUE(text.startsWith(QStringLiteral("启动以来：请求 32 · ")));
    EXPECT_TRUE(text.endsWith(link::traffic_line(log.entries().back()) + QLatin1Char('\n')));

    monitor.clear();
    EXPECT_TRUE(monitor.lines().isEmpty());
    // Clearing empties the view but not the totals since the start, which still stand at 32.
    EXPECT_EQ(log.since_start().requests, 32);
}

// Without XDG_RUNTIME_DIR the tool makes TMPDIR/runtime-USER its own private
// folder and says so to Qt; a folder set, or one it cannot call its own, is
// left alone.
TEST(RuntimeFolder, AMissingRuntimeFolderIsMadeOrMadePrivate) {
    QTemporaryDir tmp;
    // Both variables are process-wide and are put back at the end, since later tests in the same
    // program would otherwise look in a folder that is gone.
    const QByteArray old_tmp = qgetenv("TMPDIR");
    const QByteArray old_runtime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    const QString user = QString::fromLocal8Bit(getpwuid(geteuid())->pw_name);
    const QString folder = tmp.filePath(QStringLiteral("runtime-") + user);
    // Gives the permission bits with the set-id and sticky bits, so 0700 has to match exactly. A
    // folder that is missing gives 0, which can never pass for 0700.
    const auto mode = [&] {
        struct stat st {};
        return ::stat(QFile::encodeName(folder).constData(), &st) == 0 ? (st.st_mode & 07777) : 0u;
    };

    // What the function meets: nothing, a folder others may read, a plain file under the folder's
    // name, or a variable already set.
    enum class Before { None, Open, File, Set };
    const struct {
        const char* what;
        Before before;
        bool provided;
        bool set_to_folder;
    } cases[] = {
        {"no folder: made private", Before::None, true, true},
        {"a folder open to others: made private", Before::Open, true, true},
        {"a file in its place: left to Qt", Before::File, false, false},
        {"the variable set: left alone", Before::Set, true, false},
    };
    for (const auto& c : cases) {
        // The name may belong to a file or a folder from the case before, so both ways of removing
        // it are tried.
        QFile::remove(folder);
        QDir(folder).removeRecursively();
        // A case that succeeded leaves the variable set. Without this line the next case would
        // take the path for a variable already given, and its folder would keep mode 0755.
        qunsetenv("XDG_RUNTIME_DIR");
        if (c.before == Before::Open) {
            // The mode is set explicitly afterwards because the one mkpath() gives depends on the
            // umask.
            ASSERT_TRUE(QDir().mkpath(folder));
            ::chmod(QFile::encodeName(folder).constData(), 0755);
        } else if (c.before == Before::File) {
            QFile f(folder);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        } else if (c.before == Before::Set) {
            qputenv("XDG_RUNTIME_DIR", "/run/user/elsewhere");
        }
        // True means that a runtime folder is named in the variable, whether made now or set
        // before; false leaves the matter to Qt.
        EXPECT_EQ(shell::provide_runtime_folder(), c.provided) << c.what;
        const QString now = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
        if (c.set_to_folder) {
            EXPECT_EQ(now, folder) << c.what;
            EXPECT_EQ(mode(), 0700u) << c.what;
        } else {
            EXPECT_NE(now, folder) << c.what;
        }
    }
    // Relies on the case with the variable set being the last in the table, so that its value is
    // still there after the loop. A case added behind it would break this check.
    EXPECT_EQ(qgetenv("XDG_RUNTIME_DIR"), QByteArray("/run/user/elsewhere"));
    qputenv("TMPDIR", old_tmp);
    // qgetenv() gives an empty array both for an unset and for an empty variable. Taking either as
    // unset avoids leaving an empty value where there was none before.
    if (old_runtime.isEmpty())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", old_runtime);
}
