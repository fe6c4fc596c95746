// Applying a scheduled change: the targets resolved, the values before the change recorded and
// stored before any file is touched, each entry written to each target and reported, then the
// change marked applied (or, when nothing could be applied, tried again after a back-off).
#include <string>

#include "database/config_scheduler.hpp"
#include "database/rcon_manager.hpp"
#include "ipc/event_list.hpp"
#include "logging/log.hpp"
#include "services/config_scheduler_service.hpp"
#include "services/config_scheduler_service/config_files.hpp"
#include "utils/install_paths.hpp"
#include "utils/path_component.hpp"

namespace vam {

namespace {

constexpr const char* kConfigSchedulerServiceApplyLog = "services::config_scheduler_service";

// For log lines alone: the history rows and events get the optional itself, so a key that was
// absent stays distinct from one whose text is empty.
std::string shown_value(const std::optional<std::string>& v) {
    return v ? *v : "<not set>";
}

}  // namespace

// The state of one run. It lives in the coroutine frame of apply_change, which awaits the steps,
// so the references they take to it and to its change stay valid across each co_await.
struct ConfigSchedulerService::ApplyRun {
    ConfigScheduledChange change;
    std::int64_t now = 0;
    std::vector<ConfigEntry> entries;
    // Target, then key, then the value found before the change. A target is a server uuid or
    // "global:" plus a group name; an empty optional records that no value was found, which is not
    // the same as a key missing from the map.
    config_files::OriginalValuesMap values;
    bool unstored = false;  // the map holds values the row does not
    // Set by the first entry that is written to a target; later failures do not clear it.
    bool success = false;
};

// Makes the mutex on the first request for an id and hands the same one to later callers, which is
// what lets the loop and a command exclude each other. guards_m_ covers just the map lookup; the
// caller locks the returned mutex after it is released, so no thread blocks on the map while a
// change is being worked on.
std::shared_ptr<AsyncMutex> ConfigSchedulerService::change_guard(std::int64_t id) {
    std::lock_guard l(guards_m_);
    auto& g = guards_[id];
    if (!g) g = AsyncMutex::make();
    return g;
}

awaitable<std::optional<ConfigScheduledChange>> ConfigSchedulerService::reread(std::int64_t id) {
    auto row = co_await db_->read(
        [id](database::Connection& c) { return database::find_config_scheduled_change(c, id); });
    // A failed read is not passed on as an error: apply_change_now then goes on with the copy its
    // caller gave it.
    if (!row.ok()) co_return std::nullopt;
    co_return std::move(row).value();
}

awaitable<Status> ConfigSchedulerService::apply_change_now(ConfigScheduledChange change) {
    // The lock comes before the reread. A row read earlier could still say that no original values
    // were captured although the loop has just stored them and changed the files, and this run
    // would then record the changed values as originals. The guard is a local, so it is held until
    // apply_change has ended.
    auto guard = co_await change_guard(change.id)->lock();
    auto stored = co_await reread(change.id);
    co_return co_await apply_change(stored ? std::move(*stored) : std::move(change), true);
}

void ConfigSchedulerService::report(const ConfigScheduledChange& change,
                                    const std::optional<std::string>& section, const std::string& key,
                                    const std::string& target, const std::string& action,
                                    std::optional<std::string> old_value,
                                    std::optional<std::string> new_value, std::optional<std::string> error,
                                    bool push) {
    ConfigSchedulerHistoryEntry row{0,       change.id, change.name, target,    action, change.config_type,
                                    section, key,       old_value,   new_value, error,  0};
    // Written in the background: a run never waits for its history, and a lost row changes nothing.
    spawn(
        [db = db_, row = std::move(row), clock = clock]() -> awaitable<void> {
            (void)co_await db->execute_write([row, clock](database::Connection& c) {
                // The time is taken when the write runs, so it can be a little later than the
                // moment the outcome was reported.
                const auto now =
                    std::chrono::duration_cast<std::chrono::seconds>(clock().time_since_epoch()).count();
                return database::log_config_change_history(c, row, now);
            });
        },
        "config change history");
    // Without `push` the outcome reaches the history but not the user interface; apply_to_profiles
    // uses this for a server whose installation folder cannot be resolved.
    if (!push) return;
    (void)ipc::emit::config_change_event(
        app_, ConfigChangeEvent{change.id, change.name, target, action, change.config_type, key,
                                std::move(old_value), std::move(new_value), std::move(error)});
}

// Loads what earlier runs recorded, lets one of the two target steps do the work and judges its
// result. The steps return ok even when no target took the change, provided the back-off was
// stored; run.success tells the two cases apart.
awaitable<Status> ConfigSchedulerService::apply_change(ConfigScheduledChange change, bool answer_failure) {
    ApplyRun run;
    run.now = now_seconds();
    // Has to come before the move below, which empties `change`.
    run.entries = config_files::effective_config_entries(change);
    run.change = std::move(change);
    // A repeated change keeps the values from before its first run. If a key was 1.0 and the
    // change sets 2.0, the second run finds 2.0 in the file, but 1.0 is already in the map and is
    // not replaced, so a revert can still go back to 1.0.
    if (run.change.original_values_captured)
        run.values = config_files::resolve_legacy_original_values(run.change);
    else
        run.unstored = true;  // the first run stores what it found, even when that is nothing
    // A global group name takes precedence: profile uuids and a server group on the same change
    // are then not looked at.
    auto done =
        run.change.global_group_name ? co_await apply_to_global_group(run) : co_await apply_to_profiles(run);
    // An error from the step itself, such as a failed database write, is returned as it is; this
    // message is for runs that ended in an orderly back-off.
    if (done.ok() && answer_failure && !run.success)
        co_return err("Failed to apply change '" + run.change.name + "' to any target");
    co_return done;
}

// Works in two passes over the targets: the first resolves folders and records old values, the
// second writes. The store between them is the point after which files may change.
awaitable<Status> ConfigSchedulerService::apply_to_profiles(ApplyRun& run) {
    const auto& change = run.change;
    std::vector<std::string> targets;
    // An explicit list wins over a server group, and with neither the change goes to the installed
    // servers. A list that is present but empty counts as explicit: it does not widen to all
    // servers but ends in the back-off below.
    if (change.profile_uuids) {
        targets = *change.profile_uuids;
    } else if (change.server_group_id) {
        VAM_CO_TRY(targets,
                   co_await db_->read([id = *change.server_group_id](
                                          database::Connection& c) -> Result<std::vector<std::string>> {
                       auto members = database::get_group_member_uuids(c, id);
                       if (!members.ok()) return err("Failed to get profiles for group: " + members.error());
                       return members;
                   }));
    } else {
        VAM_CO_TRY(targets, co_await db_->read([](database::Connection& c) {
            return config_files::list_installed_profiles(c);
        }));
    }
    if (targets.empty()) {
        VAM_LOG_WARN(kConfigSchedulerServiceApplyLog,
                     "[CONFIG_SCHEDULER] No target profiles found for change '{}'", change.name);
        co_return co_await finish_apply(change, false, run.now);
    }

    // Every target's values are recorded and stored before the first file changes, so a run that
    // stops half way never leaves changed values to be taken for originals.
    std::vector<std::pair<std::string, std::string>> installed;  // uuid, installation folder
    for (const auto& uuid : targets) {
        auto path = co_await db_->read(
            [uuid](database::Connection& c) { return config_files::resolve_profile_install_path(c, uuid); });
        // One server that cannot be resolved does not stop the others. It is left out of
        // `installed`, so the second pass never sees it; if no server remains, run.success stays
        // false and the run backs off.
        if (!path.ok()) {
            VAM_LOG_WARN(kConfigSchedulerServiceApplyLog,
                         "[CONFIG_SCHEDULER] Server {} not found or not installed: {}", uuid, path.error());
            report(change, change.section, change.key, uuid, "failed", std::nullopt, std::nullopt,
                   path.error(), false);
            continue;
        }
        auto& member = run.values[uuid];
        for (const auto& entry : run.entries) {
            // Tests for the key and not for a value: a key recorded as absent in an earlier run is
            // kept as absent, although the file may hold the change's value by now.
            if (member.count(entry.key)) continue;
            member[entry.key] = co_await blocking([install = *path, type = change.config_type, entry] {
                return config_files::capture_value(install, type, entry);
            });
            run.unstored = true;
        }
        installed.emplace_back(uuid, std::move(path).value());
    }
    // A failure here ends the run with the files untouched and without finish_apply, so the change
    // is not marked applied and no back-off time is written.
    VAM_CO_TRY_VOID(co_await store_recorded_values(run));

    for (const auto& [uuid, install] : installed) {
        for (const auto& entry : run.entries) {
            // This is the recorded original, not what the file holds at this moment. With an
            // original of 1.0, a repeated change to 2.0 reports "1.0 -> 2.0" on later runs too.
            const auto old_value = run.values[uuid][entry.key];
            const std::string section = entry.section.value_or("");
            Status done;
            // The INI types are edited in the staging folder and no server is told; a
            // dynamic_config entry goes to the installation's own file and, with
            // apply_immediately, asks the server for a reload after each entry.
            if (change.config_type == "game_ini" || change.config_type == "game_user_settings") {
                done = co_await blocking([install = install, type = change.config_type, section, entry] {
                    return config_files::apply_ini_change(install, type, section, entry.key, entry.value,
                                                          entry.is_multikey);
                });
            } else if (change.config_type == "dynamic_config") {
                done = co_await apply_dynamic_config_change(install, entry.key, entry.value, uuid,
                                                            change.apply_immediately);
            } else {
                done = err("Unknown config type: " + change.config_type);
            }
            if (done.ok()) {
                VAM_LOG_INFO(
                    kConfigSchedulerServiceApplyLog,
                    "[CONFIG_SCHEDULER] Applied change '{}' to server {} | Config: {} | Section: [{}] | "
                    "Key: {} | Old: '{}' -> New: '{}'",
                    change.name, uuid, change.config_type, section, entry.key, shown_value(old_value),
                    entry.value);
                report(change, entry.section, entry.key, uuid, "applied", old_value, entry.value,
                       std::nullopt);
                // One success is enough. With two servers and three entries each, one write that
                // works and five that fail still mark the change applied, and the failures show up
                // in the log, the history and the events.
                run.success = true;
            } else {
                VAM_LOG_ERROR(kConfigSchedulerServiceApplyLog,
                              "[CONFIG_SCHEDULER] Failed to apply change '{}' to server {} | Config: {} | "
                              "Section: [{}] | Key: {} | Error: {}",
                              change.name, uuid, change.config_type, section, entry.key, done.error());
                report(change, entry.section, entry.key, uuid, "failed", old_value, entry.value,
                       done.error());
            }
        }
    }
    co_return co_await finish_apply(change, run.success, run.now);
}

// Expects global_group_name to be set, which apply_change has checked. The members share one file,
// so there is a single target, and the config type and name are refused before anything is
// recorded or written.
awaitable<Status> ConfigSchedulerService::apply_to_global_group(ApplyRun& run) {
    const auto& change = run.change;
    const std::string& group = *change.global_group_name;
    if (change.config_type != "dynamic_config")
        co_return err("Config type '" + change.config_type +
                      "' is not supported for global groups. Only 'dynamic_config' is supported.");
    // The name becomes a folder of the shared files.
    if (!utils::is_single_path_component(group)) co_return err("Invalid global group name: " + group);
    // The prefix keeps a group's entry in the values map, the history and the events apart from
    // those of servers, which are keyed by bare uuid.
    const std::string target = "global:" + group;
    const auto path = working_dir / utils::global_group_file_path(group, "DynamicConfig.txt");

    auto& member = run.values[target];
    for (const auto& entry : run.entries) {
        if (member.count(entry.key)) continue;
        member[entry.key] = co_await blocking(
            [path, key = entry.key] { return config_files::read_dynamic_config_value(path, key); });
        run.unstored = true;
    }
    // Same order as for servers: the old values must be in the database before the shared file is
    // rewritten.
    VAM_CO_TRY_VOID(co_await store_recorded_values(run));

    for (const auto& entry : run.entries) {
        const auto old_value = run.values[target][entry.key];
        auto done = co_await blocking([path, entry] {
            return config_files::write_dynamic_config_value(path, entry.key, entry.value,
                                                            "global DynamicConfig");
        });
        if (done.ok()) {
            VAM_LOG_INFO(
                kConfigSchedulerServiceApplyLog,
                "[CONFIG_SCHEDULER] Applied change '{}' to global group '{}' | Key: {} | Old: '{}' -> "
                "New: '{}'",
                change.name, group, entry.key, shown_value(old_value), entry.value);
            report(change, entry.section, entry.key, target, "applied", old_value, entry.value, std::nullopt);
            run.success = true;
        } else {
            VAM_LOG_ERROR(
                kConfigSchedulerServiceApplyLog,
                "[CONFIG_SCHEDULER] Failed to apply change '{}' to global group '{}' | Key: {} | Error: {}",
                change.name, group, entry.key, done.error());
            report(change, entry.section, entry.key, target, "failed", old_value, entry.value, done.error());
        }
    }
    // One broadcast after the last entry, so servers reload once and find all the entries that
    // were written. It runs in the background: its outcome does not affect whether the change
    // counts as applied.
    if (run.success && change.apply_immediately) spawn_dynamic_config_broadcast(group);
    co_return co_await finish_apply(change, run.success, run.now);
}

awaitable<Status> ConfigSchedulerService::store_recorded_values(ApplyRun& run) {
    // A repeated run that found its keys already in the map has nothing to add and skips the
    // write.
    if (!run.unstored) co_return Status{};
    std::string text;
    // An exception from the serialisation becomes an ordinary error, so the callers stop before
    // touching a file.
    try {
        text = config_files::serialize_original_values(run.values);
    } catch (const std::exception& e) {
        co_return err(std::string("Failed to serialize original values: ") + e.what());
    }
    VAM_CO_TRY_VOID(co_await db_->execute_write(
        [id = run.change.id, text = std::move(text), now = run.now](database::Connection& c) -> Status {
            auto done = database::store_original_values(c, id, text, now);
            if (!done.ok()) return err("Failed to update original values: " + done.error());
            return {};
        }));
    run.unstored = false;
    co_return Status{};
}

// Decides when the change is looked at again. Both schedules are computed from `now`, the start of
// the run, while the row is stamped with the time at which the work ended.
awaitable<Status> ConfigSchedulerService::finish_apply(const ConfigScheduledChange& change, bool success,
                                                       std::int64_t now) {
    if (!success) {
        // The back-off is stored as the next apply time: a run that began at 1000 and reached no
        // target is due again at 1300.
        const std::int64_t until = now + kBackoffSeconds;
        VAM_LOG_WARN(kConfigSchedulerServiceApplyLog,
                     "[CONFIG_SCHEDULER] All targets failed for change '{}' (id={}), backing off until {}",
                     change.name, change.id, until);
        auto stored =
            co_await db_->execute_write([id = change.id, until, now](database::Connection& c) -> Status {
                return database::update_next_apply_at(c, id, until, now);
            });
        // With the back-off stored the run counts as handled, so the loop gets no error;
        // apply_change makes it one for commands.
        if (!stored.ok()) co_return err("Failed to update backoff: " + stored.error());
        co_return Status{};
    }
    const bool one_time = change.schedule_type == "one_time";
    std::optional<std::int64_t> next_apply;
    // For a one-time change, or a schedule that cannot be evaluated, no next apply time is handed
    // to mark_change_applied; the latter does not fail the run, since the files are already
    // changed.
    if (!one_time)
        if (auto next = calculate_next_run(change.schedule_type, change.schedule_value, now); next.ok())
            next_apply = *next;
    std::optional<std::int64_t> next_revert;
    if (change.auto_revert && change.revert_schedule_type && change.revert_schedule_value)
        if (auto next = calculate_next_run(*change.revert_schedule_type, *change.revert_schedule_value, now);
            next.ok())
            next_revert = *next;
    VAM_CO_TRY_VOID(co_await db_->execute_write(
        [id = change.id, next_apply, next_revert, stamp = now_seconds()](database::Connection& c) -> Status {
            return database::mark_change_applied(c, id, next_apply, next_revert, stamp);
        }));
    // A one-time change that will be reverted has to stay active, because the loop reads active
    // changes only and would otherwise never come to its revert time.
    if (one_time && !change.auto_revert) {
        auto done =
            co_await db_->execute_write([id = change.id, stamp = now_seconds()](database::Connection& c) {
                return database::deactivate_config_change(c, id, stamp);
            });
        if (!done.ok()) co_return err("Failed to deactivate one-time change: " + done.error());
    }
    co_return Status{};
}

}  // namespace vam
