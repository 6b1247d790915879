#pragma once
// Waiting for a coroutine from a test, a benchmark or a fuzz harness: the
// caller itself waits in a nested loop (the code under test never does).

#include <QEventLoop>

#include <qcoro/qcorotask.h>

#include <optional>

namespace dpm::test {

namespace detail {
template <class T>
QCoro::Task<> keep(QCoro::Task<T>& task, std::optional<T>& out, QEventLoop& loop) {
    out.emplace(co_await task);
    loop.quit();
}
inline QCoro::Task<> keep(QCoro::Task<>& task, bool& done, QEventLoop& loop) {
    co_await task;
    done = true;
    loop.quit();
}
} // namespace detail

// The result of a coroutine, waited for here.
template <class T> T await(QCoro::Task<T>&& task) {
    std::optional<T> result;
    QEventLoop loop;
    detail::keep(task, result, loop);
    if (!result) loop.exec();
    return std::move(*result);
}

inline void await(QCoro::Task<>&& task) {
    bool done = false;
    QEventLoop loop;
    detail::keep(task, done, loop);
    if (!done) loop.exec();
}

} // namespace dpm::test
