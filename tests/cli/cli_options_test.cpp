/*
 * Checks how dpm-cli turns its argument list into options and those into link settings, with no
 * port opened and no meter running. parse_options gives either the options or a reason as text, so
 * a test checks the result before it dereferences it or asks for the error. The first line of a
 * command lives in o->line and further ones in o->more_lines, and line_settings(options, i)
 * numbers them together: 0 is the first line, i is more_lines[i - 1]. The last test needs no
 * options: it checks how table cells become JSON values.
 */
#include "cli_lines.h"
#include "cli_options.h"
#include "json_cells.h"

#include <gtest/gtest.h>

using namespace dpm::cli;

namespace {
// Unwraps the addresses into plain integers so that a list can be compared with a literal vector.
// Order and duplicates are kept, so a comparison also pins the order in which a range such as 1-3
// is expanded.
std::vector<int> numbers(const std::vector<dpm::link::DeviceAddress>& addresses) {
    std::vector<int> out;
    for (const dpm::link::DeviceAddress a : addresses)
        out.push_back(a.value());
    return out;
}
} // namespace

// One variable takes each parse in turn. The assignment replaces the whole result, so nothing
// given in an earlier command can make a later check pass.
TEST(CliOptions, AcceptsTheDocumentedForms) {
    auto o =
        parse_options({"--port", "COM3", "--addr", "4", "read", "0x100", "52", "--kind", "float"});
    // ASSERT rather than EXPECT: the lines below dereference the result, which holds no options
    // when parsing failed.
    ASSERT_TRUE(o) << o.error().toStdString();
    EXPECT_EQ(o->line.link.kind, dpm::app::LinkKind::ComName);
    EXPECT_EQ(o->line.link.com_port, 3);
    // --addr sets the one address of the command, o->address. The list form --address goes to the
    // line instead, into line.addresses, as the bus poll below shows.
    EXPECT_EQ(o->address, 4);
    EXPECT_EQ(o->start, 0x100);
    // The count is in registers, and a float takes two of them: 52 registers are 26 floats. The
    // refused list has the counterpart, a count of 3 with the same kind.
    EXPECT_EQ(o->count, 52);
    EXPECT_EQ(o->kind, Kind::Float);

    o = parse_options({"--tcp", "127.0.0.1:30000", "write", "68", "1.25", "--kind", "float"});
    ASSERT_TRUE(o) << o.error().toStdString();
    EXPECT_EQ(o->line.link.kind, dpm::app::LinkKind::RtuOverTcp) << "unless --mbap says otherwise";
    EXPECT_EQ(o->line.link.host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(o->line.link.port, 30000);
    EXPECT_EQ(o->command, Command::Write);
    EXPECT_DOUBLE_EQ(o->value, 1.25);

    o = parse_options({"--tcp", "[::1]:30000", "read", "0", "2"});
    ASSERT_TRUE(o) << o.error().toStdString();
    // The brackets only part the address from the port and are not kept in the host. The line's
    // name() further down has them again, as "[::1]:502".
    EXPECT_EQ(o->line.link.host, QStringLiteral("::1"));

    o = parse_options({"--addr", "247", "read", "0", "2"});
    ASSERT_TRUE(o) << o.error().toStdString();
    EXPECT_EQ(o->address, 247) << "the last address a meter may have";

    o = parse_options({"--device", "/dev/pts/3", "write", "118", "3"});
    ASSERT_TRUE(o);
    EXPECT_EQ(o->kind, Kind::Int32) << "writes default to a 32-bit integer";

    // Each --device or --tcp begins a line; --baud and --address after it are that line's.
    o = parse_options({"--baud", "4800", "--device", "/dev/a", "--baud", "19200", "--address",
                       "1-3", "--tcp", "[::1]:502", "--address", "5", "poll"});
    ASSERT_TRUE(o) << o.error().toStdString();
    EXPECT_EQ(o->line.link.device, QStringLiteral("/dev/a"));
    // The 4800 stood before any link and so belonged to the first line already. The 19200 after
    // --device is for that same line, and the later value wins.
    EXPECT_EQ(o->line.baud, 19200);
    EXPECT_EQ(numbers(o->line.addresses), (std::vector<int>{1, 2, 3}));
    // The size is asserted first because indexing an empty vector is undefined.
    ASSERT_EQ(o->more_lines.size(), 1u);
    EXPECT_EQ(o->more_lines[0].name(), QStringLiteral("[::1]:502"));
    EXPECT_EQ(o->more_lines[0].baud, 9600) << "a rate given for another line is not this one's";
    EXPECT_EQ(numbers(o->more_lines[0].addresses), std::vector<int>{5});
    EXPECT_TRUE(bus_poll(*o));
}

TEST(CliOptions, RefusesWhatItCannotDo) {
    // Each row is a whole command that has to be refused. Several sit just past a limit: 0x10000
    // is 65536, one more than a 16-bit register address can hold, 248 follows the last meter
    // address 247, and 10001 follows the longest gap. To add a row, keep the rest of its command
    // valid, or it may be refused for another reason than the one meant.
    const QStringList bad[] = {
        {"read", "0x10000", "2"},
        {"read", "0", "0"},
        {"read", "0", "256"},
        {"read", "0", "3", "--kind", "float"},
        {"write", "0", "x"},
        {"write", "0", "1", "--kind", "int16"},
        {"--port", "3", "read", "0", "2"},
        {"--tcp", "host", "read", "0", "2"},
        {"--device", "", "read", "0", "2"},
        {"--bogus", "read", "0", "2"},
        {"erase", "0", "2"},
        {"read", "0"},
        // 0 is the broadcast every meter on the line obeys; 248..255 are no meter's.
        {"--addr", "0", "read", "0", "2"},
        {"--addr", "248", "read", "0", "2"},
        {"--addr", "256", "read", "0", "2"},
        {"--addr", "-1", "read", "0", "2"},
        {"check", "--nominal", "0"},
        {"pq", "a.csv", "--nominal", "x"},
        {"pq", "a.csv", "--nominal", "nan"}, // every limit would hold a NaN false
        {"pq", "a.csv", "--nominal", "inf"},
        {"check", "--nominal", "-nan"},
        {"scan", "--bauds", "9600,x"},
        {"scan", "--addresses", "0-5"},
        {"scan", "--timeout", "5"},
        {"params", "write", "f.json", "--address", "1,x"},
        {"params", "write", "f.json", "--address", "1,2", "--dry-run"},
        {"read", "0", "2", "--address", "1,2"},
        {"--device", "/dev/a", "--device", "/dev/b", "read", "0", "2"},
        {"--device", "/dev/a", "--address", "1", "--device", "/dev/a", "poll"},
        {"poll", "--address", "1,2", "--xlsx", "f.xlsx"},
        {"poll", "--timeout", "100"}, // the window's poll keeps its own time-out
        {"--gap", "-1", "read", "0", "2"},
        {"--gap", "10001", "read", "0", "2"},
        {"--gap", "2.5", "poll"},
        {"--gap", "20ms", "poll"},
        {"--gap", "", "poll"},
        {"--gap", "99999999999", "scan"},
        {"pq", "a.csv", "--gap", "20"},      // reads files, talks to no meter
        {"--tcp", ":502", "read", "0", "2"}, // no host
        {"--tcp", "[]:502", "read", "0", "2"},
        {"--tcp", "fe80::1:502", "read", "0", "2"}, // an IPv6 address needs its brackets
        {"--tcp", "h:0", "read", "0", "2"},
        {"--tcp", "h:+502", "read", "0", "2"},
        {"--tcp", "/dev/ttyUSB0", "read", "0", "2"},
        {"--port", "COM0", "read", "0", "2"},
        {"--port", "/dev/ttyUSB0", "read", "0", "2"},
        {"--device", "ttyUSB0", "read", "0", "2"}, // a path, or it would be taken for a host
        {"--device", "COM3", "read", "0", "2"},
        // The framing is a TCP line's; the adapter's modes a serial line's.
        {"--mbap", "read", "0", "2"},
        {"--device", "/dev/a", "--mbap", "read", "0", "2"},
        {"--tcp", "h:502", "--device", "/dev/a", "--mbap", "poll"},
        {"--tcp", "h:502", "--rs485", "read", "0", "2"},
        {"--tcp", "h:502", "--low-latency", "read", "0", "2"},
        {"--rs485=", "read", "0", "2"},
        {"--rs485=5", "read", "0", "2"},
        {"--rs485=1,2,3", "read", "0", "2"},
        {"--rs485=-1,0", "read", "0", "2"},
        {"--rs485=0,101", "read", "0", "2"}, // the kernel keeps no longer delay
        {"--rs485=a,b", "read", "0", "2"},
        {"--rs4851,2", "read", "0", "2"},
    };
    for (const auto& args : bad) {
        const auto refused = parse_options(args);
        // Stops at the first command that is accepted, since a successful result has no error to
        // look at. The rows after it are then not tried, so a failure here can hide others.
        ASSERT_FALSE(refused) << args.join(' ').toStdString();
        EXPECT_FALSE(refused.error().isEmpty());
    }
}

// --gap is one setting of the command: every line it opens keeps that much
// more silence before each request, whichever its link.
TEST(CliOptions, TheGapReachesTheSettingsOfEveryLine) {
    // Without --gap the value is 0, the same as an explicit 0. The rows put the option before the
    // command word, after it and before the link, as its place must not matter, and 10000 is the
    // largest value taken.
    const struct {
        QStringList args;
        int gap_ms;
    } cases[] = {
        {{"--device", "/dev/a", "read", "0", "2"}, 0},
        {{"--gap", "0", "--tcp", "h:502", "write", "68", "1"}, 0},
        {{"--port", "COM2", "records", "--gap", "40"}, 40},
        {{"harmonics", "--gap", "10000"}, 10000},
        {{"--gap", "15", "scan"}, 15},
        {{"params", "diff", "f.json", "--gap", "5"}, 5},
        {{"--gap", "25", "--device", "/dev/a", "--address", "1-2", "--tcp", "[::1]:502", "--port",
          "COM4", "--baud", "19200", "poll"},
         25},
    };
    for (const auto& c : cases) {
        const std::string what = c.args.join(' ').toStdString();
        const auto o = parse_options(c.args);
        ASSERT_TRUE(o) << what << ": " << o.error().toStdString();
        // The bound is <= because the first line is not counted in more_lines. In the last case
        // more_lines holds two, so i runs over 0, 1 and 2.
        for (std::size_t i = 0; i <= o->more_lines.size(); ++i)
            EXPECT_EQ(line_settings(*o, i).gap_ms, c.gap_ms) << what << ", line " << i;
    }

    // The lines of a bus poll keep their own links beside the shared gap.
    const auto o = parse_options({"--gap", "25", "--device", "/dev/a", "--tcp", "[::1]:502",
                                  "--port", "COM4", "--baud", "19200", "poll"});
    ASSERT_TRUE(o);
    const auto first = line_settings(*o, 0);
    EXPECT_EQ(first.device, QStringLiteral("/dev/a"));
    // Index 1 is the TCP line between two serial ones, so a link mixed up with its neighbour's
    // would show here.
    EXPECT_TRUE(line_settings(*o, 1).use_tcp);
    const auto third = line_settings(*o, 2);
    EXPECT_EQ(third.com_port, 4);
    // --baud came after --port COM4, so the rate is the third line's.
    EXPECT_EQ(third.baud, 19200);

    // One past the limit. The exact text is compared, so changing the range means changing the
    // message with it.
    const auto refused = parse_options({"--gap", "10001", "poll"});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), QStringLiteral("--gap takes 0..10000 ms"));
}

