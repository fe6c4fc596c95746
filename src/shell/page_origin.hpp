#pragma once
// The pages keep their settings in the web view's local storage, which belongs to the page origin:
// scheme, host and port. So the page server takes the same port at every launch, and only a port
// named on the command line (0: any free one) or a taken port moves it.
#include <cstdint>
#include <optional>

#include "runtime/result.hpp"
#include "shell/loopback_server.hpp"

namespace vam::shell {

inline constexpr std::uint16_t kPagePort = 47821;

// Starts `server` on `requested` when given, else on `preferred`, falling back to a free port when
// that one is taken (logged, since the pages then start with empty storage). Returns the port.
Result<std::uint16_t> start_page_server(LoopbackServer& server, std::optional<std::uint16_t> requested,
                                        std::uint16_t preferred = kPagePort);

}  // namespace vam::shell
