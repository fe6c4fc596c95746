#include "commands/auto_update_commands.hpp"

#include "database/auto_update.hpp"
#include "database/mods.hpp"
#include "logging/log.hpp"

namespace vam::commands::auto_update_commands {

namespace {

constexpr const char* kModule = "commands::auto_update_commands";
constexpr const char* kIntervalTooShort = "Check interval must be at least 1 minute";

// One table operation under the lock; a failure (the lock's included) is logged after `failure`.
template <class F>
auto table_operation(Db db, const char* failure, F fn) {
    return with_db(
        db.ptr,
        [failure, fn = std::move(fn)](database::Connection& c) {
            auto r = fn(c);
            if (!r.ok()) VAM_LOG_ERROR(kModule, "[AUTO-UPDATE] {}: {}", failure, r.error());
            return r;
        },
        [failure](const std::string& e) { VAM_LOG_ERROR(kModule, "[AUTO-UPDATE] {}: {}", failure, e); });
}

// "[AUTO-UPDATE] [<name> (<uuid>)] ": the name as stored, "Unknown" when there is none.
awaitable<std::string> profile_label(Db db, const std::string& profile_uuid) {
    const std::string name =
        co_await blocking([db, profile_uuid] { return database::lookup_profile_by_uuid(*db, profile_uuid); });
    co_return "[AUTO-UPDATE] [" + name + " (" + profile_uuid + ")] ";
}

}  // namespace

awaitable<Result<AutoUpdateSettings>> get_auto_update_settings(Db db) {
    co_return co_await table_operation(db, "Failed to get auto-update settings", [](database::Connection& c) {
        return database::load_auto_update_settings(c);
    });
}

awaitable<Status> set_auto_update_settings(AutoUpdateSettings settings, Db db) {
    // A loop that waits zero or fewer minutes would check without pause.
    if (settings.check_interval_minutes < 1) {
        VAM_LOG_ERROR(kModule, "[AUTO-UPDATE] Failed to set auto-update settings: {}", kIntervalTooShort);
        co_return err(std::string(kIntervalTooShort));
    }
    VAM_LOG_INFO(kModule, "[AUTO-UPDATE] Updating auto-update settings - Enabled: {}", settings.enabled);
    co_return co_await table_operation(db, "Failed to set auto-update settings",
                                       [settings = std::move(settings)](database::Connection& c) {
                                           return database::save_auto_update_settings(c, settings);
                                       });
}

awaitable<Result<std::vector<AutoUpdateSession>>> get_active_auto_update_sessions(Db db) {
    co_return co_await table_operation(
        db, "Failed to get active auto-update sessions",
        [](database::Connection& c) { return database::list_active_auto_update_sessions(c); });
}

awaitable<Result<std::vector<AutoUpdateSession>>> get_all_auto_update_sessions(Db db) {
    co_return co_await table_operation(
        db, "Failed to get all auto-update sessions",
        [](database::Connection& c) { return database::list_all_auto_update_sessions(c); });
}

awaitable<Result<bool>> get_auto_update_service_status(Service auto_update_service) {
    co_return auto_update_service->is_running();
}

awaitable<Result<std::optional<std::uint64_t>>> get_auto_update_next_check(Service auto_update_service) {
    co_return auto_update_service->get_next_check();
}

awaitable<Result<UpdateCheckResult>> check_for_updates(std::string profile_uuid, Service auto_update_service,
                                                       Db db) {
    const std::string label = co_await profile_label(db, profile_uuid);
    VAM_LOG_INFO(kModule, "{}Checking for updates", label);
    co_return co_await auto_update_service->check_for_updates(profile_uuid);
}

}  // namespace vam::commands::auto_update_commands
