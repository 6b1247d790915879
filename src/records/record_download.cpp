#include "records/record_download.h"

#include "platform/number_format.h"
#include "platform/prompt.h"

#include <QCoreApplication>
#include <QPointer>

#include <cmath>

namespace dpm::records {

link::EngineOptions RecordDownload::engine_options() {
    link::EngineOptions o;
    o.timeout_ms = 3000; // an 866-register reply takes 1.8 s at 9600 baud
    o.rx_buffer = 3096;
    o.stop_timer_before_attempt = true;
    o.tcp_reply_stops_timer = false;
    return o;
}

RecordDownload::RecordDownload(link::SharedLink& link, RecordTable& table, platform::Prompt& prompt,
                               QObject* parent)
    : QObject(parent), engine_(link, engine_options()), table_(table), prompt_(prompt) {}

QString RecordDownload::caption() const {
    return running_ && run_flag_ ? QStringLiteral("停止") : QStringLiteral("召测数据");
}

void RecordDownload::set_running(bool on) {
    running_ = on;
    emit state_changed();
}

void RecordDownload::command_clicked() {
    if (running_) {
        stop();
        return;
    }
    call_jl(0);
}

void RecordDownload::stop() {
    run_flag_ = false;
    progress_visible_ = false;
    emit state_changed();
}

QString RecordDownload::estimate_question(double t) {
    if (!(t > 60)) return {};
    const std::int32_t r = platform::round_even(t);
    QString text = QStringLiteral("通讯将耗时：约");
    if (t >= 3600)
        text += platform::format_number(r / 3600, QStringLiteral("##")) + QStringLiteral("小时");
    text += platform::format_number((r % 3600) / 60.0, QStringLiteral("##0.##")) +
            QStringLiteral("分钟,确定吗？");
    return text;
}

bool RecordDownload::read_info(int expected, QString* message) {
    const link::ReadResult info = engine_.TX(0, link::ResultKind::Int32, 6);
    int position = 0;
    if (!info) {
        *message = QStringLiteral("召测页面信息失败！\n\r");
    } else {
        position = static_cast<int>(info.values[0]);
        count_ = static_cast<int>(info.values[1]);
        size_ = static_cast<int>(info.values[2]);
    }
    if (position != expected)
        *message += QStringLiteral("页面位置为第") + QString::number(position) +
                    QStringLiteral("页，请重新定位！");
    return message->isEmpty();
}

bool RecordDownload::call_jl(int first) {
    if (running_ || engine_.state().in_flight) return false;
    const QPointer<RecordDownload> self(this);
    clock_.start();
    passed_over_.clear();
    run_flag_ = true;
    progress_visible_ = true;
    progress_ = 0;
    set_running(true);

    // Without a port number no block can be read: say so rather than decode nothing.
    if (engine_.state().para[1] <= 0 && !engine_.state().use_tcp) {
        prompt_.message(QStringLiteral("通讯端口无效（COM%1），无法召测数据记录！")
                            .arg(engine_.state().para[1]));
        return abort();
    }
    const bool locked = engine_.lock_set(1);
    if (!self) return false;
    if (!locked) {
        prompt_.message(QStringLiteral("锁定1页数据失败！"));
        return abort();
    }
    QString message;
    const bool info_ok = read_info(1, &message);
    if (!self) return false;
    if (!info_ok) {
        prompt_.message(message);
        return abort();
    }
    const int count = count_;
    const int size = size_;
    if (engine_.state().para[1] > 0 && engine_.state().para[2] > 0) {
        const double seconds = static_cast<double>(count) * size * 10 / engine_.state().para[2];
        const QString question = estimate_question(seconds);
        if (!question.isEmpty()) {
            const bool go = prompt_.ok_cancel(question);
            if (!self) return false;
            if (!go) return abort();
        }
    }
    maximum_ = std::max(count, 0);
    progress_ = std::min(first, maximum_);
    emit state_changed();

    const Layout layout = layout_for(size);
    const int records_per_page = layout.blocks_per_page * layout.records_per_block;
    const int last = last_page_index(count, size);
    int n = first;
    const int first_page = first / records_per_page;
    int first_block = (first % records_per_page) / layout.records_per_block;
    int skip_slots = first % layout.records_per_block;
    for (int g = first_page; g <= last; ++g) {
        const int page = g + 1;
        if (g > 0 || first_page > 0) {
            const bool ok = engine_.lock_set(page);
            if (!self) return false;
            if (!ok) {
                prompt_.message(QStringLiteral("锁定数据失败，请重试！"));
                return abort();
            }
            QString m;
            const bool page_ok = read_info(page, &m);
            if (!self) return false;
            if (!page_ok) {
                prompt_.message(m);
                return abort();
            }
        }
        for (int k = first_block; k < layout.blocks_per_page; ++k) {
            if (!run_flag_) return abort();
            while (!engine_.TX2(layout.first_register(k), layout.block_registers)) {
                if (!self) return false;
                if (engine_.last_error() == link::LinkError::Aborted) return abort();
                const bool retry = prompt_.retry_cancel(QStringLiteral("召测数据记录，失败！"),
                                                        QStringLiteral("提示"));
                if (!self) return false;
                if (!retry) return abort();
            }
            if (!self) return false;
            const link::Bytes& reply = engine_.state().rx_buf;
            for (int j = skip_slots; j < layout.records_per_block; ++j) {
                if (n >= count) return finish(n);
                std::string why;
                auto record = decode_slot(
                    reply, 3 + static_cast<std::size_t>(layout.record_bytes) * j, layout, &why);
                ++n;
                if (!record) {
                    passed_over_ = QString::fromStdString(why);
                    continue;
                }
                if (!table_.put(n, std::move(*record))) {
                    prompt_.message(QStringLiteral("记录表最多容纳%1条记录，已保留前%1条！")
                                        .arg(table_.capacity()));
                    return finish(n - 1);
                }
                progress_ = n;
                emit record_decoded(n);
            }
            skip_slots = 0;
            table_.set_current_row(4 * n);
            emit block_read(n, static_cast<qint64>(reply.size()));
            emit state_changed();
        }
        first_block = 0;
    }
    return finish(n);
}

bool RecordDownload::finish(int decoded) {
    if (decoded > 0) table_.set_row_count(4 * decoded);
    emit refill();
    progress_visible_ = false;
    run_flag_ = false;
    set_running(false);
    const float elapsed = static_cast<float>(clock_.elapsed()) / 1000.0f;
    prompt_.message(QStringLiteral("召测数据：") + QString::number(count_) +
                    QStringLiteral("条,耗时:") + QString::number(elapsed, 'g', 7) +
                    QStringLiteral("秒"));
    return true;
}

bool RecordDownload::abort() {
    progress_visible_ = false;
    run_flag_ = false;
    set_running(false);
    if (!passed_over_.isEmpty()) prompt_.message(passed_over_);
    return false;
}

} // namespace dpm::records
