#include "records/record_download.h"

#include "app/link_wording.h"
#include "platform/number_format.h"

#include <cmath>

namespace dpm::records {

link::EngineOptions RecordDownload::engine_options() {
    link::EngineOptions o;
    o.timeout_ms = 3000; // an 866-register reply takes 1.8 s at 9600 baud
    o.rx_buffer = 3096;
    return o;
}

RecordDownload::RecordDownload(app::AppContext& app, std::shared_ptr<RecordTable> table, int first,
                               link::EngineOptions options)
    : Job(app.jobs, app.prompt), engine_(app.line, options, this), table_(std::move(table)),
      first_(first) {}

// Only lowers the flag, which run tests before each page and each block; a block already requested
// is still received and decoded.
void RecordDownload::stop() {
    run_flag_ = false;
    progress_visible_ = false;
    emit state_changed();
}

void RecordDownload::stop_waiting() {
    stop();
    // Ends the wait for a pending reply as well. For a block, run then sees LinkError::Aborted and
    // gives up without offering a retry.
    engine_.abort();
}

QString RecordDownload::estimate_question(double t) {
    // The negated test also catches NaN, which like 60 seconds or less gives no question.
    if (!(t > 60)) return {};
    const std::int32_t r = platform::round_even(t);
    QString text = tr("通讯将耗时：约");
    // 5400 seconds read as 1 hour and 30 minutes; below an hour the hour part is left out.
    if (t >= 3600) text += platform::format_number(r / 3600, QStringLiteral("##")) + tr("小时");
    text +=
        platform::format_number((r % 3600) / 60.0, QStringLiteral("##0.##")) + tr("分钟,确定吗？");
    return text;
}

QCoro::Task<Result<void, RecordDownload::InfoFault>> RecordDownload::read_info(int expected) {
    const auto info = co_await engine_.TX(0, link::ResultKind::Int32, 6);
    InfoFault fault;
    int position = 0;
    if (!info) {
        fault.message = tr("召测页面信息失败！") + QStringLiteral("\n\r");
        fault.lost = info.error();
    } else {
        position = static_cast<int>((*info)[0]);
        count_ = static_cast<int>((*info)[1]);
        size_ = static_cast<int>((*info)[2]);
    }
    if (position != expected)
        fault.message += tr("页面位置为第") + QString::number(position) + tr("页，请重新定位！");
    if (!fault.message.isEmpty()) co_return failed(std::move(fault));
    co_return {};
}

QCoro::Task<bool> RecordDownload::run() {
    if (engine_.line_busy()) co_return false;
    clock_.start();
    passed_over_.clear();
    count_mismatch_.clear();
    run_flag_ = true;
    progress_visible_ = true;
    progress_ = 0;
    emit state_changed();

    // Without a port number no block can be read: say so rather than decode nothing.
    if (const auto port = engine_.port_chosen(); !port) {
        co_await prompt().message(
            tr("通讯端口无效（%1），无法召测数据记录！").arg(port.error().where));
        co_return co_await give_up();
    }
    if (const auto locked = co_await engine_.lock_set(1); !locked) {
        co_await prompt().message(tr("锁定1页数据失败！") + app::reason_line(locked.error()));
        co_return co_await give_up();
    }
    if (const auto info = co_await read_info(1); !info) {
        co_await prompt().message(info.error().message);
        co_return co_await give_up();
    }
    const int count = count_;
    const int size = size_;
    // A count below 0 or beyond what any record memory holds is no count:
    // the download would walk empty pages whose slots pass their checksum.
    if (count < 0 || count > max_records(size)) {
        co_await prompt().message(tr("仪表记录数无效：") + QString::number(count) +
                                  tr("条（记录长度") + QString::number(size) +
                                  tr("字节），无法召测！"));
        co_return co_await give_up();
    }
    if (info_check_) {
        if (const QString refused = info_check_(count, size); !refused.isEmpty()) {
            co_await prompt().message(refused);
            co_return co_await give_up();
        }
    }
    if (const auto seconds = engine_.wire_seconds(static_cast<double>(count) * size)) {
        if (!co_await go_on_for(*seconds)) co_return co_await give_up();
    }
    // Over TCP the time comes from the first block's own pace (below).
    bool estimate_pending = engine_.over_tcp();
    maximum_ = std::max(count, 0);
    progress_ = std::min(first_, maximum_);
    emit state_changed();

    const Layout layout = layout_for(size);
    const int records_per_page = layout.blocks_per_page * layout.records_per_block;
    const int last = last_page_index(count, size);
    int n = first_;
    const int first_page = first_ / records_per_page;
    int first_block = (first_ % records_per_page) / layout.records_per_block;
    int skip_slots = first_ % layout.records_per_block;
    decoded_ = n;
    for (int g = first_page; g <= last; ++g) {
        // Every page is selected and its information read before its blocks,
        // page 1 again too.
        const int page = g + 1;
        if (!run_flag_) co_return co_await give_up();
        if (const auto locked = co_await engine_.lock_set(page); !locked) {
            co_await prompt().message(tr("锁定数据失败，请重试！") +
                                      app::reason_line(locked.error()));
            co_return co_await give_up();
        }
        if (const auto info = co_await read_info(page); !info) {
            co_await prompt().message(info.error().message);
            co_return co_await give_up();
        }
        if (count_ != count && count_mismatch_.isEmpty())
            // The meter changed its mind between pages: the download goes on
            // by page 1's count and says so at its end.
            count_mismatch_ =
                tr("第%1页的记录数为%2条，与第1页的%3条不一致！").arg(page).arg(count_).arg(count);
        for (int k = first_block; k < layout.blocks_per_page; ++k) {
            if (!run_flag_) co_return co_await give_up();
            const qint64 block_started = clock_.elapsed();
            const auto reply = co_await read_block(page, layout, k, count, size);
            if (!reply) co_return co_await give_up();
            for (int j = skip_slots; j < layout.records_per_block; ++j) {
                if (n >= count) co_return co_await finish(n);
                auto record = decode_slot(
                    *reply, 3 + static_cast<std::size_t>(layout.record_bytes) * j, layout);
                ++n;
                decoded_ = n;
                if (!record) {
                    passed_over_ = QString::fromStdString(record.error());
                    continue;
                }
                if (!table_->put(n, std::move(*record))) {
                    co_await prompt().message(
                        tr("记录表最多容纳%1条记录，已保留前%1条！").arg(table_->capacity()));
                    co_await finish(n - 1);
                    co_return false; // not all the meter holds was downloaded
                }
                progress_ = n;
                emit record_decoded(n);
            }
            skip_slots = 0;
            table_->set_current_row(4 * n);
            emit block_read(n, static_cast<qint64>(reply->size()));
            emit state_changed();
            if (estimate_pending) {
                estimate_pending = false;
                const int blocks =
                    (count - first_ + layout.records_per_block - 1) / layout.records_per_block;
                const double per_block =
                    static_cast<double>(clock_.elapsed() - block_started) / 1000;
                if (!co_await go_on_for(per_block * blocks)) co_return co_await give_up();
            }
        }
        first_block = 0;
    }
    co_return co_await finish(n);
}

QCoro::Task<std::optional<link::Bytes>> RecordDownload::read_block(int page, const Layout& layout,
                                                                   int k, int count, int size) {
    const long start = layout.first_register(k);
    auto reply = co_await engine_.read(start, layout.block_registers);
    int quiet = 0; // connections made again without asking, for this block
    while (!reply) {
        if (reply.error().error == link::LinkError::Aborted || aborted()) co_return std::nullopt;
        // A gateway that dropped the connection: connect again, as polls do,
        // before asking anybody.
        bool connected = false;
        if (reply.error().error == link::LinkError::NotConnected && quiet < 3) {
            ++quiet;
            connected = co_await reconnect();
        }
        if (!connected) {
            const bool retry =
                co_await prompt().retry_cancel(tr("召测数据记录，失败！"), tr("提示"));
            if (!retry) co_return std::nullopt;
            quiet = 0;
        }
        // Whatever broke the exchange, the meter may have restarted meanwhile
        // (its page register back at 0, where the block's registers hold no
        // records but zeros that pass their checksum) or hold other records
        // now: the block is read again only from its page, holding the
        // records the download began with.
        const Recheck checked = co_await recheck(page, count, size);
        if (checked.lost) {
            reply = failed(*checked.lost);
            continue;
        }
        if (!checked.changed.isEmpty()) {
            co_await prompt().message(checked.changed);
            co_return std::nullopt;
        }
        reply = co_await engine_.read(start, layout.block_registers);
    }
    co_return std::move(*reply);
}

QCoro::Task<RecordDownload::Recheck> RecordDownload::recheck(int page, int count, int size) {
    if (const auto locked = co_await engine_.lock_set(page); !locked)
        co_return Recheck{locked.error(), {}};
    const auto info = co_await read_info(page);
    if (!info) co_return Recheck{info.error().lost, info.error().message};
    if (count_ != count || size_ != size) {
        const QString changed =
            tr("仪表记录已改变：现为%1条（记录长度%2字节），召测开始时为%3条（%4字节）！")
                .arg(count_)
                .arg(size_)
                .arg(count)
                .arg(size);
        co_return Recheck{{}, changed};
    }
    co_return Recheck{};
}

QCoro::Task<bool> RecordDownload::reconnect() {
    // A new attempt every half second for three seconds: a gateway (or the
    // meter behind it) that is back within them is found without a question.
    for (int step = 0; step < 6; ++step) {
        if (aborted()) co_return false;
        const bool up = co_await engine_.reconnected(500);
        if (up) co_return true;
    }
    co_return false;
}

QCoro::Task<bool> RecordDownload::go_on_for(double seconds) {
    const QString question = estimate_question(seconds);
    // No question means a minute or less, or no usable estimate, so the download goes on unasked.
    if (question.isEmpty()) co_return true;
    co_return co_await prompt().ok_cancel(question);
}

QCoro::Task<bool> RecordDownload::finish(int decoded) {
    // Four table rows per record. The size is set before refill is emitted, so that its receivers
    // find the final row count.
    if (decoded > 0) table_->set_row_count(4 * decoded);
    emit refill();
    // The state is cleared before the first co_await, so listeners see the download as ended while
    // the message is still open.
    progress_visible_ = false;
    run_flag_ = false;
    emit state_changed();
    const float elapsed = static_cast<float>(clock_.elapsed()) / 1000.0f;
    // The records walked, not what a later page's information claims.
    co_await prompt().message(tr("召测数据：") + QString::number(decoded) + tr("条,耗时:") +
                              QString::number(elapsed, 'g', 7) + tr("秒"));
    // The records stay in the table, but the caller gets false because the pages disagreed on the
    // count.
    if (!count_mismatch_.isEmpty()) {
        co_await prompt().message(count_mismatch_);
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> RecordDownload::give_up() {
    // What was read stays, and the table and the chart show just that (the
    // table was emptied when the download started).
    if (decoded_ > first_ && !aborted()) {
        table_->set_row_count(4 * decoded_);
        emit refill();
    }
    progress_visible_ = false;
    run_flag_ = false;
    emit state_changed();
    if (!passed_over_.isEmpty()) co_await prompt().message(passed_over_);
    co_return false;
}

} // namespace dpm::records
