/*
 * Refuses restart and suspend with kNotSupported unless an engine overrides them.
 */
#include "cli/engine_client.h"

namespace cli {

platform::Status BaseEngineClient::Restart() { return platform::Fail(std::string(kNotSupported)); }

platform::Status BaseEngineClient::Suspend() { return platform::Fail(std::string(kNotSupported)); }

}  // namespace cli
