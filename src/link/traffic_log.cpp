/*
 * Keeps the exchanged frames and turns them into counts and monitor text. record stamps an entry,
 * adds it to the running totals, stores it in the bounded ring and then signals it; last_minute
 * runs the same counting over the newest part of the ring. traffic_line builds a line on demand
 * around frame_meaning, which reads the bytes by kind, function code and length.
 */
#include "link/traffic_log.h"

#include <QCoreApplication>
#include <QStringList>

namespace dpm::link {

// Replies, bad CRCs and short replies leave the switch by break and reach the timing below; the
// other kinds return, so a timeout never enters the mean or the worst time. A retry counts as a
// request too, and an exception reply is timed but not counted as good.
void LinkStatistics::count(const TrafficEntry& e) {
    switch (e.kind) {
    case FrameKind::Request:
        ++requests;
        if (e.attempt > 1) ++retries;
        return;
    case FrameKind::Reply:
        e.is_exception() ? ++exceptions : ++good;
        break;
    case FrameKind::BadCrc:
        ++crc_faults;
        break;
    case FrameKind::Short:
        ++short_replies;
        break;
    case FrameKind::Timeout:
        ++timeouts;
        return;
    case FrameKind::LinkDown:
        ++link_failures;
        return;
    case FrameKind::Echo:
        ++echoes;
        return;
    case FrameKind::Stray:
        ++strays;
        return;
    }
    if (e.reply_ms >= 0) {
        reply_ms_total += e.reply_ms;
        ++replies_timed;
        worst_reply_ms = std::max(worst_reply_ms, e.reply_ms);
    }
}

// At least one entry is kept: with a capacity of 0 the first record would call pop_front on an
// empty deque.
TrafficLog::TrafficLog(std::size_t capacity, QObject* parent)
    : QObject(parent), capacity_(std::max<std::size_t>(capacity, 1)) {
    clock_.start();
}

void TrafficLog::record(TrafficEntry entry) {
    // Replaces whatever at_ms the caller set, so that times never fall along the ring, which
    // last_minute relies on.
    entry.at_ms = clock_.elapsed();
    // The time of day from the monotonic clock: asking the system for local
    // time on every frame costs more than the rest of the record. Set again
    // each minute, so a change of the clock shows within a minute.
    if (!day_synced_ || entry.at_ms - synced_at_ms_ >= 60000) {
        day_synced_ = true;
        synced_at_ms_ = entry.at_ms;
        day_ms_at_start_ = QTime::currentTime().msecsSinceStartOfDay() - entry.at_ms;
    }
    // Brings the sum back into one day, as QTime needs 0 to 86399999. Synced at 23:59:50 with the
    // clock at 0, a frame at 15000 ms gives 86405000, which wraps to 5000, or 00:00:05.
    constexpr qint64 kDayMs = 86400000;
    entry.time = QTime::fromMSecsSinceStartOfDay(
        static_cast<int>(((day_ms_at_start_ + entry.at_ms) % kDayMs + kDayMs) % kDayMs));
    total_.count(entry);
    if (ring_.size() == capacity_) ring_.pop_front();
    ring_.push_back(std::move(entry));
    emit recorded(ring_.back());
}

void TrafficLog::clear() {
    ring_.clear();
}

LinkStatistics TrafficLog::last_minute() const {
    LinkStatistics s;
    const qint64 from = clock_.elapsed() - 60000;
    // Walks back from the newest entry and stops at the first one older than a minute, so the rest
    // of the ring is not visited.
    for (auto it = ring_.rbegin(); it != ring_.rend() && it->at_ms >= from; ++it)
        s.count(*it);
    return s;
}

QString TrafficLog::summary() const {
    return tr("发送 %1 · 失败 %2 · %3 ms")
        .arg(total_.requests)
        .arg(total_.failures())
        .arg(qRound64(total_.mean_reply_ms()));
}

QString exception_name(int code) {
    static const char* const kNames[] = {QT_TRANSLATE_NOOP("dpm::link", "非法功能"),
                                         QT_TRANSLATE_NOOP("dpm::link", "非法数据地址"),
                                         QT_TRANSLATE_NOOP("dpm::link", "非法数据值"),
                                         QT_TRANSLATE_NOOP("dpm::link", "从站设备故障"),
                                         QT_TRANSLATE_NOOP("dpm::link", "确认"),
                                         QT_TRANSLATE_NOOP("dpm::link", "从站设备忙")};
    // Codes 1 to 6 map to indexes 0 to 5; others, 0 included, get the general text.
    return code >= 1 && code <= 6 ? QCoreApplication::translate("dpm::link", kNames[code - 1])
                                  : QCoreApplication::translate("dpm::link", "未知异常");
}

namespace {

QString hex(const Bytes& b) {
    QString s;
    s.reserve(static_cast<qsizetype>(b.size()) * 3);
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (i) s += QLatin1Char(' ');
        s += QStringLiteral("%1").arg(b[i], 2, 16, QLatin1Char('0')).toUpper();
    }
    return s;
}

// High byte first: 01 2C gives 300. The caller must have checked that at + 1 lies inside the
// bytes.
unsigned word(const Bytes& b, std::size_t at) {
    return (unsigned{b[at]} << 8) | b[at + 1];
}

} // namespace

