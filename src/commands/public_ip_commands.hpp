#pragma once
// The pages' commands on the machine's public address, as the public address cache keeps it.
#include <string>

#include "ipc/command.hpp"
#include "services/public_ip_cache.hpp"

namespace vam::commands::public_ip_commands {

// The cached address, fetched when missing or expired.
[[nodiscard]] awaitable<Result<std::string>> get_cached_public_ip(ipc::AppHandle app,
                                                                  ipc::State<PublicIpCache> cache);
// The address fetched now, replacing the cached one.
[[nodiscard]] awaitable<Result<std::string>> refresh_cached_public_ip(ipc::AppHandle app,
                                                                      ipc::State<PublicIpCache> cache);

}  // namespace vam::commands::public_ip_commands
