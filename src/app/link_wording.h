#pragma once
// Link failures as this program's operator reads them: the link's own words,
// except after a gateway that answered in the other framing, where the front
// end says how to choose the other one in its own terms (dpm-cli its option,
// the agent its configuration key, the desktop the link bar's choice). Each
// front end sets its advice once, as it installs its translator; the logic
// that words failures for every front end asks here.

#include "link/link_fault.h"
#include "link/link_settings.h"

#include <QString>

#include <functional>
#include <optional>

namespace dpm::app {

// The whole reason for a gateway that seems to speak `wanted`.
using GatewayAdvice = std::function<QString(link::TcpProtocol wanted)>;

// Sets the advice while it lives; the one before comes back after it.
class GatewayAdviceScope {
public:
    explicit GatewayAdviceScope(GatewayAdvice advice);
    ~GatewayAdviceScope();
    GatewayAdviceScope(const GatewayAdviceScope&) = delete;
    GatewayAdviceScope& operator=(const GatewayAdviceScope&) = delete;

private:
    GatewayAdvice previous_;
};

// The framing the gateway seems to speak; none for every other failure.
std::optional<link::TcpProtocol> wanted_protocol(const link::LinkFault& fault);
// link::describe and link::reason_line, with the front end's advice.
QString describe(const link::LinkFault& fault);
QString reason_line(const link::LinkFault& fault);

} // namespace dpm::app
