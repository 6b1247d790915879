#pragma once
// What the program builds once and hands to every window and operation: the
// port names, the traffic log, the line to the meter, the prompt, the clock
// behind stamps and file names, the preferences and the list of running
// jobs. main() builds it for the desktop, dpm-cli for the command line and
// the test fixture for the tests; no window is needed for any of it.

#include "app/preferences.h"
#include "link/line.h"
#include "link/port_directory.h"
#include "link/traffic_log.h"
#include "platform/clock.h"
#include "platform/job.h"
#include "platform/prompt.h"

namespace dpm::app {

struct AppContext {
    explicit AppContext(platform::Prompt& prompt_,
                        platform::Clock clock_ = platform::system_clock())
        : prompt(prompt_), clock(std::move(clock_)) {}
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    link::PortDirectory ports;
    link::TrafficLog traffic; // every frame of every engine
    link::Line line{ports, traffic};
    platform::Prompt& prompt;
    platform::Clock clock;
    Preferences preferences;
    platform::Jobs jobs;
};

} // namespace dpm::app