QString frame_meaning(const TrafficEntry& e) {
    const Bytes& b = e.bytes;
    switch (e.kind) {
    case FrameKind::Timeout:
        return QCoreApplication::translate("dpm::link", "超时：无回复");
    case FrameKind::LinkDown:
        return e.reason.isEmpty()
                   ? QCoreApplication::translate("dpm::link", "链路故障")
                   : QCoreApplication::translate("dpm::link", "链路故障：") + e.reason;
    case FrameKind::Short:
        return QCoreApplication::translate("dpm::link", "回复不全：%1/%2 字节")
            .arg(b.size())
            .arg(e.expected);
    case FrameKind::BadCrc:
        return QCoreApplication::translate("dpm::link", "CRC 错误");
    case FrameKind::Echo:
        return QCoreApplication::translate("dpm::link", "回显：本机请求（已跳过）");
    case FrameKind::Stray:
        return QCoreApplication::translate("dpm::link", "无关帧：非本次请求的回复（已丢弃）");
    case FrameKind::Request:
    case FrameKind::Reply:
        break;
    }
    if (b.size() < 2) return QCoreApplication::translate("dpm::link", "帧过短");
    // The top bit of the function byte marks an exception and is masked off here: 83 hex shows as
    // function 3.
    const QString head =
        QCoreApplication::translate("dpm::link", "地址 %1 · 功能 %2").arg(b[0]).arg(b[1] & 0x7F);
    if (e.kind == FrameKind::Request) {
        if ((b[1] == kFnReadHolding || b[1] == kFnWriteMultiple) && b.size() >= 6)
            return head + QCoreApplication::translate("dpm::link", " · %1 %2 · 数量 %3")
                              .arg(b[1] == kFnReadHolding
                                       ? QCoreApplication::translate("dpm::link", "读")
                                       : QCoreApplication::translate("dpm::link", "写"))
                              .arg(word(b, 2))
                              .arg(word(b, 4));
        return head;
    }
    if (b[1] & 0x80)
        return b.size() >= 3 ? head + QCoreApplication::translate("dpm::link", " · 异常 %1 %2")
                                          .arg(b[2])
                                          .arg(exception_name(b[2]))
                             : head + QCoreApplication::translate("dpm::link", " · 异常");
    if (b[1] == kFnWriteMultiple && b.size() >= 6)
        return head + QCoreApplication::translate("dpm::link", " · 已写 %1 数量 %2")
                          .arg(word(b, 2))
                          .arg(word(b, 4));
    // Five bytes hold address, function, byte count and CRC; the check also keeps the unsigned
    // b.size() - 5 below from wrapping.
    if (b[1] != kFnReadHolding || b.size() < 5) return head;
    // The announced byte count is capped by the data really there: with b[2] = 8 in a 9-byte
    // frame, min(8, 4) / 2 gives 2 registers, so word stays inside the frame.
    const std::size_t count = std::min<std::size_t>(b[2], b.size() - 5) / 2;
    QString text = head + QCoreApplication::translate("dpm::link", " · %1 个寄存器").arg(count);
    if (count > 0 && count <= 4) { // a short read: its values as they may be meant
        QStringList values;
        for (std::size_t k = 0; k < count; ++k)
            values << QString::number(word(b, 3 + 2 * k));
        text += QStringLiteral(" = ") + values.join(QLatin1Char(','));
        // Two registers may hold one 32-bit value, so both the integer and the float reading are
        // shown.
        if (count == 2) {
            const auto l = get_long(b, 0, kReplyHeader);
            const auto f = get_single(b, 0, kReplyHeader);
            if (l && f)
                text +=
                    QCoreApplication::translate("dpm::link", " (整数 %1, 浮点 %2)").arg(*l).arg(*f);
        }
    }
    return text;
}

QString traffic_line(const TrafficEntry& e) {
    QString line = e.time.toString(QStringLiteral("HH:mm:ss.zzz "));
    line += e.kind == FrameKind::Request ? QStringLiteral("→ ") : QStringLiteral("← ");
    if (e.attempt > 1 && e.kind == FrameKind::Request)
        line += QCoreApplication::translate("dpm::link", "[重试 %1] ").arg(e.attempt - 1);
    // What it means and how long it took first, the bytes (up to 260 of them) last.
    line += frame_meaning(e);
    if (e.reply_ms >= 0 && e.kind != FrameKind::Request) {
        line += QStringLiteral(" · %1 ms").arg(e.reply_ms);
        // The lengths are the request's and the expected reply's, not what came. 8 + 9 bytes at
        // 9600 baud make 17 * 10000 / 9600 = 17.7 ms, so a reply after 35 ms shows as 2×. Over TCP
        // baud is 0 and the ratio is left out.
        if (e.baud > 0) {
            // Ten bits a byte (start, eight data, stop) each way.
            const double wire_ms =
                static_cast<double>(e.request_length + e.expected) * 10000.0 / e.baud;
            if (wire_ms > 0)
                line +=
                    QCoreApplication::translate("dpm::link", " (%1× 线路时间)")
                        .arg(QString::number(static_cast<double>(e.reply_ms) / wire_ms, 'g', 2));
        }
    }
    if (!e.bytes.empty()) line += QStringLiteral("  | ") + hex(e.bytes);
    return line;
}

} // namespace dpm::link
