#pragma once
// What the program builds once and hands to every window and logic class:
// the shared link (transaction state, port names, TCP socket and its router),
// the prompt, the clock behind stamps and file names, the shared texts and
// the settings file. main() builds it for the desktop, dpm-cli for the
// command line and the test fixture for the tests; nothing else does.

#include "link/shared_link.h"
#include "platform/clock.h"
#include "platform/prompt.h"
#include "shell/settings_file.h"

namespace dpm::shell {

struct AppContext {
    AppContext(platform::Prompt& prompt_, QString settings_path,
               platform::Clock clock_ = platform::system_clock())
        : prompt(prompt_), clock(std::move(clock_)), settings(std::move(settings_path)) {}
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    link::SharedLink link;
    platform::Prompt& prompt;
    platform::Clock clock;
    SharedTexts texts;
    SettingsFile settings;
};

} // namespace dpm::shell
