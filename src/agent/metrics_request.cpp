/*
 * Decides from the bytes received so far whether they hold a whole HTTP request. The end of the
 * headers is sought first; only then is the request line split at its blanks and each part
 * checked. Nothing is kept between calls, so the caller passes the whole text again as it grows.
 */
#include "agent/metrics_request.h"

namespace dpm::agent {

namespace {

// A method is an HTTP token: letters, digits and a few marks.
bool token(QByteArrayView text) {
    if (text.isEmpty()) return false;
    for (const char c : text) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && !QByteArrayView("!#$%&'*+-.^_`|~").contains(c)) return false;
    }
    return true;
}

// An origin-form target: "/" and visible characters, no blank or control.
bool target(QByteArrayView text) {
    if (!text.startsWith('/')) return false;
    // The cast keeps UTF-8 bytes from counting as control characters where char is signed.
    for (const char c : text)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
    return true;
}

bool version(QByteArrayView text) {
    // The size is tested first, which makes the fixed positions valid to read.
    return text.size() == 8 && text.startsWith("HTTP/") && text[5] >= '0' && text[5] <= '9' &&
           text[6] == '.' && text[7] >= '0' && text[7] <= '9';
}

// Where the headers end: after the first empty line, or -1.
qsizetype headers_end(QByteArrayView bytes) {
    // For "GET / HTTP/1.1\r\n\r\n" the first newline is at 15 and is followed by CRLF, so the
    // result is 18, the full length.
    for (qsizetype i = bytes.indexOf('\n'); i >= 0; i = bytes.indexOf('\n', i + 1)) {
        if (i + 1 < bytes.size() && bytes[i + 1] == '\n') return i + 2;
        if (i + 2 < bytes.size() && bytes[i + 1] == '\r' && bytes[i + 2] == '\n') return i + 3;
    }
    return -1;
}

} // namespace

MetricsRequest read_metrics_request(QByteArrayView bytes) {
    MetricsRequest r;
    const qsizetype end = headers_end(bytes.first(std::min(bytes.size(), kMaxRequestBytes)));
    if (end < 0) {
        // 8191 bytes without an end are still incomplete; with 8192 the request is refused.
        if (bytes.size() >= kMaxRequestBytes) r.state = MetricsRequest::State::TooLarge;
        return r;
    }
    QByteArrayView line = bytes.first(bytes.indexOf('\n'));
    if (line.endsWith('\r')) line.chop(1);
    // "METHOD TARGET HTTP/1.1", one space apart.
    const qsizetype first = line.indexOf(' ');
    const qsizetype second = first < 0 ? -1 : line.indexOf(' ', first + 1);
    // Bad stands until every check has passed, so the early returns below need not set it.
    r.state = MetricsRequest::State::Bad;
    if (second < 0) return r;
    const QByteArrayView method = line.first(first);
    const QByteArrayView path = line.sliced(first + 1, second - first - 1);
    // A further blank ends up in the version part, which then fails: "GET /a b HTTP/1.1" leaves "b
    // HTTP/1.1".
    if (!token(method) || !target(path) || !version(line.sliced(second + 1))) return r;
    r.state = MetricsRequest::State::Complete;
    r.method = method.toByteArray();
    const qsizetype query = path.indexOf('?');
    // "/metrics?x=1" gives "/metrics".
    r.path = (query < 0 ? path : path.first(query)).toByteArray();
    return r;
}

} // namespace dpm::agent
