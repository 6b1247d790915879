#pragma once
// Progress of a long command on stderr, only when stderr is a terminal: one
// line redrawn in place with done/total, a percentage and the time left.
// Piped or redirected, nothing of it is written.

#include <QElapsedTimer>
#include <QString>

class QTextStream;

namespace dpm::cli {

class TerminalProgress {
public:
    explicit TerminalProgress(QTextStream& err);
    // `what`: the step at hand ("19200 bit/s 地址 17").
    void show(int done, int total, const QString& what);
    // Ends the line, when one was drawn.
    void finish();

private:
    QTextStream& err_;
    bool on_;
    bool drawn_ = false;
    QElapsedTimer clock_;
};

} // namespace dpm::cli
