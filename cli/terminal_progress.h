#pragma once
// Progress of a long command on stderr, only when stderr is a terminal and
// --quiet was not given: one line redrawn in place with done/total (or a
// percentage), what is at hand, optionally a rate, and the time left. Piped
// or redirected, nothing of it is written.
//
// The program has one: whatever else goes to stderr or to the same terminal
// while it is drawn (a prompt's message, a trace line, a found meter) calls
// clear() first, and the next show() draws the line again below it.

#include <QElapsedTimer>
#include <QString>

class QTextStream;

namespace dpm::cli {

class TerminalProgress {
public:
    // `quiet`: never draws (--quiet).
    TerminalProgress(QTextStream& err, bool quiet);
    // Whether anything is drawn at all.
    bool on() const { return on_; }

    // A job begins: the time left is reckoned from now, over the steps after
    // `from` (a resumed download's records already in the file).
    void begin(int from = 0);
    // `what`: the step at hand ("19200 bit/s 地址 17"); `rate`: shown when
    // given ("1200 B/s").
    void show(int done, int total, const QString& what, const QString& rate = {});
    // The same with a percentage 0..100 for a job that reports one.
    void show_percent(int percent, const QString& what);
    // Erases the line drawn, so that other text starts on a clean line.
    void clear();
    // Leaves the line drawn as it stands and ends it.
    void finish();

private:
    void draw(const QString& amount, int done, int total, const QString& what, const QString& rate);

    QTextStream& err_;
    bool on_;
    bool drawn_ = false;
    int from_ = 0;
    QElapsedTimer clock_;
};

// "45 s", "2 min 05 s".
QString duration_text(qint64 seconds);

} // namespace dpm::cli
