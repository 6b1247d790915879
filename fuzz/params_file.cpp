// The input file of "dpm-cli params write" from any bytes: refused with the
// row named, or every field it accepts can be sent.

#include "fuzz_support.h"
#include "params/parameter_file.h"

using namespace dpm;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray json(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto planned = params::plan(json);
    if (!planned) {
        fuzz::require(!planned.error().isEmpty(), "a refused file says why");
        return 0;
    }
    for (const params::Planned& p : *planned)
        for (std::size_t f = 0; f < p.values.size(); ++f)
            fuzz::require(params::planned_request(p, f, 1).has_value(),
                          "every accepted value can be sent");
    return 0;
}
