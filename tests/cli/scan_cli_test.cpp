// dpm-cli scan over a virtual bus where meters 1 and 2 are set to 9600 bit/s
// and meter 5 to 19200: each is found once, at its own rate, with its
// identification; a line without meters finds none; piped, no progress.

#include "cli/cli_process.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using dpm::test::run;

// Scans six addresses at two rates where only three meters exist, so most of the probes go
// unanswered and must not show up as finds.
TEST(CliScan, FindsEachMeterAtItsOwnRate) {
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("bus"));
    dpm::test::SecondMeter bus(link, {"--addresses", "1-2@9600", "--addresses", "5@19200"});
    const auto r = run(QStringLiteral(DPM_CLI_BIN), {"--device", link, "scan", "--bauds",
                                                     "9600,19200", "--addresses", "1-6", "--json"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // Output that is not a JSON array gives an empty list here. The loop is then skipped, and the
    // comparison of found with the three expected entries fails.
    const QJsonArray meters = QJsonDocument::fromJson(r.out.toUtf8()).array();
    QStringList found;
    for (const QJsonValue& m : meters) {
        found << QStringLiteral("%1@%2")
                     .arg(m[QStringLiteral("address")].toInt())
                     .arg(m[QStringLiteral("baud")].toInt());
        EXPECT_TRUE(m[QStringLiteral("identification")].toString().startsWith(
            QStringLiteral("仪表型号:DPM-3A")));
    }
    // The whole list is compared, so a meter reported twice, at the wrong rate or in another order
    // fails.
    EXPECT_EQ(found, (QStringList{"1@9600", "2@9600", "5@19200"})) << r.out.toStdString();
    EXPECT_FALSE(r.err.contains(QLatin1Char('\r'))) << "no progress line when piped";

    // The plain text form, narrowed to one rate and two addresses: meters 1 and 2 are out of
    // range, leaving meter 5 and a count of one.
    const auto text = run(QStringLiteral(DPM_CLI_BIN),
                          {"--device", link, "scan", "--bauds", "19200", "--addresses", "4-5"});
    EXPECT_EQ(text.code, 0);
    EXPECT_TRUE(text.out.startsWith(QStringLiteral("地址 5\t19200 bit/s\t仪表型号:DPM-3A")))
        << text.out.toStdString();
    EXPECT_TRUE(text.out.endsWith(QStringLiteral("找到 1 台仪表\n")));
}

TEST(CliScan, AnEmptyLineFindsNone) {
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("bus"));
    // The bus does carry a meter, at address 9, but the scan asks only 1 to 3, so nothing it asks
    // may answer.
    dpm::test::SecondMeter bus(link, {"--addresses", "9"});
    const auto r = run(QStringLiteral(DPM_CLI_BIN), {"--device", link, "scan", "--bauds", "9600",
                                                     "--addresses", "1-3", "--timeout", "50"});
    // Finding nothing ends with 1, though the count of zero is still printed as the only output.
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, QStringLiteral("找到 0 台仪表\n"));
}
