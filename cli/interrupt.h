#pragma once
// Ctrl-C and SIGTERM for the long commands: the signal only sets a flag;
// each command looks at it from its event loop and stops as the window's
// "停止" would (the exchange on the wire is finished first).

#include <functional>

class QObject;
class QTimer;

namespace dpm::cli {

// Catches SIGINT and SIGTERM from now on.
void catch_interrupts();
// Gives them back their default action (the command's stop is done).
void release_interrupts();
// A signal came since catch_interrupts().
bool interrupted();
// Catches the signals and has `watch` call `stop` (in `context`, ten times a
// second) once one came; the watch lives as long as the command waits.
void stop_when_interrupted(QTimer& watch, QObject* context, std::function<void()> stop);

} // namespace dpm::cli
