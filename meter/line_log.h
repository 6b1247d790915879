#pragma once
// The line's log file: one line per frame on the line, tab-separated so that
// scripts read it: its start in seconds since the meter started, the line
// (pty or a TCP client), who sent it, the quiet time before it in ms, its
// bytes in hex and what became of it. Numbers in the C locale.

#include "line_report.h"

#include "platform/result.h"

#include <QString>

namespace dpm::meter {

class LineLog {
public:
    LineLog() = default;
    ~LineLog();
    LineLog(const LineLog&) = delete;
    LineLog& operator=(const LineLog&) = delete;

    // Creates the file or appends to it; a symlink or anything but a regular
    // file is refused, so a planted link cannot aim the log at another file.
    Result<void> open(const QString& path);
    bool is_open() const { return fd_ >= 0; }
    // Does nothing while no file is open.
    void write(const QString& line, const LineFrame& frame, qint64 origin_ns);

private:
    int fd_ = -1;
};

// One line of the log, without its newline.
QByteArray log_line(const QString& line, const LineFrame& frame, qint64 origin_ns);

} // namespace dpm::meter
