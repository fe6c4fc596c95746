// The live refresh of DynamicConfig.txt: the file of one installation edited and its server told
// to reload it, and the broadcast to every installed server after a global group's file changed.
#include <string>

#include "logging/log.hpp"
#include "services/config_scheduler_service.hpp"
#include "services/config_scheduler_service/config_files.hpp"
#include "utils/install_paths.hpp"

namespace vam {

namespace {
constexpr const char* kConfigSchedulerServiceRefreshLog = "services::config_scheduler_service";
constexpr const char* kForceUpdate = "ForceUpdateDynamicConfig";
}  // namespace

awaitable<Result<RefreshOutcome>> ConfigSchedulerService::send_force_update_dynamic_config(std::string uuid) {
    if (!console_) co_return err("RCON command failed: RCON manager not available");
    auto ran = co_await console_->run_on_server(uuid, kForceUpdate);
    if (!ran.ok()) co_return err("RCON command failed: " + ran.error());
    if (!*ran) {
        VAM_LOG_WARN(kConfigSchedulerServiceRefreshLog,
                     "[CONFIG_SCHEDULER] RCON ForceUpdateDynamicConfig sent to {} but no result received",
                     uuid);
        co_return RefreshOutcome{false, "No result received"};
    }
    const auto& outcome = **ran;
    if (outcome.success) {
        VAM_LOG_INFO(kConfigSchedulerServiceRefreshLog,
                     "[CONFIG_SCHEDULER] RCON ForceUpdateDynamicConfig SUCCESS on server {} | Response: '{}'",
                     uuid, outcome.response);
        co_return RefreshOutcome{true, outcome.response};
    }
    const std::string error = outcome.error.value_or("Unknown error");
    VAM_LOG_ERROR(kConfigSchedulerServiceRefreshLog,
                  "[CONFIG_SCHEDULER] RCON ForceUpdateDynamicConfig FAILED on server {} | Error: '{}'", uuid,
                  error);
    co_return RefreshOutcome{false, error};
}

awaitable<Status> ConfigSchedulerService::apply_dynamic_config_change(std::string install_path,
                                                                      std::string key, std::string value,
                                                                      std::string uuid,
                                                                      bool apply_immediately) {
    VAM_CO_TRY_VOID(co_await blocking([&] {
        return config_files::write_dynamic_config_value(utils::dynamic_config_path(install_path), key, value,
                                                        "DynamicConfig");
    }));
    VAM_LOG_DEBUG(kConfigSchedulerServiceRefreshLog, "[CONFIG_SCHEDULER] Updated DynamicConfig: {}={}", key,
                  value);
    if (!apply_immediately) co_return Status{};
    // The file's lock is no longer held while the server answers.
    auto refreshed = co_await send_force_update_dynamic_config(uuid);
    if (!refreshed.ok())
        VAM_LOG_WARN(
            kConfigSchedulerServiceRefreshLog,
            "[CONFIG_SCHEDULER] DynamicConfig file updated but failed to send RCON to server {} | Key: {} | "
            "Error: {}",
            uuid, key, refreshed.error());
    else if (refreshed->success)
        VAM_LOG_INFO(
            kConfigSchedulerServiceRefreshLog,
            "[CONFIG_SCHEDULER] DynamicConfig applied immediately via RCON on server {} | Key: {} | Value: "
            "'{}' | RCON Response: '{}'",
            uuid, key, value, refreshed->text);
    else
        VAM_LOG_WARN(
            kConfigSchedulerServiceRefreshLog,
            "[CONFIG_SCHEDULER] DynamicConfig file updated but RCON apply failed on server {} | Key: {} | "
            "RCON Error: '{}'",
            uuid, key, refreshed->text);
    co_return Status{};
}

void ConfigSchedulerService::spawn_dynamic_config_broadcast(std::string group_name) {
    spawn(
        [self = shared_from_this(), group = std::move(group_name)]() -> awaitable<void> {
            co_await self->broadcast_force_update_dynamic_config(group);
        },
        "dynamic config broadcast");
}

awaitable<void> ConfigSchedulerService::broadcast_force_update_dynamic_config(std::string group) {
    auto profiles =
        co_await db_->read([](database::Connection& c) { return config_files::list_installed_profiles(c); });
    if (!profiles.ok()) {
        VAM_LOG_ERROR(kConfigSchedulerServiceRefreshLog,
                      "[CONFIG_SCHEDULER] Failed to get installed profiles for RCON broadcast: {}",
                      profiles.error());
        co_return;
    }
    if (profiles->empty()) {
        VAM_LOG_INFO(
            kConfigSchedulerServiceRefreshLog,
            "[CONFIG_SCHEDULER] No installed servers to send RCON ForceUpdateDynamicConfig for global "
            "group '{}'",
            group);
        co_return;
    }
    VAM_LOG_INFO(
        kConfigSchedulerServiceRefreshLog,
        "[CONFIG_SCHEDULER] Sending RCON ForceUpdateDynamicConfig to {} servers for global group '{}'",
        profiles->size(), group);
    for (const auto& uuid : *profiles) {
        auto sent = co_await send_force_update_dynamic_config(uuid);
        if (!sent.ok())
            VAM_LOG_WARN(
                kConfigSchedulerServiceRefreshLog,
                "[CONFIG_SCHEDULER] Failed to send RCON to server {} for global group '{}' | Error: {}", uuid,
                group, sent.error());
        else if (sent->success)
            VAM_LOG_INFO(
                kConfigSchedulerServiceRefreshLog,
                "[CONFIG_SCHEDULER] RCON ForceUpdateDynamicConfig sent to server {} for global group '{}' | "
                "Response: '{}'",
                uuid, group, sent->text);
        else
            VAM_LOG_WARN(kConfigSchedulerServiceRefreshLog,
                         "[CONFIG_SCHEDULER] RCON ForceUpdateDynamicConfig failed on server {} for global "
                         "group '{}' | "
                         "Error: '{}'",
                         uuid, group, sent->text);
    }
}

}  // namespace vam
