#include "commands/public_ip_commands.hpp"

#include "database/db_conn.hpp"
#include "services/public_ip_cache.hpp"

namespace vam::commands::public_ip_commands {

[[nodiscard]] awaitable<Result<std::string>> get_cached_public_ip(ipc::AppHandle app,
                                                                  ipc::State<PublicIpCache> cache) {
    co_return co_await cache->get(app.state ? app.state->try_get<DbConn>() : nullptr);
}

[[nodiscard]] awaitable<Result<std::string>> refresh_cached_public_ip(ipc::AppHandle app,
                                                                      ipc::State<PublicIpCache> cache) {
    co_return co_await cache->refresh(app.state ? app.state->try_get<DbConn>() : nullptr);
}

}  // namespace vam::commands::public_ip_commands
