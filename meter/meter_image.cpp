/*
 * Builds the register contents of a simulated meter and serves reads and writes on them. Page 0 is
 * a plain array of 65536 registers, filled once with fixed and harmonic data and then updated by
 * refresh. Record pages are not stored: a read goes through word, which looks at the page register
 * and has record_page_word compute the record behind the requested register. A write that covers
 * registers 0 and 1 sets that page register, so it decides what later reads show. Both live values
 * and records derive from the current installation.
 */
#include "meter_image.h"

#include "meter_values.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string_view>

namespace dpm::meter {

namespace {

// Compact: four groups of 26 floats (416 bytes), then mode and checksum of 4 bytes each. Full:
// three phase groups of 540 bytes, a total group of 104 and the same 8 bytes at the end.
constexpr int kCompactBytes = 424;
constexpr int kFullBytes = 1732;

struct Layout {
    int record_bytes;
    int records_per_block;
    long regs_per_block;
    int blocks_per_page;
};

// A block holds whole records: 3 x 424 bytes are 636 registers, and 1732 bytes are 866. The blocks
// per page are as many as fit behind the six info registers: 6 + 103 x 636 = 65514, while one more
// block would pass 65536. A size above 424 counts as full.
Layout layout_for(int size) {
    if (size <= kCompactBytes) return {kCompactBytes, 3, 636, 103};
    return {kFullBytes, 1, 866, 75};
}

void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    out[at] = static_cast<std::uint8_t>(v >> 24);
    out[at + 1] = static_cast<std::uint8_t>(v >> 16);
    out[at + 2] = static_cast<std::uint8_t>(v >> 8);
    out[at + 3] = static_cast<std::uint8_t>(v);
}
void put_float(std::vector<std::uint8_t>& out, std::size_t at, float v) {
    put32(out, at, std::bit_cast<std::uint32_t>(v));
}
void put_core(std::vector<std::uint8_t>& out, std::size_t at, const CoreValues& v) {
    for (std::size_t k = 0; k < v.size(); ++k)
        put_float(out, at + 4 * k, v[k]);
}

// Waveform scale: volts and amperes per AD count, and the zero points.
constexpr float kVoltsPerCount = 0.025f;
constexpr float kAmpsPerCount = 0.0005f;
constexpr std::int16_t kZeroU = 2048;
constexpr std::int16_t kZeroI = 2040;

} // namespace

// The array must have its full size before the fill methods run, as they index it without a bounds
// check.
MeterImage::MeterImage(RecordMemory records) : page0_(65536, 0), records_(records) {
    fill_static();
    fill_harmonics();
    refresh(0);
}

// The high word goes into the lower register, so reg + 1 must exist too. This bypasses the stuck
// registers, which only write respects.
void MeterImage::set_long(long reg, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    page0_[static_cast<std::size_t>(reg)] = static_cast<std::uint16_t>(u >> 16);
    page0_[static_cast<std::size_t>(reg + 1)] = static_cast<std::uint16_t>(u & 0xFFFF);
}

void MeterImage::set_float(long reg, float v) {
    set_long(reg, static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(v)));
}

float MeterImage::get_float(long reg) const {
    const std::uint32_t u = (std::uint32_t{page0_[static_cast<std::size_t>(reg)]} << 16) |
                            page0_[static_cast<std::size_t>(reg + 1)];
    return std::bit_cast<float>(u);
}

