#pragma once
// The HTTP request a scraper sends to the metrics endpoint, read from the
// bytes that came so far: not complete yet, a request (its method and path),
// too large, or no HTTP request at all. A plain function of the bytes, so
// the endpoint decides the same whatever way they were cut into packets.

#include <QByteArray>
#include <QByteArrayView>

namespace dpm::agent {

// The request line and the headers together; beyond, a request is refused.
constexpr qsizetype kMaxRequestBytes = 8192;

struct MetricsRequest {
    enum class State { Incomplete, Complete, TooLarge, Bad };
    State state = State::Incomplete;
    QByteArray method; // Complete: "GET", "HEAD", any other token
    QByteArray path;   // Complete: the target without its query ("/metrics")
};

// Complete once the headers end (an empty line, CRLF or LF); what follows
// them is not looked at. TooLarge when kMaxRequestBytes pass without an end.
MetricsRequest read_metrics_request(QByteArrayView bytes);

} // namespace dpm::agent
