/*
 * Turns a record size into block and page geometry, and the bytes of a block reply into a Record.
 * The Layout from layout_for goes into decode_slot, which takes its offsets from it. No state is
 * kept between calls.
 */
#include "records/record_layout.h"

namespace dpm::records {

Layout layout_for(int record_size) {
    // A register holds two bytes: 1732 / 2 = 866 for one full record, 3 * 424 / 2 = 636 for three
    // compact ones.
    if (record_size > kCompactBytes) return {true, kFullBytes, 1, 866, 75};
    return {false, kCompactBytes, 3, 636, 103};
}

int records_per_page_for_count(int record_size) {
    return record_size == kCompactBytes ? 309 : 75;
}

int last_page_index(int records, int record_size) {
    // With 75 records a page, 74 records give 0 and 75 give 1; a negative count is taken as 0.
    return std::max(records, 0) / records_per_page_for_count(record_size);
}

namespace {
std::optional<std::uint32_t> word_at(link::ByteView b, std::size_t at) {
    if (at + 4 > b.size()) return std::nullopt;
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
           (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}
float as_float(std::uint32_t w) {
    return std::bit_cast<float>(w);
}
} // namespace

Result<Record, std::string> decode_slot(link::ByteView reply, std::size_t first,
                                        const Layout& layout) {
    const std::size_t data_bytes = static_cast<std::size_t>(layout.record_bytes) - 4;
    // The first test keeps the unsigned subtraction from wrapping; past this check every word read
    // below lies inside the reply.
    if (first > reply.size() || reply.size() - first < std::size_t(layout.record_bytes))
        return failed(std::string("record beyond the received bytes"));
    Record r;
    r.full = layout.full;
    std::uint32_t sum = 0;
    for (std::size_t k = 0; k < data_bytes; ++k)
        sum += reply[first + k];
    // The slot's last word must equal the sum of all bytes before it. A mismatch only clears the
    // flag; the record is still decoded.
    r.checksum_ok = static_cast<std::int32_t>(sum) ==
                    static_cast<std::int32_t>(*word_at(reply, first + data_bytes));
    const int per_phase = layout.full ? kFullQuantities : kCoreQuantities;
    const std::size_t group = layout.full ? 540 : 104;
    for (int p = 0; p < 3; ++p) {
        auto& values = r.phases[static_cast<std::size_t>(p)];
        values.resize(static_cast<std::size_t>(per_phase));
        for (int i = 0; i < per_phase; ++i) {
            const std::uint32_t w = *word_at(reply, first + group * p + 4 * i);
            if (layout.full && i == 26) { // the THD standard, an integer
                r.thd_standard[p] = static_cast<std::int32_t>(w);
                values[static_cast<std::size_t>(i)] =
                    static_cast<float>(static_cast<std::int32_t>(w));
            } else {
                values[static_cast<std::size_t>(i)] = as_float(w);
            }
        }
    }
    // The totals follow three phase groups, 3 * 540 or 3 * 104 bytes. Their 26 words take 104
    // bytes, so the mode sits at 1724 or 416, just before the checksum.
    const std::size_t total = layout.full ? 1620 : 312;
    for (int i = 0; i < kCoreQuantities; ++i)
        r.total[static_cast<std::size_t>(i)] = as_float(*word_at(reply, first + total + 4 * i));
    r.mode = static_cast<std::int32_t>(*word_at(reply, first + total + 104));
    return r;
}

} // namespace dpm::records
