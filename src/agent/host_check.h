#pragma once
// What a configuration needs of the host it runs on, beyond its own text:
// the files it names are readable regular files (a FIFO would stop the agent
// until somebody writes to it, a device is never opened), and the Prometheus
// endpoint's address is one this host can listen on. dpm-agent checks it at
// --check-config, at start and before a reload lets the running agent go, so
// the three agree.

#include "agent/agent_config.h"
#include "platform/result.h"

namespace dpm::agent {

// The first fault as "SOURCE: KEY: what is wrong", or nothing. The address
// is tried by listening on it (any port), as the endpoint will: a taken
// port is no fault here, since a reload checks while the running agent
// holds it.
Result<void> check_host(const AgentConfig& config, const QString& source);

} // namespace dpm::agent