void MeterImage::fill_static() {
    // Identification: model, software and hardware version, six characters each.
    constexpr std::string_view ids = "DPM-3AV2.15 H1.03 ";
    // Two characters share a register, the first in the high byte: the 18 characters fill
    // registers 2 to 10, starting with 'D' and 'P' in register 2.
    for (std::size_t k = 0; k < 9; ++k)
        page0_[2 + k] = static_cast<std::uint16_t>((ids[2 * k] << 8) | ids[2 * k + 1]);

    // Configuration parameters, one 32-bit value at each even register 64..182.
    struct Param {
        long reg;
        bool is_float;
        double value;
    };
    const Param params[] = {
        {64, false, 0},   {66, false, 0},    {68, true, 1.0},  {70, true, 1.0},  {72, true, 1.0},
        {74, true, 1.0},  {76, true, 1.0},   {78, true, 1.0},  {80, true, 1.0},  {82, true, 1.0},
        {84, true, 1.0},  {86, true, 1.0},   {88, true, 1.0},  {90, true, 1.0},  {102, false, 0},
        {104, false, 3},  {116, false, 1},   {118, false, 1},  {138, false, 0},  {140, false, 0},
        {146, false, 0},  {154, false, 0},   {156, false, 0},  {158, true, 250}, {160, true, 180},
        {162, false, 0},  {164, true, 10.0}, {166, true, 0.0}, {168, false, 0},  {170, true, 5000},
        {172, true, 0.0}, {174, false, 3},   {176, false, 0},  {178, false, 0},  {180, false, 0},
        {182, false, 2},
    };
    // Even registers that are not in the table, such as 92 to 100, keep the 0 they were created
    // with.
    for (const auto& p : params) {
        if (p.is_float)
            set_float(p.reg, static_cast<float>(p.value));
        else
            set_long(p.reg, static_cast<std::int32_t>(p.value));
    }
}

// The cached record was computed from the previous installation and has to go. The harmonics need
// a new fill here because refresh does not touch them; the live values stand at second 0 until the
// next refresh.
void MeterImage::set_installation(const Installation& installation) {
    own_installation_ = installation;
    cached_record_ = -1;
    fill_harmonics();
    refresh(0);
}

// Uses the values of phase 1 at second 0 for all three phases, which differ only in the angle of
// their waveforms.
void MeterImage::fill_harmonics() {
    const Installation& installation = this->installation();
    const auto nominal = phase_values(0, 1, installation);
    const double u = nominal[0];
    const double i = nominal[1];
    const double vthd = voltage_thd(installation);
    const double ithd = current_thd();
    // The fundamental is what remains of the RMS value once the distortion is taken out: 230 V
    // with a THD of 5 % gives 230 / sqrt(1.0025), about 229.7 V.
    const double u1 = u / std::sqrt(1 + (vthd / 100) * (vthd / 100));
    const double i1 = i / std::sqrt(1 + (ithd / 100) * (ithd / 100));
    const double lag = std::acos(static_cast<double>(nominal[5]));

    for (int phase = 1; phase <= 3; ++phase) {
        const long h = harmonic_block(phase);
        set_long(h, 0); // THD standard: IEC
        const float head[8] = {
            static_cast<float>(vthd), static_cast<float>(u1), static_cast<float>(u), 0.0f,
            static_cast<float>(ithd), static_cast<float>(i1), static_cast<float>(i), 0.0f};
        for (int k = 0; k < 8; ++k)
            set_float(h + 2 + 2 * k, head[k]);
        // Each spectrum takes 50 floats in 100 registers, so the voltages end at h + 117 and the
        // currents follow at h + 118.
        for (int n = 1; n <= 50; ++n) {
            set_float(h + 18 + 2 * (n - 1), static_cast<float>(voltage_harmonic(n, installation)));
            set_float(h + 118 + 2 * (n - 1), static_cast<float>(current_harmonic(n)));
        }

        // One period in 128 samples, drawn from the same spectrum. The
        // current's scale goes with the ratio set, as the samples count what
        // the input sees.
        const long w = waveform_block(phase);
        const double amps_per_count = kAmpsPerCount * installation.ct_factor;
        set_float(w, kVoltsPerCount);
        set_float(w + 2, static_cast<float>(amps_per_count));
        page0_[static_cast<std::size_t>(w + 4)] = static_cast<std::uint16_t>(kZeroU);
        page0_[static_cast<std::size_t>(w + 5)] = static_cast<std::uint16_t>(kZeroI);
        // Each phase trails the one before by 120 degrees. The shift is multiplied by n below, so
        // the third harmonic moves by a full turn and coincides in all phases.
        const double shift = -(phase - 1) * 2 * std::numbers::pi / 3;
        for (int k = 0; k < 128; ++k) {
            double vu = 0;
            double vi = 0;
            // 128 samples a period can only represent harmonics below the 64th, so the sum stops
            // there, although the block lists no more than 50.
            for (int n = 1; n < 64; ++n) {
                // Each harmonic with its own angle, as on a real line: in step
                // they would all cross zero together and draw a kink there.
                const double x =
                    2 * std::numbers::pi * n * k / 128.0 + n * shift + 0.3 * (n - 1) * (n - 1);
                vu += voltage_harmonic(n, installation) / 100 * std::sin(x);
                vi += current_harmonic(n) / 100 * std::sin(x - n * lag);
            }
            // The percentages are relative to the fundamental, hence the factor u1, and the square
            // root of 2 turns RMS into peak. A peak of 325 V gives 13000 counts above the zero
            // point, or 15048. Positive peaks up to about 768 V fit into the 16 bits.
            const auto su = static_cast<std::int16_t>(
                kZeroU + std::lround(std::numbers::sqrt2 * u1 * vu / kVoltsPerCount));
            const auto si = static_cast<std::int16_t>(
                kZeroI + std::lround(std::numbers::sqrt2 * i1 * vi / amps_per_count));
            page0_[static_cast<std::size_t>(w + 6 + k)] = static_cast<std::uint16_t>(su);
            page0_[static_cast<std::size_t>(w + 134 + k)] = static_cast<std::uint16_t>(si);
        }
    }
}

