// The number reader behind the harmonics and waveform cells (and the delay,
// address and baud boxes): any text, as UTF-8 and as raw UTF-16.

#include "fuzz_support.h"
#include "harmonics/harmonic_layout.h"
#include "platform/number_format.h"

#include <cmath>

using namespace dpm;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString utf8 =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString utf16(reinterpret_cast<const QChar*>(data), static_cast<qsizetype>(size / 2));
    for (const QString& text : {utf8, utf16}) {
        bool found = false;
        const double x = platform::leading_number(text, &found);
        fuzz::require(found || x == 0, "text without a number reads as 0");
        harmonics::harmonic_value(text);
        harmonics::sample_value(text);
        platform::round_even(x);
    }
    return 0;
}
