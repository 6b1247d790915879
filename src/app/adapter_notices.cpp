/*
 * Takes the place of the global refusal listener while the object lives. New refusals are gathered
 * as texts and passed on together from a zero timer. The listener before it hears nothing
 * meanwhile and is put back on destruction, so nested objects must go in reverse order.
 */
#include "app/adapter_notices.h"

#include <QCoreApplication>
#include <QTimer>

namespace dpm::app {

AdapterNotices::AdapterNotices(Tell tell)
    : tell_(std::move(tell)),
      previous_(std::exchange(link::refusal_listener(),
                              [this](const link::AdapterRefusal& r) { heard(r); })) {}

AdapterNotices::~AdapterNotices() {
    link::refusal_listener() = std::move(previous_);
}

QString AdapterNotices::text(const link::AdapterRefusal& r) {
    switch (r.setting) {
    case link::AdapterSetting::Rs485:
        return QCoreApplication::translate("dpm::app",
                                           "串口%1不支持RS-485模式（%2），按普通串口继续通讯")
            .arg(r.path, r.text);
    case link::AdapterSetting::LowLatency:
        return QCoreApplication::translate(
                   "dpm::app", "串口%1不支持低延迟模式（%2），继续通讯，回复可能晚到最多16 ms")
            .arg(r.path, r.text);
    }
    return {};
}

void AdapterNotices::heard(const link::AdapterRefusal& r) {
    if (!told_.insert({r.path, r.setting}).second) return;
    // Heard inside the device's opening: told from the event loop, as one.
    if (pending_.isEmpty())
        QTimer::singleShot(0, &context_, [this] {
            // Emptied before the callback runs, so a refusal heard during it starts a new timer.
            if (tell_) tell_(std::exchange(pending_, {}));
        });
    pending_ << text(r);
}

} // namespace dpm::app
