#pragma once
// The virtual meter's register image: page 0 with the identification strings,
// the configuration parameters, the four regular blocks, the harmonic and the
// waveform blocks; the page register with its lock (0x80000000) and release
// (0x40000000) values; and a record memory whose pages 1, 2, ... show the
// page info in registers 0-5 and record blocks from register 6.

#include "meter_values.h"

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace dpm::meter {

struct RecordMemory {
    int count = 0;         // records stored
    int size = 424;        // bytes per record: 424 (compact) or 1732 (full)
    int bad_checksum = -1; // zero-based record whose checksum is wrong, -1 none
};

class MeterImage {
public:
    explicit MeterImage(RecordMemory records = {});

    // Recomputes the live values for `seconds` since the meter started.
    void refresh(double seconds);

    // What this meter measures: an installation of its own (a fault on one
    // meter of a bus), or without one the one every meter has.
    void set_installation(const Installation& installation);
    const Installation& installation() const {
        return own_installation_ ? *own_installation_ : default_installation();
    }

    // Function 3: empty when the range leaves the register space.
    std::optional<std::vector<std::uint16_t>> read(long start, long count);
    // Function 16: false when the range leaves the register space.
    bool write(long start, const std::vector<std::uint16_t>& values);

    // The page position read back; a fault can make it report another one.
    std::int32_t page_position() const;
    void set_reported_position(std::optional<std::int32_t> p) { reported_position_ = p; }
    // Writes to this register are acknowledged but change nothing (a faulty meter).
    void set_stuck(long reg) { stuck_.insert(reg); }
    std::int32_t page_register() const { return page_register_; }

    const RecordMemory& records() const { return records_; }
    void set_records(const RecordMemory& records) {
        records_ = records;
        cached_record_ = -1;
    }
    // The bytes of record `index` as the meter stores it, checksum included.
    std::vector<std::uint8_t> record_bytes(int index) const;

    std::uint16_t page0(long reg) const { return page0_[static_cast<std::size_t>(reg)]; }
    void set_float(long reg, float v);
    void set_long(long reg, std::int32_t v);
    float get_float(long reg) const;

    // Register layout facts the tests and the meter share.
    static constexpr long kRegularBlocks[4] = {0x0100, 0x0160, 0x01C0, 0x0220};
    static long harmonic_block(int phase) { return 0x0200 + 0x0100 * phase; } // phase 1..3
    static long waveform_block(int phase) { return 0x0600 + 0x0800 * (phase - 1); }
    static constexpr std::int32_t kLockPage0 = static_cast<std::int32_t>(0x80000000u);
    static constexpr std::int32_t kReleasePage0 = 0x40000000;

private:
    std::uint16_t word(long reg);
    std::uint16_t record_page_word(long reg);
    void fill_static();
    void fill_harmonics();

    std::optional<Installation> own_installation_;
    std::vector<std::uint16_t> page0_;
    std::int32_t page_register_ = 0;
    std::optional<std::int32_t> reported_position_;
    std::set<long> stuck_;
    RecordMemory records_;
    int cached_record_ = -1;
    std::vector<std::uint8_t> cached_bytes_;
};

} // namespace dpm::meter
