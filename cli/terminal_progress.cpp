/*
 * Draws a single progress line on stderr that is overwritten in place, with an estimate of the
 * time left. begin() sets the starting step and the clock, the show functions build the amount and
 * pass it to draw(), and clear() or finish() takes the line away or ends it. drawn_ records
 * whether a line is on the screen, so clearing or finishing twice writes nothing more.
 */
#include "terminal_progress.h"

#include <QTextStream>

#include <unistd.h>

namespace dpm::cli {

namespace {
// Carriage return, then erase to the end of the line: a shorter line leaves
// nothing of a longer one behind.
constexpr const char* kRedraw = "\r\x1b[K";
} // namespace

// Minutes are not split into hours: 3725 seconds read "62 min 05 s".
QString duration_text(qint64 seconds) {
    if (seconds < 60) return QStringLiteral("%1 s").arg(seconds);
    return QStringLiteral("%1 min %2 s")
        .arg(seconds / 60)
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

TerminalProgress::TerminalProgress(QTextStream& err, bool quiet)
    : err_(err), on_(!quiet && ::isatty(2) == 1) {
    clock_.start();
}

void TerminalProgress::begin(int from) {
    from_ = from;
    clock_.restart();
}

void TerminalProgress::show(int done, int total, const QString& what, const QString& rate) {
    if (total <= 0) return;
    // The product is formed in 64 bits, as 100 * done would overflow an int above about 21
    // million. The division truncates, so 199 of 200 shows 99%.
    draw(QStringLiteral("%1/%2 (%3%)").arg(done).arg(total).arg(100 * qint64(done) / total), done,
         total, what, rate);
}

void TerminalProgress::show_percent(int percent, const QString& what) {
    draw(QStringLiteral("%1%").arg(percent), percent, 100, what, {});
}

void TerminalProgress::draw(const QString& amount, int done, int total, const QString& what,
                            const QString& rate) {
    if (!on_) return;
    QString line = amount;
    if (!what.isEmpty()) line += QLatin1Char(' ') + what;
    if (!rate.isEmpty()) line += QStringLiteral(", ") + rate;
    // Nothing to reckon from before the first step of this run.
    if (done > from_ && done <= total) {
        const double seconds = clock_.elapsed() / 1000.0;
        // Assumes the pace of this run continues: from 40, with 50 of 100 done after 5 s, 10 steps
        // took 5 s and the other 50 need 25 s.
        const qint64 left = qRound64(seconds * (total - done) / (done - from_));
        line += QStringLiteral(", ") + duration_text(left) + QStringLiteral(" left");
    }
    err_ << kRedraw << line;
    err_.flush();
    drawn_ = true;
}

void TerminalProgress::clear() {
    if (!drawn_) return;
    err_ << kRedraw;
    err_.flush();
    drawn_ = false;
}

void TerminalProgress::finish() {
    if (drawn_) err_ << Qt::endl;
    drawn_ = false;
}

} // namespace dpm::cli
