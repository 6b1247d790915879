// The record slot decoder on any block reply: compact or full layout, any
// slot position, any length.

#include "fuzz_support.h"
#include "records/record_layout.h"

#include <string>

using namespace dpm;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const records::Layout layout =
        records::layout_for(data[0] & 1 ? records::kFullBytes : records::kCompactBytes);
    // The slot's first byte: anywhere, including far beyond the reply.
    std::size_t first = data[1] | (std::size_t{data[2]} << 8);
    if (data[0] & 2) first = SIZE_MAX - first;
    const link::ByteView reply(data + 3, size - 3);
    const auto record = records::decode_slot(reply, first, layout);
    fuzz::require(record.ok() == (first <= reply.size() &&
                                  reply.size() - first >= std::size_t(layout.record_bytes)),
                  "a slot decodes exactly when the reply holds it");
    if (record) {
        const std::size_t quantities =
            layout.full ? records::kFullQuantities : records::kCoreQuantities;
        for (const auto& phase : record->phases)
            fuzz::require(phase.size() == quantities, "every phase row has its quantities");
    } else {
        fuzz::require(!record.error().empty(), "a refused slot says why");
    }
    return 0;
}
