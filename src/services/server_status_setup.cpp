/*
 * Wires the status service into the application state and drives it from two coroutines started at
 * launch. The builder has to run before either coroutine can do useful work, since both find the
 * service through the state and do nothing without it. One coroutine seeds the service from the
 * database and then stays in its monitor loop; the other copies running servers into the resource
 * monitor once a minute.
 */
#include "services/server_status_setup.hpp"

#include "database/db_conn.hpp"
#include "database/profiles.hpp"
#include "logging/log.hpp"
#include "services/eos_status_service.hpp"
#include "services/profile_services.hpp"
#include "services/server_resource_monitor.hpp"
#include "services/server_status_service.hpp"

namespace vam {

std::shared_ptr<ServerStatusService> build_server_status_service(const ipc::AppHandle& app,
                                                                 MarkerManager markers) {
    // Looked up once, here: an alert sink registered after this call is not picked up, and the
    // service then queues no alerts.
    auto alerts = app.state->try_get<AlertSink>();
    auto service = std::make_shared<ServerStatusService>(app, std::move(markers), std::move(alerts));
    app.state->manage<ServerStatusService>(service);
    app.state->manage<commands::profile_commands::ProfileStatusService>(profile_status_adapter(service));
    return service;
}

void build_server_status_service(SetupContext& ctx) {
    build_server_status_service(ctx.app, ctx.markers);
}

void build_eos_status_service(SetupContext& ctx) {
    ctx.manage<EosStatusService>(std::make_shared<EosStatusService>(ctx.app.state->try_get<DbConn>()));
}

[[nodiscard]] awaitable<void> register_profiles_at_launch(SetupContext ctx) {
    auto service = ctx.app.state->try_get<ServerStatusService>();
    if (!service) co_return;
    // Without a database the registration is skipped, but the monitor loop below still starts.
    if (auto db = ctx.app.state->try_get<DbConn>()) {
        auto profiles = co_await blocking([db]() -> Result<std::vector<Profile>> {
            // The guard lives until the lambda returns, so the lock covers the whole query; a
            // failed lock comes back as the same kind of error as a failed read.
            auto guard = db->lock_db();
            if (!guard.ok()) return err(guard.take_error());
            return database::get_all_profiles(**guard);
        });
        // A failed read registers nothing; the loop still runs for servers the pages register.
        if (profiles.ok()) {
            register_stored_profiles(*service, *profiles);
            VAM_LOG_INFO("services::server_status_service",
                         "[SERVER-STATUS] Registered {} stored profile(s) for status tracking",
                         profiles->size());
        }
    }
    // Comes after the registration because the loop makes its first pass at once, which should
    // already find the stored servers.
    co_await service->run_monitor_loop();
}

[[nodiscard]] awaitable<void> monitor_running_servers_periodically(SetupContext ctx) {
    constexpr std::chrono::seconds kEvery{60};
    // The first tick comes 60 s after launch, not at once, and the condition is always true, so it
    // never ends the schedule.
    co_await run_periodically(
        PeriodicSchedule{kEvery, MissedTicks::Skip, std::chrono::steady_clock::now() + kEvery},
        [] { return true; },
        [ctx] {
            auto service = ctx.app.state->try_get<ServerStatusService>();
            auto monitor = ctx.app.state->try_get<ServerResourceMonitor>();
            if (!service || !monitor) return;
            // This walks a copy of the statuses, so the status lock is not held while the resource
            // monitor is called.
            for (const auto& [id, info] : service->get_all_statuses()) {
                if (info.status == ServerStatus::Starting || info.status == ServerStatus::Online ||
                    info.status == ServerStatus::Stopping || info.status == ServerStatus::Updating)
                    add_server_to_resource_monitor(*monitor, id, info.profile_name);
            }
        });
}

}  // namespace vam
