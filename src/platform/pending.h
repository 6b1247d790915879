#pragma once
// One value that arrives later and one coroutine that awaits it: a reply or
// its time-out, an operator's answer, the end of a worker thread. The first
// value set wins. The waiting coroutine resumes from the event loop, never
// inside set(), so whatever called set() (a signal handler, a destructor)
// has returned before the coroutine runs on. The value travels in the
// awaiting frame, so the Pending itself may be gone by then.

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <optional>
#include <utility>

namespace dpm {

template <class T> class Pending {
public:
    Pending() = default;
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;

    bool awaited() const { return waiter_ != nullptr; }

    void set(T value) {
        if (value_) return;
        value_ = std::move(value);
        if (!waiter_) return;
        Awaiter* w = std::exchange(waiter_, nullptr);
        w->value = *value_;
        const std::coroutine_handle<> h = w->handle;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
    }
    // Ready for the next value (a new attempt); nobody may be waiting.
    void reset() { value_.reset(); }

    struct Awaiter {
        Pending& pending;
        std::optional<T> value;
        std::coroutine_handle<> handle;
        bool await_ready() {
            if (pending.value_) value = pending.value_;
            return value.has_value();
        }
        void await_suspend(std::coroutine_handle<> h) {
            handle = h;
            pending.waiter_ = this;
        }
        T await_resume() { return std::move(*value); }
    };
    Awaiter operator co_await() { return Awaiter{*this, std::nullopt, {}}; }

private:
    std::optional<T> value_;
    Awaiter* waiter_ = nullptr;
};

} // namespace dpm
