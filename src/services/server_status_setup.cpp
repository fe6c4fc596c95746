#include "services/server_status_setup.hpp"

#include "commands/profiles/profile_services.hpp"
#include "database/db_conn.hpp"
#include "database/profiles.hpp"
#include "logging/log.hpp"

namespace vam {

std::shared_ptr<ServerStatusService> build_server_status_service(const ipc::AppHandle& app,
                                                                 MarkerManager markers) {
    auto alerts = app.state->try_get<AlertSink>();
    auto service = std::make_shared<ServerStatusService>(app, std::move(markers), std::move(alerts));
    app.state->manage<ServerStatusService>(service);
    app.state->manage<commands::profile_commands::ProfileStatusService>(profile_status_adapter(service));
    return service;
}

awaitable<void> register_profiles_at_launch(ipc::AppHandle app, std::chrono::milliseconds delay) {
    if (delay.count() > 0) co_await sleep_for(delay);
    auto service = app.state->try_get<ServerStatusService>();
    if (!service) co_return;
    if (auto db = app.state->try_get<DbConn>()) {
        auto profiles = co_await blocking([db]() -> Result<std::vector<Profile>> {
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
    co_await service->run_monitor_loop();
}

}  // namespace vam
