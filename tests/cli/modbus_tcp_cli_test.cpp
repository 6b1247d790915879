// Every job of dpm-cli through a gateway that translates to Modbus TCP:
// what it reads and writes is what it does over RTU.

#include "cli/cli_process.h"

#include <QFile>
#include <gtest/gtest.h>

using dpm::test::ModbusTcpGateway;
using dpm::test::run;

// The jobs share one gateway and run in table order, and two of them leave something for the end:
// the write puts 1.5 at register 68, and the parameters read are saved to a file.
TEST(CliOverModbusTcp, EveryJobWorksThroughTheGateway) {
    const ModbusTcpGateway gateway({"--addresses", "1-3", "--records", "12"});
    QTemporaryDir dir;
    const QString params = dir.filePath(QStringLiteral("params.json"));
    const QString records = dir.filePath(QStringLiteral("records.csv"));
    const QStringList link{"--tcp", gateway.address(), "--mbap"};
    struct Case {
        const char* what;
        QStringList args;
        // An empty text is contained in any output, so the rows that have one are judged by their
        // exit code alone.
        const char* shows; // in what it prints
    } cases[] = {
        {"read", {"read", "0", "2"}, "0\n0\n"},
        {"write", {"write", "68", "1.5", "--kind", "float"}, ""},
        {"poll", {"poll", "--count", "2"}, "A相数据"},
        {"bus poll", {"poll", "--address", "1-3", "--count", "1"}, "A相数据"},
        {"params read", {"params", "read", "--json"}, "{"},
        {"harmonics", {"harmonics", "--phase", "B"}, "B"},
        {"records", {"records", "--out", records}, ""},
        {"scan", {"scan", "--bauds", "9600", "--addresses", "1-4", "--timeout", "600"}, ""},
        {"check", {"check", "--count", "2"}, ""},
    };
    for (const Case& c : cases) {
        const auto r = run(QStringLiteral(DPM_CLI_BIN), link + c.args, 60000);
        EXPECT_EQ(r.code, 0) << c.what << ": " << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QString::fromUtf8(c.shows)))
            << c.what << ": " << r.out.left(400).toStdString();
        // Standard output is saved just as printed, which makes it the input file of the params
        // write below.
        if (QStringLiteral("params read") == QLatin1String(c.what)) {
            QFile f(params);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(r.out.toUtf8());
        }
    }
    QFile downloaded(records);
    ASSERT_TRUE(downloaded.open(QIODevice::ReadOnly));
    // Counts line feeds, so the last row must end with one too: 1 + 12 * 4 = 49 for the 12 records
    // the gateway was started with.
    EXPECT_EQ(downloaded.readAll().count('\n'), 1 + 12 * 4) << "a first line, four rows a record";

    // The parameters read back written to another meter of the bus.
    const auto written = run(
        QStringLiteral(DPM_CLI_BIN),
        QStringList{"--tcp", gateway.address(), "--mbap", "--addr", "2", "params", "write", params},
        60000);
    EXPECT_EQ(written.code, 0) << written.err.toStdString();
    // No --addr here, as in the write job, so this reads the meter that job wrote to and not
    // number 2. Two registers make one float, hence a single line.
    const auto wrote =
        run(QStringLiteral(DPM_CLI_BIN), link + QStringList{"read", "68", "2", "--kind", "float"});
    EXPECT_EQ(wrote.out, QStringLiteral("1.5\n"));
}
