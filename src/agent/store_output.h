#pragma once
// What the store feeds: an output that takes polls in batches and says when
// it has them (MQTT: the broker acknowledged every state; a database: it
// answered 2xx). Until then the store keeps them and offers them again.

#include "agent/poll_record.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <vector>

namespace dpm::agent {

class StoreOutput {
public:
    virtual ~StoreOutput() = default;
    // Its name in the store's bookkeeping and in the log: "mqtt", "influx".
    virtual QString output_name() const = 0;
    // True once every record of the batch was taken; false when the output
    // cannot take them now (not connected, refused, timed out): offered again later.
    virtual QCoro::Task<bool> deliver(std::vector<PollRecord> batch) = 0;
};

} // namespace dpm::agent
