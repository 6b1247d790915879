#pragma once
// The bus scan, as a job: finds the meters on a line by the identification
// read (three registers from register 2, one attempt each) at each rate and
// address asked for, and reads a found meter's whole identification. An
// address that stays silent costs one time-out. It only reads: function 3,
// never a write. The line's settings are put back at the end.

#include "app/app_context.h"
#include "link/engine.h"
#include "platform/job.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace dpm::bus {

struct ScanOptions {
    std::vector<int> rates{9600, 19200, 38400, 57600, 115200};
    std::vector<std::uint8_t> addresses; // empty: 1..247
    int timeout_ms = 100;                // per silent address
};

struct FoundMeter {
    std::uint8_t address = 0;
    int rate = 0;
    QString identification; // "仪表型号:...  软件版本:...  硬件版本:...  "
};

class BusScan : public platform::Job {
    Q_OBJECT
public:
    BusScan(app::AppContext& app, ScanOptions options);

    const std::vector<FoundMeter>& meters() const { return meters_; }
    int total() const;

signals:
    // After each address tried: how many of total(), at which rate and address.
    void progress(int done, int total, int rate, int address);
    void found(const dpm::bus::FoundMeter& meter);

protected:
    QCoro::Task<bool> run() override;
    void stop_waiting() override { engine_.abort(); }

private:
    app::AppContext& app_;
    ScanOptions options_;
    link::Engine engine_;
    std::vector<FoundMeter> meters_;
};

} // namespace dpm::bus
