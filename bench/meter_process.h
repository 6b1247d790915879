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

private:
    QTemporaryDir dir_;
    QString link_;
    QProcess process_;
    bool ok_ = false;
};
