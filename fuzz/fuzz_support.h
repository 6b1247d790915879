#pragma once
// What the harnesses share: a Qt application for the code that needs one,
// with Qt's own messages silenced so a harness prints only its findings.

#include "support/await.h"

#include <QCoreApplication>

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

using test::await;

} // namespace dpm::fuzz