// --mbap, --rs485 and --low-latency go with the line they follow (the first
// line's before any link is given) and reach that line's settings.
TEST(CliOptions, LinkOptionsReachTheSettingsOfTheirLine) {
    using dpm::link::TcpProtocol;
    // What line_settings must give for one line. All five fields are compared for serial and TCP
    // lines alike, so a serial line has to keep the default RtuOverTcp protocol, and a TCP line no
    // RS-485 mode and no low latency.
    struct Line {
        bool tcp;
        TcpProtocol protocol;
        // Empty means that --rs485 was not given. A bare --rs485 is something else: a mode with
        // both delays 0, written rs485(0, 0) in the table.
        std::optional<dpm::link::Rs485Mode> rs485;
        bool low_latency;
        int baud;
    };
    // Builds the expected mode from the same two numbers, in the same order, as the option has
    // them: --rs485=2,5 is rs485(2, 5).
    const auto rs485 = [](int before, int after) {
        return dpm::link::Rs485Mode::from(before, after);
    };
    const std::optional<dpm::link::Rs485Mode> none;
    const auto rtu = TcpProtocol::RtuOverTcp;
    // One entry in lines for each link of the command, in the order given. In the last row
    // --low-latency follows /dev/a, --mbap follows h:502 and --rs485=1,1 follows COM4, while
    // g:30000 has none of its own and must show the defaults, not those of the line before it.
    const struct {
        QStringList args;
        std::vector<Line> lines;
    } cases[] = {
        {{"--tcp", "h:502", "--mbap", "read", "0", "2"},
         {{true, TcpProtocol::ModbusTcp, none, false, 9600}}},
        {{"--tcp", "h:30000", "read", "0", "2"}, {{true, rtu, none, false, 9600}}},
        {{"--mbap", "--tcp", "[::1]:502", "read", "0", "2"},
         {{true, TcpProtocol::ModbusTcp, none, false, 9600}}},
        {{"--device", "/dev/a", "--rs485", "read", "0", "2"},
         {{false, rtu, rs485(0, 0), false, 9600}}},
        {{"--rs485=2,5", "--low-latency", "--baud", "19200", "--device", "/dev/a", "read", "0",
          "2"},
         {{false, rtu, rs485(2, 5), true, 19200}}},
        {{"--port", "COM2", "--rs485=100,0", "read", "0", "2"},
         {{false, rtu, rs485(100, 0), false, 9600}}},
        {{"--low-latency", "read", "0", "2"}, {{false, rtu, none, true, 9600}}}, // COM1
        {{"--device", "/dev/a", "--low-latency", "--tcp", "h:502", "--mbap", "--tcp", "g:30000",
          "--port", "COM4", "--rs485=1,1", "poll"},
         {{false, rtu, none, true, 9600},
          {true, TcpProtocol::ModbusTcp, none, false, 9600},
          {true, rtu, none, false, 9600},
          {false, rtu, rs485(1, 1), false, 9600}}},
    };
    for (const auto& c : cases) {
        const std::string what = c.args.join(' ').toStdString();
        const auto o = parse_options(c.args);
        ASSERT_TRUE(o) << what << ": " << o.error().toStdString();
        // Compared before the loop, which goes by the expected lines only: a surplus line in the
        // options would otherwise pass unseen, and a missing one would be asked for by an index
        // that does not exist.
        ASSERT_EQ(o->more_lines.size() + 1, c.lines.size()) << what;
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            const auto s = line_settings(*o, i);
            const Line& want = c.lines[i];
            EXPECT_EQ(s.use_tcp, want.tcp) << what << ", line " << i;
            EXPECT_EQ(s.tcp_protocol, want.protocol) << what << ", line " << i;
            EXPECT_EQ(s.rs485, want.rs485) << what << ", line " << i;
            EXPECT_EQ(s.low_latency, want.low_latency) << what << ", line " << i;
            EXPECT_EQ(s.baud, want.baud) << what << ", line " << i;
        }
    }
}

