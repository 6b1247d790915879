/*
 * Reads the harmonics and waveforms of the phases into one workbook sheet per phase. run() locks
 * the page, makes sure the meter stands on page 0, calls call_xb() for each phase in turn and
 * releases the page whatever the outcome. A phase that fails ends the loop, and its sheet and the
 * later ones are emptied so that old and new values never mix. call_xb() tells run() only whether
 * it worked; op_label_, cancelled_ and the engine's abort state decide how a failure is worded, or
 * whether it is told at all.
 */
#include "harmonics/harmonic_acquisition.h"

#include "app/link_wording.h"
#include "harmonics/harmonic_layout.h"
#include "platform/number_format.h"
#include "platform/workbook.h"

namespace dpm::harmonics {

using platform::format_number;

link::EngineOptions HarmonicAcquisition::engine_options() {
    link::EngineOptions o;
    o.timeout_ms = 1000;
    o.rx_buffer = 1024; // holds the longest reply, 205 bytes
    o.write_waits_after_setup_failure = true;
    return o;
}

// Without a prompt of its own the job asks through the application's.
HarmonicAcquisition::HarmonicAcquisition(app::AppContext& app,
                                         std::shared_ptr<platform::Workbook> book,
                                         link::EngineOptions options, platform::Prompt* prompt)
    : Job(app.jobs, prompt ? *prompt : app.prompt), engine_(app.line, options, this),
      book_(std::move(book)) {}

// A full phase adds 5 + 3 + 4 and four times 1, so 16, and three phases 48; run() sets the 100
// itself at the end. The cap keeps the signal within range.
void HarmonicAcquisition::step(int amount) {
    progress_ = std::min(progress_ + amount, 100);
    emit progress_changed(progress_);
}

QCoro::Task<bool> HarmonicAcquisition::run() {
    // Never beside another exchange on the line.
    if (engine_.line_busy()) co_return false;
    progress_ = 0;
    emit progress_changed(0);
    op_label_ = tr("召测谐波、波形数据:");

    bool ok = false;
    QString failure;
    if (const auto locked = co_await engine_.lock_set(kLock); !locked) {
        failure = tr("锁定0页数据失败！") + app::reason_line(locked.error());
    } else if (const auto page = co_await engine_.TX(0, link::ResultKind::Int16, 2); !page) {
        // The page number is the low byte of the second value. On another page the phase blocks
        // are not read at all.
        failure = tr("召测页面信息失败！") + app::reason_line(page.error());
    } else if (const int p = static_cast<int>((*page)[1]) & 0xFF; p != 0) {
        failure = tr("页面位置为第") + QString::number(p) + tr("页，请重新定位！");
    } else {
        ok = true;
        // phase has already moved on when the loop sees the failure. If phase 2 fails it stands at
        // 3, so emptied_from_ becomes 2 and sheets 2 and 3 are emptied while sheet 1 keeps its new
        // values.
        int phase = 1;
        for (; phase <= kPhases && ok; ++phase)
            ok = co_await call_xb(harmonic_block(phase), phase);
        if (!ok) {
            // The failed phase is half written and those after it hold the
            // previous acquisition: none of it may pass for this one.
            emptied_from_ = phase - 1;
            for (int p = emptied_from_; p <= kPhases; ++p)
                empty_sheet(*book_, p);
            if (!aborted()) emit refill();
            if (!aborted() && !cancelled_)
                failure = (part_of_.isEmpty() ? op_label_ : part_of_) + tr("失败!");
        }
    }
    if (ok) {
        emit refill();
        progress_ = 100;
        emit progress_changed(100);
    } else if (!failure.isEmpty()) {
        co_await prompt().message(failure);
    }
    // The page is released on every path, also when the lock itself failed
    // and when the window closed under the acquisition.
    releasing_ = true;
    // After an abort the engine has to be resumed first, as the release is an exchange on the line
    // as well.
    engine_.resume();
    (void)co_await engine_.lock_set(kRelease);
    releasing_ = false;
    // Run as part of a larger read, the success is that read's to tell.
    const bool tell_success = ok && part_of_.isEmpty();
    // Told after the release, so the page is not held while the message waits for the operator.
    if (tell_success) co_await prompt().message(op_label_ + tr("成功!"));
    co_return ok;
}

// Fills the sheet of one phase as the values come in, so a false return can leave it partly
// written; run() empties it then. Missing header or harmonics end the phase, while missing scaling
// values only change how the curve is shown.
QCoro::Task<bool> HarmonicAcquisition::call_xb(long base, int phase) {
    platform::Workbook& book = *book_;
    const int sheet = phase;
    op_label_ = tr("召测谐波、波形数据:");
    const auto standard = co_await engine_.TX(base, link::ResultKind::Int32, 2);
    const bool iec = !standard || (*standard)[0] == 0; // a failed read counts as 0
    book.set_text(sheet, kStandardCell.row, kStandardCell.col,
                  iec ? QStringLiteral("IEC") : QStringLiteral("CSA"));

    const auto head = co_await engine_.TX(base + 2, link::ResultKind::Single, 16);
    if (!head) co_return false;
    const auto& f = *head;
    const QString two = QStringLiteral("######0.00");
    const QString three = QStringLiteral("######0.000");
    auto put = [&](Cell c, const QString& text) { book.set_text(sheet, c.row, c.col, text); };
    put(kVoltageHeader[0], format_number(f[0], two) + QLatin1Char('%'));
    put(kVoltageHeader[1], format_number(f[1], two));
    put(kVoltageHeader[2], format_number(f[2], two));
    // The current's three values start at f[4], not at f[3].
    put(kCurrentHeader[0], format_number(f[4], two) + QLatin1Char('%'));
    put(kCurrentHeader[1], format_number(f[5], three));
    put(kCurrentHeader[2], format_number(f[6], three));
    step(5);

    // The ranges join up: 2 + 16 = 18 and 18 + 100 = 118. A change to one length moves the offsets
    // behind it.
    const auto voltage = co_await engine_.TX(base + 18, link::ResultKind::Single, 100);
    step(3);
    const auto current = co_await engine_.TX(base + 118, link::ResultKind::Single, 100);
    step(4);
    if (!voltage || !current) co_return false;
    for (int n = 1; n <= kOrders; ++n) {
        const auto i = static_cast<std::size_t>(n - 1);
        put(harmonic_cell(false, n), harmonic_text(n, (*voltage)[i]));
        put(harmonic_cell(true, n), harmonic_text(n, (*current)[i]));
    }

    // From here on a failure that run() reports names the curve, unless the job is part of a
    // larger read.
    op_label_ = tr("召测波形曲线:");
    const long w = waveform_block(phase);
    const auto coefficients = co_await engine_.TX(w, link::ResultKind::Single, 4);
    if (!coefficients) co_await prompt().message(tr("召测波形系数失败，将以AD值显示！"));
    const auto zeros = co_await engine_.TX(w + 4, link::ResultKind::Int16, 2);
    if (!zeros) co_await prompt().message(tr("召测波形零点失败，将以AD值显示！"));
    // Zero and coefficient are of use only together, so if either is missing both channels show
    // raw values.
    const bool scaled = coefficients.ok() && zeros.ok();

    // The samples follow the 4 + 2 places read above. Voltage comes first, then current, each in
    // two runs of 64: w + 6, w + 70, w + 134 and w + 198.
    long address = w + 6;
    for (int channel = 0; channel < 2; ++channel) {
        const bool is_current = channel == 1;
        for (int block = 0; block < 2; ++block) {
            step(1);
            auto samples = co_await engine_.TX(address, link::ResultKind::Int16, 64);
            // There is no limit on the retries; the loop ends with samples, the operator's cancel
            // or an abort. An abort skips the question and leaves through the check below.
            while (!samples && !engine_.aborted()) {
                if (!co_await prompt().retry_cancel(tr("召测波形曲线，失败！"), tr("提示"))) {
                    cancelled_ = true; // the operator knows: no further message
                    co_return false;
                }
                samples = co_await engine_.TX(address, link::ResultKind::Int16, 64);
            }
            if (!samples) co_return false;
            const int zero =
                scaled ? static_cast<int>((*zeros)[static_cast<std::size_t>(channel)]) : 0;
            const float coefficient =
                scaled ? static_cast<float>((*coefficients)[static_cast<std::size_t>(channel)])
                       : 0.0f;
            for (int j = 0; j < 64; ++j) {
                // Joins the two runs into 128 samples: the first of the second run has k = 64 and
                // goes to the cell of sample 65.
                const int k = 64 * block + j;
                const double v =
                    waveform_value(static_cast<int>((*samples)[static_cast<std::size_t>(j)]),
                                   scaled, zero, coefficient);
                put(sample_cell(is_current, k + 1), sample_text(is_current, k + 1, v));
            }
            // Moves on only after a run has arrived, so a retry asks for the same address again.
            address += 64;
        }
    }
    co_return true;
}

} // namespace dpm::harmonics
