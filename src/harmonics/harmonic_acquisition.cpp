#include "harmonics/harmonic_acquisition.h"

#include "harmonics/harmonic_layout.h"
#include "platform/number_format.h"
#include "platform/prompt.h"
#include "platform/workbook.h"

#include <QCoreApplication>
#include <QPointer>

namespace dpm::harmonics {

using platform::format_number;

namespace {
void dispatch() {
    QCoreApplication::processEvents();
}
} // namespace

link::EngineOptions HarmonicAcquisition::engine_options() {
    link::EngineOptions o;
    o.timeout_ms = 1000;
    o.rx_buffer = 1024; // holds the longest reply, 205 bytes
    o.write_waits_after_setup_failure = true;
    return o;
}

HarmonicAcquisition::HarmonicAcquisition(link::SharedLink& link, platform::Workbook& book,
                                         platform::Prompt& prompt, QObject* parent)
    : QObject(parent), engine_(link, engine_options()), book_(book), prompt_(prompt) {}

void HarmonicAcquisition::step(int amount) {
    progress_ = std::min(progress_ + amount, 100);
    emit progress_changed(progress_);
}

void HarmonicAcquisition::set_running(bool on) {
    running_ = on;
    emit state_changed();
}

bool HarmonicAcquisition::acquire() {
    // One acquisition at a time, and never beside another window's transaction.
    if (running_ || engine_.state().in_flight) return false;
    const QPointer<HarmonicAcquisition> self(this);
    progress_ = 0;
    emit progress_changed(0);
    op_label_ = QStringLiteral("召测谐波、波形数据:");
    set_running(true);
    dispatch();
    if (!self) return false;

    bool ok = false;
    QString failure;
    if (!engine_.lock_set(kLock)) {
        if (!self) return false;
        failure = QStringLiteral("锁定0页数据失败！");
    } else {
        const link::ReadResult page = engine_.TX(0, link::ResultKind::Int16, 2);
        if (!self) return false;
        if (!page) {
            failure = QStringLiteral("召测页面信息失败！");
        } else if (const int p = static_cast<int>(page.values[1]) & 0xFF; p != 0) {
            failure = QStringLiteral("页面位置为第") + QString::number(p) +
                      QStringLiteral("页，请重新定位！");
        } else {
            ok = true;
            for (int phase = 1; phase <= kPhases && ok; ++phase) {
                ok = call_xb(harmonic_block(phase), phase);
                if (!self) return false;
            }
        }
    }
    if (ok) {
        dispatch();
        if (!self) return false;
        emit refill();
        progress_ = 100;
        emit progress_changed(100);
        dispatch();
        if (!self) return false;
        engine_.lock_set(kRelease);
        if (!self) return false;
        prompt_.message(op_label_ + QStringLiteral("成功!"));
    } else {
        if (!failure.isEmpty()) prompt_.message(failure);
        // The page is released on every path, also when the lock itself failed.
        engine_.lock_set(kRelease);
        if (!self) return false;
    }
    set_running(false);
    return ok;
}

bool HarmonicAcquisition::call_xb(long base, int phase) {
    const QPointer<HarmonicAcquisition> self(this);
    const int sheet = phase;
    const link::ReadResult standard = engine_.TX(base, link::ResultKind::Int32, 2);
    if (!self) return false;
    const bool iec = !standard || standard.values[0] == 0; // a failed read counts as 0
    book_.set_text(sheet, kStandardCell.row, kStandardCell.col,
                   iec ? QStringLiteral("IEC") : QStringLiteral("CSA"));

    const link::ReadResult head = engine_.TX(base + 2, link::ResultKind::Single, 16);
    if (!self) return false;
    if (!head) return false;
    const auto& f = head.values;
    const QString two = QStringLiteral("######0.00");
    const QString three = QStringLiteral("######0.000");
    auto put = [&](Cell c, const QString& text) { book_.set_text(sheet, c.row, c.col, text); };
    put(kVoltageHeader[0], format_number(f[0], two) + QLatin1Char('%'));
    put(kVoltageHeader[1], format_number(f[1], two));
    put(kVoltageHeader[2], format_number(f[2], two));
    put(kCurrentHeader[0], format_number(f[4], two) + QLatin1Char('%'));
    put(kCurrentHeader[1], format_number(f[5], three));
    put(kCurrentHeader[2], format_number(f[6], three));
    step(5);
    dispatch();
    if (!self) return false;

    const link::ReadResult voltage = engine_.TX(base + 18, link::ResultKind::Single, 100);
    if (!self) return false;
    step(3);
    dispatch();
    if (!self) return false;
    const link::ReadResult current = engine_.TX(base + 118, link::ResultKind::Single, 100);
    if (!self) return false;
    step(4);
    dispatch();
    if (!self) return false;
    if (!voltage || !current) return false;
    for (int n = 1; n <= kOrders; ++n) {
        const auto i = static_cast<std::size_t>(n - 1);
        put(harmonic_cell(false, n), harmonic_text(n, voltage.values[i]));
        put(harmonic_cell(true, n), harmonic_text(n, current.values[i]));
    }

    op_label_ = QStringLiteral("召测波形曲线:");
    const long w = waveform_block(phase);
    const link::ReadResult coefficients = engine_.TX(w, link::ResultKind::Single, 4);
    if (!self) return false;
    if (!coefficients) prompt_.message(QStringLiteral("召测波形系数失败，将以AD值显示！"));
    const link::ReadResult zeros = engine_.TX(w + 4, link::ResultKind::Int16, 2);
    if (!self) return false;
    if (!zeros) prompt_.message(QStringLiteral("召测波形零点失败，将以AD值显示！"));
    const bool scaled = coefficients.ok() && zeros.ok();

    long address = w + 6;
    for (int channel = 0; channel < 2; ++channel) {
        const bool is_current = channel == 1;
        for (int block = 0; block < 2; ++block) {
            step(1);
            dispatch();
            if (!self) return false;
            link::ReadResult samples;
            for (;;) {
                samples = engine_.TX(address, link::ResultKind::Int16, 64);
                if (!self) return false;
                if (samples) break;
                const bool retry = prompt_.retry_cancel(QStringLiteral("召测波形曲线，失败！"),
                                                        QStringLiteral("提示"));
                if (!self) return false;
                if (!retry) return false;
            }
            const int zero =
                scaled ? static_cast<int>(zeros.values[static_cast<std::size_t>(channel)]) : 0;
            const float coefficient =
                scaled ? static_cast<float>(coefficients.values[static_cast<std::size_t>(channel)])
                       : 0.0f;
            for (int j = 0; j < 64; ++j) {
                const int k = 64 * block + j;
                const double v =
                    waveform_value(static_cast<int>(samples.values[static_cast<std::size_t>(j)]),
                                   scaled, zero, coefficient);
                put(sample_cell(is_current, k + 1), sample_text(is_current, k + 1, v));
            }
            address += 64;
        }
    }
    return true;
}

} // namespace dpm::harmonics