// A --device path is the line's own and opened as it is: no COM number
// stands for it, so it can never take that of a system port another line
// of the command names (the first line's path was listed as COM1, and
// "--port COM1" then opened it too).
TEST(CliOptions, ADevicePathIsOpenedByItsPathAndTakesNoComNumber) {
    // The COM1 line stands between two path lines, so both a path before it and a path after it
    // are tried against its number.
    const auto o = parse_options({"--device", "/dev/pts/7", "--address", "2", "--port", "COM1",
                                  "--address", "1", "--device", "/dev/ttyUSB0", "poll"});
    ASSERT_TRUE(o) << o.error().toStdString();
    const auto path = line_settings(*o, 0);
    const auto com1 = line_settings(*o, 1);
    const auto usb = line_settings(*o, 2);
    EXPECT_EQ(path.device, QStringLiteral("/dev/pts/7"));
    EXPECT_EQ(com1.device, QString()) << "COM1 goes by its number";
    EXPECT_EQ(com1.com_port, 1);
    EXPECT_EQ(usb.device, QStringLiteral("/dev/ttyUSB0"));
}

// JSON has no NaN nor infinity: a value the meter sent as no number is null.
TEST(CliJson, ValuesThatAreNoNumberAreNull) {
    // The array is const, so indexing only reads. An index past its end gives an undefined value,
    // for which isNull() is false, so an array that came out too short fails the checks below
    // instead of passing as null.
    const QJsonArray cells = dpm::cli::json_cells({"230.00", "NaN", "Inf", "-Inf", "", "NaN%"});
    EXPECT_EQ(cells[0], QJsonValue(QStringLiteral("230.00")));
    for (int k : {1, 2, 3})
        EXPECT_TRUE(cells[k].isNull()) << k;
    // An empty cell stays a string and does not become null.
    EXPECT_EQ(cells[4], QJsonValue(QString()));
    EXPECT_EQ(cells[5], QJsonValue(QStringLiteral("NaN%"))) << "only a cell that is nothing else";
}
