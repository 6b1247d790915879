#include "terminal_progress.h"

#include <QTextStream>

#include <unistd.h>

namespace dpm::cli {

TerminalProgress::TerminalProgress(QTextStream& err) : err_(err), on_(::isatty(2) == 1) {
    clock_.start();
}

void TerminalProgress::show(int done, int total, const QString& what) {
    if (!on_ || total <= 0) return;
    const double seconds = clock_.elapsed() / 1000.0;
    const qint64 left = done > 0 ? qRound64(seconds * (total - done) / done) : 0;
    err_ << QStringLiteral("\r%1/%2 (%3%) %4, %5 s left   ")
                .arg(done)
                .arg(total)
                .arg(100 * done / total)
                .arg(what)
                .arg(left);
    err_.flush();
    drawn_ = true;
}

void TerminalProgress::finish() {
    if (drawn_) err_ << Qt::endl;
    drawn_ = false;
}

} // namespace dpm::cli
