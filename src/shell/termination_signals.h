#pragma once
// SIGTERM (a session that ends, `kill`), SIGINT (Ctrl-C) and SIGHUP (the
// terminal it was started from closed) as a Qt signal in the event loop, so
// that the tool ends through its own close path, which saves the settings,
// instead of dying on the spot. Once one has been taken, the default action
// is back: a second one ends the program at once, should the close hang.
// A signal the starter chose to ignore (nohup, a shell's background job)
// stays ignored. One per program.

#include <QObject>

#include <array>

class QSocketNotifier;

namespace dpm::shell {

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void received(int signal);

private:
    void take();

    // The handler writes the signal's number here; the notifier reads it in the event loop.
    std::array<int, 2> pipe_{-1, -1};
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace dpm::shell
