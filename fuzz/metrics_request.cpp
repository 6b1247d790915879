// The metrics endpoint's request reader from any bytes, as a scraper sends
// them: a request, once whole, is what it is whatever follows, and its
// method and path are what the server may act on.

#include "agent/metrics_request.h"
#include "fuzz_support.h"

using namespace dpm;
using State = agent::MetricsRequest::State;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const agent::MetricsRequest whole = agent::read_metrics_request(bytes);
    fuzz::require(whole.state != State::Incomplete || bytes.size() < agent::kMaxRequestBytes,
                  "8 KiB without the headers' end is too large, never waited on");
    if (whole.state == State::Complete) {
        fuzz::require(!whole.method.isEmpty(), "a request has a method");
        fuzz::require(whole.path.startsWith('/') && !whole.path.contains('?'),
                      "a path begins with / and has no query");
        for (const char c : whole.path)
            fuzz::require(static_cast<unsigned char>(c) > 0x20 && c != 0x7f,
                          "a path has no blank or control character");
    } else {
        fuzz::require(whole.method.isEmpty() && whole.path.isEmpty(),
                      "only a request has a method and path");
    }
    // However the bytes were cut into packets: a part already decided
    // decides the whole the same way.
    for (qsizetype cut = 0; cut < bytes.size(); cut += 1 + cut / 8) {
        const agent::MetricsRequest part = agent::read_metrics_request(bytes.first(cut));
        if (part.state == State::Incomplete) continue;
        fuzz::require(part.state == whole.state && part.method == whole.method &&
                          part.path == whole.path,
                      "a request once decided stays decided");
    }
    return 0;
}
