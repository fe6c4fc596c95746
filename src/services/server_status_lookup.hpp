#pragma once
// How the RCON services read a server's current status: the status service's lookup by tracking id,
// none when the server is not registered. Handed in at set-up, so the services need nothing else of
// the status service.
#include <functional>
#include <optional>
#include <string>

#include "model/server_status.hpp"

namespace vam {

using ServerStatusLookup = std::function<std::optional<ServerStatus>(const std::string& tracking_id)>;

}  // namespace vam
