#pragma once

#include "http_types.h"

struct ServerContext;

// Run-time switches for tests, under /_control/ (never logged, never faulted):
//   GET  /_control/health            {"ok":true,"base_url":...}
//   GET  /_control/faults            the active rules
//   POST /_control/faults            body: one rule per line (see FaultTable)
//   POST /_control/faults/clear      removes every rule
//   POST /_control/clock?offset=S    sets the provider's clock offset in seconds
//   POST /_control/rotate?seconds=S  replaces the rules by the next set of FaultRotation's cycle
//                                    every S seconds (0 stops and clears)
class ControlEndpoint
{
public:
    explicit ControlEndpoint(ServerContext *context) : m_context(context) {}
    bool handle(const HttpRequest &request, const Reply &reply);

private:
    ServerContext *m_context;
};
