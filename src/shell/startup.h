#pragma once
// The desktop tool's start once its context is built. The large-font
// warning comes first, and the start waits for its answer before the main
// window is filled and shown (the window is laid out for 96 dpi). Then the
// window's load steps, `loaded` (where the demo selects its port), the
// window maximised, and last what the load found to say (a settings file
// set aside), over the window. A window closed meanwhile (the session
// ended during the warning) is neither loaded nor shown.

#include "platform/prompt.h"

#include <qcoro/qcorotask.h>

#include <functional>

namespace dpm::shell {

class MainWindow;

QCoro::Task<> start_main_window(MainWindow& window, platform::Prompt& prompt, bool large_fonts,
                                std::function<void()> loaded = {});

} // namespace dpm::shell
