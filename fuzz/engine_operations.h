#pragma once
// One engine operation chosen by the input, and what must hold after it
// whatever the peer sent: the link is free again, a successful read has
// exactly the values asked for, and a record block decodes slot by slot
// without reading past the reply.

#include "fuzz_support.h"
#include "link/engine.h"
#include "link/port_directory.h"
#include "records/record_layout.h"

#include <string>

namespace dpm::fuzz {

inline void run_operation(link::Engine& engine, const link::Line& line, std::uint8_t operation,
                          std::uint8_t argument) {
    using link::ResultKind;
    const int count = argument == 0 ? 1 : argument;
    switch (operation % 6) {
    case 0:
    case 1:
    case 2: {
        const ResultKind kind = operation % 6 == 0   ? ResultKind::Int16
                                : operation % 6 == 1 ? ResultKind::Int32
                                                     : ResultKind::Single;
        const auto r = await(engine.TX(0x0100, kind, count));
        const std::size_t items = kind == ResultKind::Int16 ? count : count / 2;
        require(!r.ok() || r->size() == items, "a good read has one value per item");
        break;
    }
    case 3: {
        const auto kind = argument & 1 ? link::WriteKind::Single : link::WriteKind::Integer;
        (void)await(engine.TX_set(kind, argument, static_cast<float>(argument) * 1.5f));
        break;
    }
    case 4:
        (void)await(engine.lock_set(argument));
        break;
    case 5: {
        const records::Layout layout =
            records::layout_for(argument & 1 ? records::kFullBytes : records::kCompactBytes);
        const link::Reply reply = await(engine.read(
            layout.first_register(argument % layout.blocks_per_page), layout.block_registers));
        if (!reply) break;
        const link::Bytes& rx = *reply;
        for (int slot = 0; slot < layout.records_per_block; ++slot) {
            const auto record = records::decode_slot(
                rx, 3 + static_cast<std::size_t>(slot) * layout.record_bytes, layout);
            require(record || !record.error().empty(), "a slot that does not decode says why");
        }
        break;
    }
    }
    require(!line.busy(), "the link is free after every operation");
    require(!engine.busy(), "the engine waits for nothing after every operation");
}

} // namespace dpm::fuzz
