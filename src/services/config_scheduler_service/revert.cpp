// Reverting a scheduled change: on every target recorded when it was applied, each key gets its
// value from before back, or is taken out where it had none; then the change is marked reverted, or,
// when nothing could be restored, its revert is tried again later.
#include <algorithm>
#include <string>

#include "database/config_scheduler.hpp"
#include "logging/log.hpp"
#include "model/json.hpp"
#include "services/config_scheduler_service.hpp"
#include "services/config_scheduler_service/config_files.hpp"
#include "utils/install_paths.hpp"
#include "utils/path_component.hpp"

namespace vam {

namespace {

constexpr const char* kConfigSchedulerServiceRevertLog = "services::config_scheduler_service";
constexpr std::int64_t kRevertRetrySeconds = 3600;
constexpr const char* kKeyRemoved = "<key removed>";

// ["a", "b"]
std::string quoted_names(const config_files::OriginalValuesMap& map) {
    std::string out = "[";
    for (const auto& [name, values] : map) {
        if (out.size() > 1) out += ", ";
        out += "\"" + name + "\"";
    }
    return out + "]";
}

bool is_ini(const std::string& type) {
    return type == "game_ini" || type == "game_user_settings";
}

// The applied pairs turned round: each match becomes the value and each value the match.
Result<std::string> reversed_pairs(const std::string& applied) {
    auto pairs = parse_multikey_pairs(applied);
    if (!pairs.ok()) return err("Failed to parse multikey pairs for revert: " + pairs.error());
    Json out = Json::array();
    for (const auto& p : *pairs) out.push_back(Json{{"match", p.value}, {"value", p.match}});
    try {
        return out.dump();
    } catch (const std::exception& e) {
        return err(std::string("Failed to serialize reversed pairs: ") + e.what());
    }
}

}  // namespace

struct ConfigSchedulerService::RevertRun {
    ConfigScheduledChange change;
    std::int64_t now = 0;
    std::vector<ConfigEntry> entries;
    config_files::OriginalValuesMap values;
    // The recorded values of the target being reverted.
    const std::map<std::string, std::optional<std::string>>* member = nullptr;
};

// One entry's outcome: restored (the value written back, none when the key was taken out), skipped
// without a report, or failed.
struct ConfigSchedulerService::Restored {
    bool ok = true;
    bool reported = true;
    std::optional<std::string> value;
    std::string error;
};

awaitable<Status> ConfigSchedulerService::revert_change_now(ConfigScheduledChange change) {
    auto guard = co_await change_guard(change.id)->lock();
    auto stored = co_await reread(change.id);
    co_return co_await revert_change(stored ? std::move(*stored) : std::move(change), true);
}

awaitable<Status> ConfigSchedulerService::revert_change(ConfigScheduledChange change, bool answer_failure) {
    RevertRun run;
    run.now = now_seconds();
    run.entries = config_files::effective_config_entries(change);
    run.values = config_files::resolve_legacy_original_values(change);
    run.change = std::move(change);
    if (run.values.empty()) {
        VAM_LOG_WARN(kConfigSchedulerServiceRevertLog,
                     "[CONFIG_SCHEDULER] No original values found for change '{}', cannot revert",
                     run.change.name);
        co_return Status{};
    }
    if (run.change.global_group_name && !utils::is_single_path_component(*run.change.global_group_name))
        co_return err("Invalid global group name: " + *run.change.global_group_name);
    const bool success =
        run.change.global_group_name ? co_await revert_global_group(run) : co_await revert_on_servers(run);
    auto done = co_await finish_revert(run.change, success, run.now);
    if (done.ok() && answer_failure && !success)
        co_return err("Failed to revert change '" + run.change.name + "' on any target");
    co_return done;
}

void ConfigSchedulerService::report_revert(RevertRun& run, const std::string& target,
                                           const std::string& shown_target, const ConfigEntry& entry,
                                           const Restored& outcome) {
    const auto& change = run.change;
    if (outcome.ok) {
        VAM_LOG_INFO(kConfigSchedulerServiceRevertLog,
                     "[CONFIG_SCHEDULER] Reverted change '{}' on {} | Key: {} | Restored: '{}'", change.name,
                     shown_target, entry.key, outcome.value.value_or(kKeyRemoved));
        report(change, entry.section, entry.key, target, "reverted", entry.value, outcome.value,
               std::nullopt);
    } else {
        VAM_LOG_ERROR(kConfigSchedulerServiceRevertLog,
                      "[CONFIG_SCHEDULER] Failed to revert change '{}' on {} | Key: {} | Error: {}",
                      change.name, shown_target, entry.key, outcome.error);
        report(change, entry.section, entry.key, target, "failed", entry.value, outcome.value, outcome.error);
    }
}

awaitable<bool> ConfigSchedulerService::revert_global_group(RevertRun& run) {
    const std::string& group = *run.change.global_group_name;
    const std::string target = "global:" + group;
    const auto path = working_dir / utils::global_group_file_path(group, "DynamicConfig.txt");
    auto found = run.values.find(target);
    if (found == run.values.end()) {
        // Recorded while the change named another group: those values still belong to this change.
        found = std::find_if(run.values.begin(), run.values.end(),
                             [](const auto& m) { return m.first.rfind("global:", 0) == 0; });
        if (found == run.values.end()) {
            VAM_LOG_WARN(
                kConfigSchedulerServiceRevertLog,
                "[CONFIG_SCHEDULER] No original values for global group '{}', cannot revert. Original "
                "values map keys: {}",
                group, quoted_names(run.values));
            co_return false;
        }
        VAM_LOG_INFO(
            kConfigSchedulerServiceRevertLog,
            "[CONFIG_SCHEDULER] Original values found under different global group key (expected '{}', "
            "found {}). Using fallback.",
            target, quoted_names(run.values));
    }
    const auto& member = found->second;
    bool success = false;
    for (const auto& entry : run.entries) {
        const auto recorded = member.find(entry.key);
        if (recorded == member.end()) {
            VAM_LOG_WARN(kConfigSchedulerServiceRevertLog,
                         "[CONFIG_SCHEDULER] No original value stored for key '{}' on {}, skipping revert",
                         entry.key, target);
            success = true;
            continue;
        }
        const auto previous = recorded->second;
        Status done = co_await blocking([&]() -> Status {
            if (previous) return config_files::write_dynamic_config_value(path, entry.key, *previous, "");
            auto removed = config_files::remove_dynamic_config_value(path, entry.key, "");
            if (!removed.ok()) return err(removed.error());
            return {};
        });
        Restored outcome{done.ok(), true, previous, done.ok() ? "" : done.error()};
        report_revert(run, target, "global group '" + group + "'", entry, outcome);
        success = success || done.ok();
    }
    if (success && run.change.apply_immediately) spawn_dynamic_config_broadcast(group);
    co_return success;
}

awaitable<bool> ConfigSchedulerService::revert_on_servers(RevertRun& run) {
    const auto& change = run.change;
    bool success = false;
    for (const auto& [uuid, member] : run.values) {
        auto install = co_await db_->read([uuid = uuid](database::Connection& c) {
            return config_files::resolve_profile_install_path(c, uuid);
        });
        if (!install.ok()) {
            VAM_LOG_WARN(kConfigSchedulerServiceRevertLog,
                         "[CONFIG_SCHEDULER] Server {} not found or not installed: {}", uuid,
                         install.error());
            report(change, change.section, change.key, uuid, "failed", std::nullopt, std::nullopt,
                   install.error(), false);
            continue;
        }
        run.member = &member;
        for (const auto& entry : run.entries) {
            const auto outcome = co_await restore_on_server(run, *install, uuid, entry);
            if (outcome.reported) report_revert(run, uuid, "server " + uuid, entry, outcome);
            success = success || outcome.ok;
        }
    }
    co_return success;
}

awaitable<ConfigSchedulerService::Restored> ConfigSchedulerService::restore_on_server(
    RevertRun& run, const std::string& install, const std::string& uuid, const ConfigEntry& entry) {
    const auto& type = run.change.config_type;
    const auto recorded = run.member->find(entry.key);
    const bool known = recorded != run.member->end();
    if (is_ini(type) && entry.is_multikey && (!known || !recorded->second)) {
        VAM_LOG_WARN(kConfigSchedulerServiceRevertLog,
                     "[CONFIG_SCHEDULER] No multikey pairs stored for key '{}', skipping revert", entry.key);
        co_return Restored{};
    }
    if (!is_ini(type) && type != "dynamic_config")
        co_return Restored{false, true, std::nullopt, "Unknown config type: " + type};
    if (!known) {
        // Nothing says what the key held before the change: it is left as it is.
        VAM_LOG_WARN(kConfigSchedulerServiceRevertLog,
                     "[CONFIG_SCHEDULER] No original value stored for key '{}' on {}, skipping revert",
                     entry.key, uuid);
        co_return Restored{true, false, std::nullopt, ""};
    }
    const auto previous = recorded->second;
    const std::string section = entry.section.value_or("");
    Status done;
    if (type == "dynamic_config") {
        done = previous ? co_await apply_dynamic_config_change(install, entry.key, *previous, uuid,
                                                               run.change.apply_immediately)
                        : co_await remove_dynamic_config_change(install, entry.key, uuid,
                                                                run.change.apply_immediately);
    } else if (entry.is_multikey) {
        auto pairs = reversed_pairs(*previous);
        if (!pairs.ok()) co_return Restored{false, true, previous, pairs.error()};
        done = co_await blocking(
            [&] { return config_files::apply_ini_change(install, type, section, entry.key, *pairs, true); });
    } else {
        done = co_await blocking([&] {
            return previous
                       ? config_files::apply_ini_change(install, type, section, entry.key, *previous, false)
                       : config_files::remove_ini_key(install, type, entry.section, entry.key);
        });
    }
    co_return Restored{done.ok(), true, previous, done.ok() ? "" : done.error()};
}

awaitable<Status> ConfigSchedulerService::remove_dynamic_config_change(std::string install_path,
                                                                       std::string key, std::string uuid,
                                                                       bool apply_immediately) {
    VAM_CO_TRY(const bool removed, co_await blocking([&] {
                   return config_files::remove_dynamic_config_value(utils::dynamic_config_path(install_path),
                                                                    key, "DynamicConfig");
               }));
    if (!removed) co_return Status{};
    VAM_LOG_DEBUG(kConfigSchedulerServiceRevertLog, "[CONFIG_SCHEDULER] Removed DynamicConfig key: {}", key);
    if (!apply_immediately) co_return Status{};
    auto refreshed = co_await send_force_update_dynamic_config(uuid);
    if (!refreshed.ok())
        VAM_LOG_WARN(
            kConfigSchedulerServiceRevertLog,
            "[CONFIG_SCHEDULER] DynamicConfig key removed from file but failed to send RCON to server {} | "
            "Key: {} | Error: {}",
            uuid, key, refreshed.error());
    else if (refreshed->success)
        VAM_LOG_INFO(
            kConfigSchedulerServiceRevertLog,
            "[CONFIG_SCHEDULER] DynamicConfig key removal applied immediately via RCON on server {} | Key: "
            "{} (removed) | RCON Response: '{}'",
            uuid, key, refreshed->text);
    else
        VAM_LOG_WARN(
            kConfigSchedulerServiceRevertLog,
            "[CONFIG_SCHEDULER] DynamicConfig key removed from file but RCON apply failed on server {} | "
            "Key: {} | RCON Error: '{}'",
            uuid, key, refreshed->text);
    co_return Status{};
}

awaitable<Status> ConfigSchedulerService::finish_revert(const ConfigScheduledChange& change, bool success,
                                                        std::int64_t now) {
    if (!success) {
        // A revert time already past (a one-time revert schedule) would be retried every pass.
        std::int64_t next = now + kRevertRetrySeconds;
        if (change.revert_schedule_type && change.revert_schedule_value)
            if (auto t = calculate_next_run(*change.revert_schedule_type, *change.revert_schedule_value, now);
                t.ok() && *t > now)
                next = *t;
        VAM_LOG_WARN(
            kConfigSchedulerServiceRevertLog,
            "[CONFIG_SCHEDULER] All targets failed reverting change '{}' (id={}), rescheduling revert to {}",
            change.name, change.id, next);
        co_return co_await db_->execute_write([id = change.id, next, now](database::Connection& c) -> Status {
            auto done = database::update_next_revert_at(c, id, next, now);
            if (!done.ok()) return err("Failed to update revert schedule: " + done.error());
            return {};
        });
    }
    const bool one_time = change.schedule_type == "one_time";
    std::optional<std::int64_t> next_apply;
    if (!one_time)
        if (auto next = calculate_next_run(change.schedule_type, change.schedule_value, now); next.ok())
            next_apply = *next;
    VAM_CO_TRY_VOID(co_await db_->execute_write(
        [id = change.id, next_apply, stamp = now_seconds()](database::Connection& c) -> Status {
            return database::mark_change_reverted(c, id, next_apply, stamp);
        }));
    if (one_time)
        VAM_CO_TRY_VOID(co_await db_->execute_write(
            [id = change.id, stamp = now_seconds()](database::Connection& c) -> Status {
                auto done = database::deactivate_config_change(c, id, stamp);
                if (!done.ok()) return err("Failed to deactivate one-time change: " + done.error());
                return {};
            }));
    co_return Status{};
}

}  // namespace vam