// Rewrites the three phase blocks and the total block, 52 registers each, and so replaces what a
// client wrote there. Harmonics and waveforms stay as they are.
void MeterImage::refresh(double seconds) {
    const Installation& installation = this->installation();
    for (int b = 0; b < 4; ++b) {
        const auto v = b < 3 ? phase_values(seconds, b + 1, installation)
                             : total_values(seconds, installation);
        for (int k = 0; k < 26; ++k)
            set_float(kRegularBlocks[b] + 2 * k, v[k]);
    }
}

// Only what is read back passes through here. A reported position overrides the lock and release
// values as well, but word still selects the page by page_register_.
std::int32_t MeterImage::page_position() const {
    if (reported_position_) return *reported_position_;
    if (page_register_ == kLockPage0 || page_register_ == kReleasePage0) return 0;
    return page_register_;
}

std::optional<std::vector<std::uint16_t>> MeterImage::read(long start, long count) {
    // The last register may be read alone: start 65535 with count 1 passes, with count 2 it is
    // refused as a whole.
    if (start < 0 || count < 1 || start + count > 65536) return std::nullopt;
    std::vector<std::uint16_t> out;
    out.reserve(static_cast<std::size_t>(count));
    for (long r = start; r < start + count; ++r)
        out.push_back(word(r));
    return out;
}

// Values go to page 0 even while a record page is shown. Stuck registers are skipped without
// affecting the result.
bool MeterImage::write(long start, const std::vector<std::uint16_t>& values) {
    const long count = static_cast<long>(values.size());
    if (start < 0 || count < 1 || start + count > 65536) return false;
    for (long k = 0; k < count; ++k)
        if (!stuck_.contains(start + k)) page0_[static_cast<std::size_t>(start + k)] = values[k];
    // The page changes only when one write covers both halves, so a half-written number never
    // selects a page. It is put together from page0_, not from the values, so that a stuck half
    // keeps its old content.
    if (start <= 1 && start + count >= 2) {
        page_register_ = static_cast<std::int32_t>((std::uint32_t{page0_[0]} << 16) | page0_[1]);
    }
    return true;
}

std::uint16_t MeterImage::word(long reg) {
    const std::int32_t position = page_position();
    // Registers 0 and 1 give the position on every page, whatever page0_ holds there.
    if (reg < 2) {
        const auto u = static_cast<std::uint32_t>(position);
        return static_cast<std::uint16_t>(reg == 0 ? u >> 16 : u & 0xFFFF);
    }
    // Record pages are those the page register selects by number; page 0
    // (also when locked or released) shows the live registers.
    const bool record_page = page_register_ > 0 && page_register_ != kReleasePage0;
    return record_page ? record_page_word(reg) : page0_[static_cast<std::size_t>(reg)];
}

