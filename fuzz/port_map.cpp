// The port map from any text, as file lines and as DPM_PORTS, numbered with
// the system's ports: every COM number names at most one path.

#include "fuzz_support.h"
#include "link/port_directory.h"

#include <set>

using namespace dpm;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const QChar separator : {QLatin1Char('\n'), QLatin1Char(';')}) {
        const QList<link::PortEntry> mapped = link::PortDirectory::parse_map(text, separator);
        for (const link::PortEntry& e : mapped)
            fuzz::require(e.number > 0 && !e.path.isEmpty(), "a mapped port has a number and path");
        const link::PortDirectory ports = link::PortDirectory::build(
            mapped, {QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyUSB0")});
        std::set<int> numbers;
        for (const link::PortEntry& e : ports.entries()) {
            fuzz::require(numbers.insert(e.number).second, "each COM number is listed once");
            fuzz::require(ports.path_for(e.number) == e.path, "a listed port resolves to its path");
        }
    }
    return 0;
}
