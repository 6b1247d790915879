#pragma once
// What the harnesses share: a Qt application for the code that needs one,
// with Qt's own messages silenced so a harness prints only its findings.

#include <QCoreApplication>
#include <QEventLoop>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace dpm::fuzz {

inline void start_qt(int* argc, char*** argv) {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    static QCoreApplication app(*argc, *argv);
}

// A property the code must keep; a finding when it does not.
inline void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

namespace detail {
template <class T>
QCoro::Task<> keep(QCoro::Task<T>& task, std::optional<T>& out, QEventLoop& loop) {
    out.emplace(co_await task);
    loop.quit();
}
} // namespace detail

// The result of an exchange, waited for by the harness.
template <class T> T await(QCoro::Task<T>&& task) {
    std::optional<T> result;
    QEventLoop loop;
    detail::keep(task, result, loop);
    if (!result) loop.exec();
    return std::move(*result);
}

} // namespace dpm::fuzz
