/*
 * Keeps one sequence number in a file that is updated in place. Opening reads both slots and takes
 * the valid one with the higher counter; the counter found there then decides which slot the next
 * write overwrites. Encoding and decoding must agree byte for byte, since a slot that fails its
 * check counts as absent.
 */
#include "agent/position_file.h"

#include "agent/poll_record_codec.h"

#include <QFile>

#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace dpm::agent {

namespace {

constexpr char kMagic[8] = {'D', 'P', 'M', 'P', 'O', 'S', 'N', '1'};
constexpr std::size_t kSlotSize = 28; // magic, seq, counter, CRC-32 of the 24 bytes before
// The slots lie on separate pages, so that a torn page write cannot spoil both.
constexpr qint64 kSlotOffset[2] = {0, 4096};

struct Slot {
    std::uint64_t seq;
    std::uint64_t counter;
};

std::array<std::uint8_t, kSlotSize> slot_bytes(Slot s) {
    std::array<std::uint8_t, kSlotSize> b{};
    std::memcpy(b.data(), kMagic, 8);
    for (int k = 0; k < 8; ++k) {
        // Low byte first whatever the machine's byte order: a seq of 258 is stored as 2, 1, then
        // six zeros.
        b[8 + k] = static_cast<std::uint8_t>(s.seq >> (8 * k));
        b[16 + k] = static_cast<std::uint8_t>(s.counter >> (8 * k));
    }
    const std::uint32_t crc = crc32_of(std::span(b).first(24));
    for (int k = 0; k < 4; ++k)
        b[24 + k] = static_cast<std::uint8_t>(crc >> (8 * k));
    return b;
}

std::optional<Slot> read_slot(int fd, qint64 offset) {
    std::array<std::uint8_t, kSlotSize> b{};
    // A new, empty file ends here, as pread returns 0 bytes.
    if (::pread(fd, b.data(), b.size(), offset) != static_cast<ssize_t>(b.size()))
        return std::nullopt;
    std::uint64_t seq = 0, counter = 0;
    std::uint32_t crc = 0;
    for (int k = 7; k >= 0; --k) {
        seq = seq << 8 | b[8 + k];
        counter = counter << 8 | b[16 + k];
    }
    for (int k = 3; k >= 0; --k)
        crc = crc << 8 | b[24 + k];
    if (std::memcmp(b.data(), kMagic, 8) != 0 || crc32_of(std::span(b).first(24)) != crc)
        return std::nullopt;
    return Slot{seq, counter};
}

QString os_error() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

Result<PositionFile> PositionFile::open(const QString& path) {
    PositionFile p;
    const QByteArray name = QFile::encodeName(path);
    // Must come before the open below, whose O_CREAT would make the file exist in every case.
    p.existed_ = ::access(name.constData(), F_OK) == 0;
    p.fd_.reset(::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!p.fd_) return failed(QStringLiteral("%1: %2").arg(path, os_error()));
    const std::optional<Slot> a = read_slot(p.fd(), kSlotOffset[0]);
    const std::optional<Slot> b = read_slot(p.fd(), kSlotOffset[1]);
    std::optional<Slot> newest = a;
    if (b && (!a || b->counter > a->counter)) newest = b;
    if (newest) {
        p.stored_ = newest->seq;
        p.counter_ = newest->counter;
    }
    return p;
}

Result<void> PositionFile::write(std::uint64_t seq) {
    const Slot s{seq, counter_ + 1};
    const auto bytes = slot_bytes(s);
    // The new counter's parity picks the slot: after counter 4 at offset 0, counter 5 goes to 4096
    // and leaves 4 whole.
    const ssize_t n = ::pwrite(fd(), bytes.data(), bytes.size(), kSlotOffset[s.counter % 2]);
    if (n != static_cast<ssize_t>(bytes.size()))
        return failed(n < 0 ? os_error() : QStringLiteral("short write"));
    // Advanced only after a full write, so a retry after a failure goes to the same slot again,
    // not over the newest good one.
    counter_ = s.counter;
    stored_ = seq;
    return {};
}

} // namespace dpm::agent
