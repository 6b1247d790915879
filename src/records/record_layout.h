#pragma once
// The meter's record memory: compact (424-byte) and full (1732-byte)
// records, how they sit in the blocks of a page, and the decoding of one
// record slot of a block reply. Plain C++ on the byte level, no Qt.

#include "link/frame.h"
#include "platform/result.h"

#include <algorithm>
#include <array>
#include <bit>
#include <optional>
#include <string>
#include <vector>

namespace dpm::records {

constexpr int kCompactBytes = 424;
constexpr int kFullBytes = 1732;
constexpr int kCoreQuantities = 26;
constexpr int kFullQuantities = 135;
constexpr int kModeColumn = 137; // column of the measuring mode in the total row
constexpr int kColumns = 137;

struct Layout {
    bool full;
    int record_bytes;
    int records_per_block;
    int block_registers;
    int blocks_per_page;
    long first_register(int block) const { return 6 + static_cast<long>(block_registers) * block; }
};

// The block layout by the record size S: compact when S <= 424.
Layout layout_for(int record_size);
// Records a page counts when the pages are numbered: 309 only for S = 424,
// 75 otherwise (a size below 424 reads compact blocks but counts pages by 75).
int records_per_page_for_count(int record_size);
// Pages 1..L+1 a download walks for N records.
int last_page_index(int records, int record_size);
// Page numbers a meter's record memory can have: the page's number travels
// in the page register, but no memory has more pages than a 16-bit count.
constexpr int kMaxPages = 65535;
// The most records a count may claim for size S: more cannot be stored.
inline long long max_records(int record_size) {
    return static_cast<long long>(kMaxPages) * records_per_page_for_count(record_size);
}

// One decoded record: three phase rows and the total row, values as received.
struct Record {
    std::array<std::vector<float>, 3> phases; // 26 (compact) or 135 (full) values
    std::array<float, kCoreQuantities> total{};
    std::int32_t mode = 0;
    std::int32_t thd_standard[3] = {0, 0, 0}; // index 26 of a full phase group
    bool checksum_ok = true;
    bool full = false;
};

// Decodes the record at byte `first` of a block reply (3 for the first slot);
// the reason when the reply holds too few bytes for it.
Result<Record, std::string> decode_slot(link::ByteView reply, std::size_t first,
                                        const Layout& layout);

} // namespace dpm::records
