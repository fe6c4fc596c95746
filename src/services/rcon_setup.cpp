#include "services/rcon_setup.hpp"

#include "ipc/event_list.hpp"
#include "ipc/events.hpp"
#include "runtime/spawn_holding.hpp"
#include "services/config_cache.hpp"
#include "services/rcon_connectivity_service.hpp"
#include "services/rcon_game_log_service.hpp"
#include "services/rcon_pool.hpp"
#include "utils/console.hpp"

namespace vam {

void build_rcon_pool(SetupContext& ctx) {
    ctx.manage(std::make_shared<RconPool>());
}

void build_config_cache(SetupContext& ctx) {
    ctx.manage(std::make_shared<ConfigCache>());
}

void build_rcon_connectivity_service(SetupContext& ctx) {
    auto db = ctx.open_background_connection("Failed to initialize RCON connectivity database connection");
    ctx.manage(std::make_shared<RconConnectivityService>(
        db, server_status_lookup(ctx), ctx.markers, ctx.get<RconPool>(), ctx.get<ConfigCache>(), ctx.app));
}

void build_rcon_game_log_service(SetupContext& ctx) {
    auto db = ctx.open_background_connection("Failed to initialize RCON game log database connection");
    ctx.manage(std::make_shared<RconGameLogService>(ctx.app, db, server_status_lookup(ctx), ctx.markers,
                                                    ctx.get<RconPool>(), ctx.get<ConfigCache>()));
}

[[nodiscard]] awaitable<void> start_rcon_connectivity_at_launch(SetupContext ctx) {
    auto service = ctx.get<RconConnectivityService>();
    auto claimed =
        MarkerManager::claim_flag(ctx.markers.rcon_connectivity_running, "rcon_connectivity_running",
                                  "RCON connectivity service is already running");
    if (!claimed) {
        print_line_out("RCON connectivity service not started: " + claimed.error());
        co_return;
    }
    print_line_out("RCON connectivity service started");
    (void)ipc::emit::rcon_connectivity_service_started(ctx.app, {});
    // The listener stays for the life of the process, so it holds the service.
    ctx.app.events->listen(std::string(ipc::event::server_status_changed),
                           [service](const std::string& payload) { service->on_status_changed(payload); });
    spawn_holding(service, service->run(), "RCON connectivity service");
}

[[nodiscard]] awaitable<void> start_rcon_game_log_at_launch(SetupContext ctx) {
    if (auto started = ctx.get<RconGameLogService>()->start(); !started)
        print_line_out("RCON game log service not started: " + started.error());
    co_return;
}

}  // namespace vam
