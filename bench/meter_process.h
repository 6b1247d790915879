#pragma once
// Starts dpm-meter as a separate process on a pseudo-terminal for a benchmark,
// so the meter never competes with the measured code for its thread.

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <string>

class MeterProcess {
public:
    explicit MeterProcess(QStringList extra = {}) {
        link_ = dir_.filePath(QStringLiteral("meter"));
        process_.start(QStringLiteral(DPM_METER_BIN),
                       QStringList{QStringLiteral("--pty"), link_, QStringLiteral("--frozen")} +
                           extra);
        ok_ = process_.waitForReadyRead(5000);
    }
    ~MeterProcess() { stop(); }
    // Ends the meter; returns what it said on stderr (the faults it injected).
    QString stop() {
        if (process_.state() == QProcess::NotRunning) return {};
        process_.terminate();
        process_.waitForFinished(3000);
        return QString::fromUtf8(process_.readAllStandardError()).trimmed();
    }
    // What the meter counted on its line (requests answered, too soon,
    // collided, ...), for an error message; ends the meter.
    std::string report() { return "the meter: " + stop().simplified().toStdString(); }
    // `what` went wrong, and what the meter counted.
    std::string failed(const char* what) { return std::string(what) + "; " + report(); }
    bool ok() const { return ok_; }
    QString link() const { return link_; }
    // The port of the meter's TCP listener (started with --tcp HOST:0), from
    // the "tcp HOST:PORT" or "modbus-tcp HOST:PORT" line it prints; 0 when
    // it prints none.
    quint16 tcp_port() {
        for (int waited = 0; waited < 50; ++waited) {
            out_ += process_.readAllStandardOutput();
            for (const QByteArray& line : out_.split('\n'))
                if (line.startsWith("tcp ") || line.startsWith("modbus-tcp "))
                    return line.mid(line.lastIndexOf(':') + 1).toUShort();
            process_.waitForReadyRead(100);
        }
        return 0;
    }

private:
    QTemporaryDir dir_;
    QString link_;
    QProcess process_;
    QByteArray out_;
    bool ok_ = false;
};
