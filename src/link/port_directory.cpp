/*
 * Builds the table that leads from a COM number to a device path. discover() gathers the map file,
 * the environment and the system's ports; parse_map() turns map text into entries, and build()
 * places those first and gives the remaining devices the free numbers. The table is kept sorted by
 * number, and set() keeps that order when it adds an entry. Lookups walk it from the start and
 * give an empty string for an unknown number.
 */
#include "link/port_directory.h"

#include "platform/folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSerialPortInfo>
#include <QStandardPaths>
#include <QtGlobal>

#include <algorithm>
#include <map>
#include <numeric>

namespace dpm::link {

using platform::read_small_file;

namespace {

// Sort key of a system device: group (ttyS, ttyUSB, ttyACM, other), then index.
struct DeviceKey {
    int group;
    int index;
    QString name;
};

// Keeps the index as a number, so ttyUSB10 sorts after ttyUSB2; "/dev/ttyACM3" gives {2, 3,
// "ttyACM3"}. Names outside the three kinds share group 3 and index 0, which leaves their order to
// the name.
DeviceKey key_of(const QString& path) {
    static const QRegularExpression re(QStringLiteral("^tty(S|USB|ACM)(\\d+)$"));
    const QString name = QFileInfo(path).fileName();
    const auto m = re.match(name);
    if (!m.hasMatch()) return {3, 0, name};
    const QString kind = m.captured(1);
    const int group = kind == QLatin1String("S") ? 0 : kind == QLatin1String("USB") ? 1 : 2;
    return {group, m.captured(2).toInt(), name};
}

// Lets a link and its target compare as equal. canonicalFilePath() is empty for a path that does
// not exist, so such a path stands for itself.
QString canonical(const QString& path) {
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? path : c;
}

} // namespace

QList<PortEntry> PortDirectory::parse_map(const QString& text, QChar separator) {
    // The lazy path group leaves trailing blanks, and the CR of a CRLF line, outside the capture:
    // " com3 = /dev/ttyUSB0 " gives 3 and "/dev/ttyUSB0".
    static const QRegularExpression item(QStringLiteral("^\\s*COM(\\d+)\\s*=\\s*(\\S.*?)\\s*$"),
                                         QRegularExpression::CaseInsensitiveOption);
    QList<PortEntry> out;
    for (const QString& part : text.split(separator, Qt::SkipEmptyParts)) {
        const auto m = item.match(part);
        if (!m.hasMatch()) continue;
        const int n = m.captured(1).toInt();
        // Drops COM0, and also numbers too large for an int, for which toInt() returns 0.
        if (n < 1) continue;
        out.append({n, m.captured(2), {}});
    }
    return out;
}

QString PortDirectory::map_file_path() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/dpm/ports");
}

PortDirectory PortDirectory::build(const QList<PortEntry>& mapped,
                                   const QStringList& system_paths) {
    std::map<int, QString> by_number;
    QStringList taken;
    for (const auto& e : mapped)
        by_number[e.number] = e.path; // later entries win
    for (const auto& [n, path] : by_number)
        taken << canonical(path);

    // keys and paths run in parallel, so the sort below rearranges indices into them and never the
    // lists themselves.
    QList<DeviceKey> keys;
    QStringList paths;
    for (const QString& p : system_paths) {
        // A device already reached through the map gets no second number: with COM5 mapped to a
        // link to ttyUSB0, ttyUSB0 is left out here.
        if (taken.contains(canonical(p)) || paths.contains(p)) continue;
        paths << p;
        keys << key_of(p);
    }
    QList<int> order(paths.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const auto& ka = keys[a];
        const auto& kb = keys[b];
        if (ka.group != kb.group) return ka.group < kb.group;
        if (ka.index != kb.index) return ka.index < kb.index;
        return ka.name < kb.name;
    });

    int expected_serial = 0; // ttyS devices count only up to the first gap
    int next = 1;
    for (int i : order) {
        if (keys[i].group == 0) {
            // With ttyS0, ttyS1 and ttyS4 the first two are numbered; at ttyS4 the expected index
            // is still 2, so it is passed over.
            if (keys[i].index != expected_serial) continue;
            ++expected_serial;
        }
        // Steps over numbers held by the map or given out before: with COM1 and COM3 mapped, two
        // system devices become COM2 and COM4.
        while (by_number.count(next))
            ++next;
        by_number[next] = paths[i];
    }

    PortDirectory dir;
    for (const auto& [n, path] : by_number)
        dir.entries_.append({n, path, {}});
    return dir;
}

PortDirectory PortDirectory::discover() {
    QList<PortEntry> mapped;
    // Only a small regular file: a FIFO or a link to a device must not hang the start.
    if (const auto text = read_small_file(map_file_path(), 64 * 1024))
        mapped = parse_map(QString::fromUtf8(*text), QLatin1Char('\n'));
    // Must come after the file's entries, because build() lets the later of two equal numbers win.
    mapped += parse_map(qEnvironmentVariable("DPM_PORTS"), QLatin1Char(';'));

    QStringList system;
    for (const auto& info : QSerialPortInfo::availablePorts())
        system << info.systemLocation();
    return build(mapped, system);
}

QString PortDirectory::path_for(int number) const {
    for (const auto& e : entries_)
        if (e.number == number) return e.path;
    return {};
}

void PortDirectory::set(int number, const QString& path, const QString& note) {
    for (auto& e : entries_) {
        if (e.number == number) {
            e.path = path;
            e.note = note;
            return;
        }
    }
    // Inserting before the first larger number keeps the list sorted; when there is none, the
    // entry goes to the end.
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&](const PortEntry& e) { return e.number > number; });
    entries_.insert(it, PortEntry{number, path, note});
}

QString PortDirectory::describe(int number) const {
    for (const auto& e : entries_)
        if (e.number == number)
            return e.note.isEmpty() ? e.path : e.path + QStringLiteral(" (") + e.note + u')';
    return {};
}

} // namespace dpm::link
