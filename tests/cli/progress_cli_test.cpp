// The long commands' progress line: drawn on stderr when it is a terminal,
// redrawn in place, erased before any other text; never into a pipe, nor
// with --quiet. Each command runs three times against the same virtual
// meter: stderr on a pseudo-terminal, the same with --quiet, and piped.

#include "cli/cli_process.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

using dpm::test::Run;
using dpm::test::run;

namespace {

// dpm-cli with stderr on a raw pseudo-terminal (what it writes is what is
// read back, no newline translation) and stdout piped.
Run run_on_terminal(const QStringList& args) {
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return {-1, {}, {}};
    }
    termios mode{};
    ::tcgetattr(slave, &mode);
    ::cfmakeraw(&mode);
    ::tcsetattr(slave, TCSANOW, &mode);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    ::fcntl(master, F_SETFL, O_NONBLOCK);

    QProcess p;
    p.setChildProcessModifier([slave] { ::dup2(slave, STDERR_FILENO); });
    p.start(QStringLiteral(DPM_CLI_BIN), args);
    QByteArray err;
    // The terminal's buffer is drained while the command runs, or it would block on a full one.
    auto drain = [&] {
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(master, buffer, sizeof buffer)) > 0)
            err.append(buffer, n);
    };
    const QDeadlineTimer hang(20000);
    bool finished = false;
    while (!(finished = p.waitForFinished(20)) && !hang.hasExpired())
        drain();
    if (!finished) {
        p.kill();
        p.waitForFinished(3000);
    }
    drain();
    ::close(master);
    ::close(slave);
    Run r{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(err)};
    if (!finished || p.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << args.join(QLatin1Char(' ')).toStdString()
                      << (finished ? ": crashed" : ": did not finish") << "\n"
                      << r.err.toStdString();
        r.code = -1;
    }
    return r;
}

// The lines a terminal shows at the end for `text`: a carriage return goes
// back to the line's start, ESC [ K erases to its end, other characters
// overwrite. Any other control sequence fails the test.
QStringList screen(const QString& text) {
    QStringList lines;
    QString line;
    qsizetype cursor = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r') {
            cursor = 0;
        } else if (c == u'\n') {
            lines << line;
            line.clear();
            cursor = 0;
        } else if (c == u'\x1b') {
            if (text.mid(i, 3) != QLatin1String("\x1b[K")) {
                ADD_FAILURE() << "unexpected escape at " << i << ": " << text.toStdString();
                return lines;
            }
            line.truncate(cursor);
            i += 2;
        } else {
            if (cursor < line.size())
                line[cursor] = c;
            else
                line.append(c);
            ++cursor;
        }
    }
    if (!line.isEmpty()) lines << line;
    return lines;
}

// A progress line with its time left: "12/30 (40%) ..., 3 s left" or "48% ..., 2 s left".
const QRegularExpression
    kProgress(QStringLiteral(R"(^(\d+/\d+ \(\d+%\)|\d+%) .*, [\d a-z]+ left$)"));

// The text with every number as #: the time a download took differs from run to run.
QString numbers_masked(QString text) {
    static const QRegularExpression number(QStringLiteral(R"(\d+(\.\d+)?)"));
    return text.replace(number, QStringLiteral("#"));
}

class CliProgress : public dpm::test::MeterProcessTest {
protected:
    // Meters 1 and 2 on the line (each with its own parameters), 40 records.
    QStringList extra_meter_args() const override {
        return {"--addresses", "1-2", "--records", "40"};
    }
};

TEST_F(CliProgress, DrawnOnATerminalOnlyAndNeverOverOtherText) {
    const QString rows = dir.filePath(QStringLiteral("rows.json"));
    {
        QFile f(rows);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"([{"row": 15, "fields": [{"value": 2.5}]},
                    {"row": 14, "fields": [{"value": 1.25}]}])");
    }
    const struct {
        const char* name;
        QStringList args;
        int code;
    } cases[] = {
        {"harmonics", {"harmonics"}, 0},
        {"params read", {"params", "read"}, 0},
        {"params write", {"params", "write", rows}, 0},
        {"params write to a list", {"params", "write", rows, "--address", "1,2"}, 0},
        {"records", {"--baud", "115200", "records"}, 0},
        {"scan", {"scan", "--bauds", "9600", "--addresses", "1-3"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList args = QStringList{"--device", link} + c.args;
        const auto piped = run(QStringLiteral(DPM_CLI_BIN), args);
        const auto shown = run_on_terminal(args);
        const auto quiet = run_on_terminal(QStringList{"--quiet"} + args);
        ASSERT_EQ(piped.code, c.code) << piped.err.toStdString();
        EXPECT_EQ(shown.code, c.code) << shown.err.toStdString();
        EXPECT_EQ(quiet.code, c.code) << quiet.err.toStdString();

        EXPECT_FALSE(piped.err.contains(QLatin1Char('\r'))) << piped.err.toStdString();
        EXPECT_EQ(numbers_masked(quiet.err), numbers_masked(piped.err))
            << "--quiet on a terminal: the piped text, nothing more";

        // At some point the line showed done/total or a percentage with the time left...
        const QStringList drawn =
            shown.err.split(QRegularExpression(QStringLiteral("[\r\n]|\x1b\\[K")));
        EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [](const QString& l) {
            return kProgress.match(l).hasMatch();
        })) << shown.err.toStdString();
        // ...and what the terminal shows at the end is the piped text, at most
        // with a finished progress line left standing: nothing glued to a message.
        QStringList text = screen(shown.err);
        text.removeIf([](const QString& l) { return kProgress.match(l).hasMatch(); });
        EXPECT_EQ(numbers_masked(text.join(u'\n')), numbers_masked(screen(piped.err).join(u'\n')))
            << shown.err.toStdString();
        EXPECT_EQ(shown.out, piped.out) << "stdout is the same either way";
    }
}

} // namespace
