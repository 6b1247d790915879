#pragma once
// Serial ports by their "COMn" names. The operator picks ports by COM number;
// on Linux the numbers are given as Wine gives them, so they stay familiar and
// stable on one machine: the port map's entries first, then ttyS0.. (up to the
// first gap), ttyUSB.., ttyACM.., then any other device, each taking the lowest
// free number from COM1. The port map ("COMn=/dev/path" lines in
// ~/.config/dpm/ports, or ';'-separated in DPM_PORTS, which wins) names
// pseudo-terminals and /dev/serial/by-id links.

#include <QList>
#include <QString>
#include <QStringList>

namespace dpm::link {

struct PortEntry {
    int number = 0; // n of "COMn"
    QString path;   // device path
    QString note;   // what the operator should know of it ("虚拟仪表" for the demo meter)
    QString name() const { return QStringLiteral("COM%1").arg(number); }
};

class PortDirectory {
public:
    PortDirectory() = default;
    // Reads the environment, the user's map file and the system's ports.
    static PortDirectory discover();
    // Numbers `system_paths` (device paths as the system reports them) after `mapped`.
    static PortDirectory build(const QList<PortEntry>& mapped, const QStringList& system_paths);
    // Parses "COMn=/path" items separated by `separator`; malformed items are skipped.
    static QList<PortEntry> parse_map(const QString& text, QChar separator);
    static QString map_file_path();

    // Device path of COMn; empty when unknown.
    QString path_for(int number) const;
    // Adds or replaces COMn (demo mode adds the virtual meter).
    void set(int number, const QString& path, const QString& note = {});
    // "path" or "path (note)"; empty when unknown.
    QString describe(int number) const;
    // Entries in list order: by COM number.
    const QList<PortEntry>& entries() const { return entries_; }

private:
    QList<PortEntry> entries_;
};

} // namespace dpm::link