std::uint16_t MeterImage::record_page_word(long reg) {
    // Registers 0 and 1 are answered by word, so 2 and 3 carry the record count and 4 and 5 the
    // record size, high word first.
    if (reg < 6) {
        const auto v = static_cast<std::uint32_t>(reg < 4 ? records_.count : records_.size);
        return static_cast<std::uint16_t>(reg % 2 == 0 ? v >> 16 : v & 0xFFFF);
    }
    const Layout l = layout_for(records_.size);
    const long offset = reg - 6;
    const long block = offset / l.regs_per_block;
    if (block >= l.blocks_per_page) return 0;
    const long byte = (offset % l.regs_per_block) * 2;
    const long slot = byte / l.record_bytes;
    const long in_record = byte % l.record_bytes;
    // On page 2 with compact records, register 854 has offset 848: block 1, byte 424 within it,
    // slot 1. The index is 1 x 103 x 3 + 1 x 3 + 1 = 313.
    const long index =
        static_cast<long>(page_register_ - 1) * l.blocks_per_page * l.records_per_block +
        block * l.records_per_block + slot;
    if (index >= records_.count) return 0;
    // Reading a record register by register comes here once per word, so the last record is kept
    // and built only once. Whatever changes the records or the installation must reset
    // cached_record_.
    if (cached_record_ != index) {
        cached_bytes_ = record_bytes(static_cast<int>(index));
        cached_record_ = static_cast<int>(index);
    }
    return static_cast<std::uint16_t>((cached_bytes_[static_cast<std::size_t>(in_record)] << 8) |
                                      cached_bytes_[static_cast<std::size_t>(in_record + 1)]);
}

// The bytes depend only on the index, the record memory and the installation, so a record reads
// the same each time. The index is not checked against the count here.
std::vector<std::uint8_t> MeterImage::record_bytes(int index) const {
    const Layout l = layout_for(records_.size);
    const Installation& installation = this->installation();
    std::vector<std::uint8_t> out(static_cast<std::size_t>(l.record_bytes), 0);
    const double t = index * 60.0; // one record a minute
    if (l.record_bytes == kCompactBytes) {
        for (int phase = 1; phase <= 3; ++phase)
            put_core(out, static_cast<std::size_t>(104 * (phase - 1)),
                     phase_values(t, phase, installation));
        put_core(out, 312, total_values(t, installation));
    } else {
        for (int phase = 1; phase <= 3; ++phase) {
            // A phase group is 135 values of 4 bytes: 26 core values, the THD standard, 8 THD
            // values and twice 50 harmonics, which makes 540.
            const auto at = static_cast<std::size_t>(540 * (phase - 1));
            const auto v = phase_values(t, phase, installation);
            put_core(out, at, v);
            put32(out, at + 4 * 26, static_cast<std::uint32_t>(index % 2)); // THD standard
            const double vthd = voltage_thd(installation);
            const double ithd = current_thd();
            const float group[8] = {static_cast<float>(vthd),
                                    static_cast<float>(v[0] / std::sqrt(1 + vthd * vthd / 1e4)),
                                    v[0],
                                    0.0f,
                                    static_cast<float>(ithd),
                                    static_cast<float>(v[1] / std::sqrt(1 + ithd * ithd / 1e4)),
                                    v[1],
                                    0.0f};
            for (int k = 0; k < 8; ++k)
                put_float(out, at + 4 * (27 + k), group[k]);
            for (int n = 1; n <= 50; ++n) {
                put_float(out, at + 4 * (34 + n),
                          static_cast<float>(voltage_harmonic(n, installation)));
                put_float(out, at + 4 * (84 + n), static_cast<float>(current_harmonic(n)));
            }
        }
        put_core(out, 1620, total_values(t, installation));
    }
    const std::size_t mode_at = out.size() - 8;
    put32(out, mode_at, static_cast<std::uint32_t>(index % 4)); // measuring mode
    std::uint32_t sum = 0;
    // The checksum adds up the single bytes before it, so the mode must already be in place.
    for (std::size_t k = 0; k < out.size() - 4; ++k)
        sum += out[k];
    // One more than the true sum is enough to make the check fail for this record.
    if (index == records_.bad_checksum) sum += 1;
    put32(out, out.size() - 4, sum);
    return out;
}

} // namespace dpm::meter
