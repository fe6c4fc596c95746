// One update session from beginning to end: the row, the in-memory entry and the marks made at the
// start, the background task that shuts the server down, copies the new files and starts it again,
// and the close that records the outcome.
#include <chrono>
#include <cstdio>

#include "database/auto_update.hpp"
#include "database/profiles.hpp"
#include "ipc/event_list.hpp"
#include "ipc/events.hpp"
#include "logging/log.hpp"
#include "model/json.hpp"
#include "platform/random.hpp"
#include "runtime/spawn_holding.hpp"
#include "services/auto_update_service.hpp"
#include "services/shutdown_sessions.hpp"
#include "utils/console.hpp"

namespace vam {

namespace {

constexpr const char* kAutoUpdateServiceSessionLog = "services::auto_update_service";
constexpr const char* kCancelled = "Update was cancelled";
constexpr const char* kInProgress = "Update already in progress for this profile";

bool known_type(const std::string& t) {
    return t == "game" || t == "mods" || t == "combined";
}

std::string uuid_v4() {
    auto& gen = platform::thread_random();
    const std::uint64_t a = gen(), b = gen();
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08x-%04x-4%03x-%04x-%012llx", static_cast<unsigned>(a >> 32),
                  static_cast<unsigned>((a >> 16) & 0xffff), static_cast<unsigned>(a & 0x0fff),
                  static_cast<unsigned>(0x8000 | ((b >> 48) & 0x3fff)),
                  static_cast<unsigned long long>(b & 0xffffffffffffULL));
    return buf;
}

std::string or_unknown(const std::optional<std::string>& v) {
    return v ? *v : "unknown";
}

}  // namespace

namespace {

[[nodiscard]] awaitable<Result<Profile>> profile_to_update(AutoUpdateService& s,
                                                           const std::string& profile_uuid) {
    auto profiles =
        co_await with_db(s.db, [](database::Connection& c) { return database::get_all_profiles(c); });
    if (!profiles.ok()) {
        VAM_LOG_ERROR(
            kAutoUpdateServiceSessionLog,
            "[AUTO-UPDATE] Failed to list profiles when starting update process (profile_uuid: {}): {}",
            profile_uuid, profiles.error());
        co_return err(profiles.take_error());
    }
    for (auto& p : *profiles)
        if (p.uuid == profile_uuid) co_return std::move(p);
    VAM_LOG_ERROR(kAutoUpdateServiceSessionLog,
                  "[AUTO-UPDATE] Profile not found when starting update process (profile_uuid: {})",
                  profile_uuid);
    co_return err(std::string("Profile not found"));
}

// Tested and entered in one step, so two requests at once never give one server two sessions.
Result<std::shared_ptr<UpdateRun>> claim_update_run(AutoUpdateService& s, const std::string& profile_uuid,
                                                    const std::string& label) {
    auto run = std::make_shared<UpdateRun>();
    auto g = s.update_runs.lock();
    if (!g.ok()) return err("Failed to lock update runs: " + g.error());
    bool busy = (*g)->count(profile_uuid) > 0 ||
                MarkerManager::is_marked(s.marker_manager.pre_start_updating, profile_uuid);
    if (!busy)
        if (auto a = s.active_sessions.lock(); a.ok()) busy = (*a)->count(profile_uuid) > 0;
    if (busy) {
        VAM_LOG_WARN(kAutoUpdateServiceSessionLog, "[AUTO-UPDATE] {} {}", label, kInProgress);
        return err(std::string(kInProgress));
    }
    run->work = track_profile_work(s.app_handle, long_work::kUpdate, profile_uuid, "the update");
    (**g)[profile_uuid] = run;
    return run;
}

void release_update_run(AutoUpdateService& s, const std::string& profile_uuid,
                        const std::shared_ptr<UpdateRun>& run) {
    if (auto g = s.update_runs.lock(); g.ok())
        if (auto it = (*g)->find(profile_uuid); it != (*g)->end() && it->second == run) (*g)->erase(it);
}

AutoUpdateSession new_update_session(std::int64_t now, const Profile& profile, const std::string& update_type,
                                     const std::vector<ModUpdateInfo>& mods,
                                     const std::optional<std::string>& previous_build_id,
                                     const std::optional<std::string>& new_build_id) {
    AutoUpdateSession row;
    row.profile_uuid = profile.uuid;
    row.tracking_id = profile.tracking_id;
    row.update_type = update_type;
    row.start_time = now;
    row.total_duration_seconds = 0;
    row.is_active = true;
    row.current_stage = std::string(auto_update::kStagePreparingShutdown);
    if (!mods.empty()) {
        try {
            row.updated_mods = json_write(to_json(mods));
        } catch (...) {
            row.updated_mods = std::string();
        }
    }
    row.previous_build_id = previous_build_id;
    row.new_build_id = new_build_id;
    row.trigger_source = "auto_update";
    return row;
}

// Stores the session and reads it back with its id.
[[nodiscard]] awaitable<Result<AutoUpdateSession>> store_update_session(AutoUpdateService& s,
                                                                        AutoUpdateSession row,
                                                                        std::shared_ptr<UpdateRun> run,
                                                                        const std::string& label) {
    const std::string update_type = row.update_type;
    auto created = co_await with_db(s.db,
                                    [row = std::move(row), run = std::move(run)](
                                        database::Connection& c) -> Result<std::optional<AutoUpdateSession>> {
                                        if (auto i = database::insert_auto_update_session(c, row); !i.ok())
                                            return err("insert:" + i.error());
                                        auto back =
                                            database::find_active_auto_update_session(c, row.profile_uuid);
                                        if (!back.ok()) return err("read:" + back.error());
                                        if (*back) run->session_id = (**back).id;
                                        return std::move(back).value();
                                    });
    if (created.ok() && created->has_value()) co_return std::move(**created);
    if (!created.ok()) {
        const std::string& e = created.error();
        if (e.rfind("insert:", 0) == 0) {
            VAM_LOG_ERROR(kAutoUpdateServiceSessionLog,
                          "[AUTO-UPDATE] {} Failed to create auto-update session in database (update_type: "
                          "{}): {}",
                          label, update_type, e.substr(7));
            co_return err(e.substr(7));
        }
        const std::string text = e.rfind("read:", 0) == 0 ? e.substr(5) : e;
        VAM_LOG_ERROR(kAutoUpdateServiceSessionLog,
                      "[AUTO-UPDATE] {} Failed to retrieve auto-update session after creation: {}", label,
                      text);
        co_return err(text);
    }
    VAM_LOG_ERROR(kAutoUpdateServiceSessionLog,
                  "[AUTO-UPDATE] {} Auto-update session not found after creation", label);
    co_return err(std::string("Session not found after creation"));
}

// The alert's context and the runtime marker of a session that has begun.
void note_update_started(AutoUpdateService& s, const std::string& profile_uuid,
                         const std::string& update_type, const std::vector<ModUpdateInfo>& mods,
                         UpdateRun& run) {
    UpdateAlertContext context;
    context.update_type = update_type;
    for (const auto& m : mods) context.mods.push_back(m.name);
    context.trigger_source = "auto_update";
    run.alert_stamp = s.store_alert_context(profile_uuid, std::move(context));

    AutoUpdateSessionMarker marker;
    marker.profile_uuid = profile_uuid;
    marker.marker_id = uuid_v4();
    for (const auto& m : mods) marker.mods.push_back({std::to_string(m.mod_id), m.current_version, ""});
    marker.started_at = std::chrono::system_clock::now();
    marker.is_active = true;
    marker.completed = false;
    if (auto m = s.marker_manager.add_auto_update_session(profile_uuid, std::move(marker)); !m.ok())
        VAM_LOG_WARN(kAutoUpdateServiceSessionLog,
                     "[AUTO-UPDATE] Failed to add auto-update session to markers: {}", m.error());
}

}  // namespace

awaitable<Status> AutoUpdateService::start_update_process(std::string profile_uuid, std::string update_type,
                                                          std::vector<ModUpdateInfo> mods,
                                                          std::optional<std::string> previous_build_id,
                                                          std::optional<std::string> new_build_id) {
    // An unknown type is refused before the server is touched.
    if (!known_type(update_type)) {
        VAM_LOG_ERROR(kAutoUpdateServiceSessionLog,
                      "[AUTO-UPDATE] Invalid update type received: {} (profile_uuid: {})", update_type,
                      profile_uuid);
        co_return err(std::string("Invalid update type"));
    }
    VAM_CO_TRY(const Profile profile, co_await profile_to_update(*this, profile_uuid));
    const std::string label = profile_label(profile_uuid);
    if (MarkerManager::is_marked(marker_manager.wipe_active, profile_uuid)) {
        VAM_LOG_INFO(kAutoUpdateServiceSessionLog,
                     "[AUTO-UPDATE] {} Wipe in progress, deferring update to next cycle", label);
        co_return Status{};
    }
    VAM_CO_TRY(auto run, claim_update_run(*this, profile_uuid, label));
    if (auto m = marker_manager.mark_auto_update_active(profile_uuid); !m.ok())
        VAM_LOG_ERROR(kAutoUpdateServiceSessionLog, "[AUTO-UPDATE] {} Failed to mark auto-update active: {}",
                      label, m.error());

    auto session = co_await store_update_session(
        *this, new_update_session(unix_now(), profile, update_type, mods, previous_build_id, new_build_id),
        run, label);
    if (!session.ok()) {
        (void)marker_manager.mark_auto_update_inactive(profile_uuid);
        release_update_run(*this, profile_uuid, run);
        co_return err(session.take_error());
    }
    VAM_LOG_INFO(kAutoUpdateServiceSessionLog,
                 "[AUTO-UPDATE] {} [SESSION: {}] Starting update process (type: {})", label, session->id,
                 update_type);
    if (auto g = active_sessions.lock(); g.ok()) (**g)[profile_uuid] = *session;
    note_update_started(*this, profile_uuid, update_type, mods, *run);
    spawn_holding(shared_from_this(), run_update_task(profile_uuid, update_type, run), "auto-update session");
    co_return Status{};
}

awaitable<void> AutoUpdateService::run_update_task(std::string profile_uuid, std::string update_type,
                                                   std::shared_ptr<UpdateRun> run) {
    auto self = shared_from_this();  // the task outlives whoever started it
    auto done = co_await execute_update_process(profile_uuid, update_type, run);
    if (done.ok()) co_return;
    VAM_LOG_ERROR(kAutoUpdateServiceSessionLog, "[AUTO-UPDATE] {} Update process failed (type: {}): {}",
                  session_log_label(profile_uuid), update_type, done.error());
    // A countdown this task began stops with it, so the server is not taken down for nothing.
    std::optional<std::string> own;
    if (auto g = run->own_shutdown.lock(); g.ok()) own = **g;
    auto countdown = port<ShutdownCountdown>();
    if (own && countdown) {
        bool active = false;
        if (auto g = commands::server_management::shutdown_sessions(app_handle).lock_sessions(); g.ok())
            if (auto it = (*g)->find(*own); it != (*g)->end()) active = it->second.is_active;
        if (active) {
            VAM_LOG_INFO(kAutoUpdateServiceSessionLog,
                         "[AUTO-UPDATE] {} Cancelling the graceful shutdown this update began ({})",
                         profile_label(profile_uuid), *own);
            if (auto c = co_await countdown->cancel_shutdown(*own, done.error()); !c.ok())
                VAM_LOG_WARN(kAutoUpdateServiceSessionLog,
                             "[AUTO-UPDATE] {} Failed to cancel graceful shutdown {}: {}",
                             profile_label(profile_uuid), *own, c.error());
        }
    }
    co_await finish_update_session(profile_uuid, false, done.error(), run);
}

awaitable<Status> AutoUpdateService::execute_update_process(std::string profile_uuid, std::string update_type,
                                                            std::shared_ptr<UpdateRun> run) {
    {
        auto g = active_sessions.lock();
        if (!g.ok() || !(*g)->count(profile_uuid)) {
            VAM_LOG_ERROR(kAutoUpdateServiceSessionLog,
                          "[AUTO-UPDATE] Session not found when executing update process (profile_uuid: {}, "
                          "update_type: {})",
                          profile_uuid, update_type);
            co_return err(std::string("Session not found"));
        }
    }
    auto stopped = [&]() { return run->cancel_requested.load(); };
    if (stopped()) co_return err(std::string(kCancelled));
    if (auto s = co_await set_stage(profile_uuid, "shutting_down", "Initiating graceful shutdown...");
        !s.ok())
        co_return s;
    if (auto s = co_await shutdown_and_wait(profile_uuid, update_type, run); !s.ok()) co_return s;
    if (stopped()) co_return err(std::string(kCancelled));

    auto profiles =
        co_await with_db(db, [](database::Connection& c) { return database::get_all_profiles(c); });
    if (profiles.ok())
        for (const auto& p : *profiles)
            if (p.uuid == profile_uuid) {
                VAM_LOG_INFO(kAutoUpdateServiceSessionLog,
                             "[AUTO-UPDATE] {} Setting status to Offline after shutdown",
                             session_log_label(profile_uuid));
                (void)status_service->update_status(p.tracking_id, ServerStatus::Offline);
                co_await sleep_for(timings.offline_to_updating);
                VAM_LOG_INFO(kAutoUpdateServiceSessionLog,
                             "[AUTO-UPDATE] {} Setting status to Updating for update process",
                             session_log_label(profile_uuid));
                (void)status_service->update_status(p.tracking_id, ServerStatus::Updating);
                break;
            }

    if (stopped()) co_return err(std::string(kCancelled));
    if (update_type == "game" || update_type == "combined") {
        if (auto s = co_await set_stage(profile_uuid, "updating_game", "Updating game files..."); !s.ok())
            co_return s;
        if (stopped()) co_return err(std::string(kCancelled));
        if (auto c = co_await copy_cache_to_server(profile_uuid, run); !c.ok()) {
            VAM_LOG_ERROR(kAutoUpdateServiceSessionLog, "[AUTO-UPDATE] {} Game update failed{}: {}",
                          session_log_label(profile_uuid),
                          update_type == "combined" ? " in combined update" : "", c.error());
            co_return c;
        }
    }
    if (update_type == "combined" || update_type == "mods")
        if (auto s = co_await set_stage(profile_uuid, "starting_server",
                                        "Starting server (mods will auto-update)...");
            !s.ok())
            co_return s;
    if (auto s = co_await set_stage(profile_uuid, "starting_server", "Starting server..."); !s.ok())
        co_return s;
    if (stopped()) co_return err(std::string(kCancelled));

    auto starter = port<ServerStarter>();
    if (!starter) co_return err(std::string("Server start is not available"));
    run->starting_server = true;
    if (auto started = co_await starter->start_server(profile_uuid); !started.ok()) {
        VAM_LOG_ERROR(kAutoUpdateServiceSessionLog,
                      "[AUTO-UPDATE] Failed to start server after update (profile_uuid: {}): {}",
                      profile_uuid, started.error());
        VAM_LOG_ERROR(kAutoUpdateServiceSessionLog,
                      "[AUTO-UPDATE] {} Failed to start server after update: {}",
                      session_log_label(profile_uuid), started.error());
        co_return started;
    }
    co_await finish_update_session(profile_uuid, true, std::nullopt, run);
    co_return Status{};
}

awaitable<void> AutoUpdateService::finish_update_session(std::string profile_uuid, bool success,
                                                         std::optional<std::string> error,
                                                         std::shared_ptr<UpdateRun> run) {
    auto self = shared_from_this();
    if (success) (void)run->work.finish();
    if (auto m = marker_manager.mark_auto_update_inactive(profile_uuid); !m.ok())
        VAM_LOG_WARN(kAutoUpdateServiceSessionLog, "[AUTO-UPDATE] {} Failed to clear auto-update marker: {}",
                     profile_label(profile_uuid), m.error());
    if (auto g = active_sessions.lock(); g.ok())
        if (auto it = (*g)->find(profile_uuid); it != (*g)->end() && it->second.id == run->session_id)
            (*g)->erase(it);
    release_copy_slot(profile_uuid);
    if (auto m = marker_manager.remove_auto_update_session(profile_uuid); !m.ok())
        VAM_LOG_WARN(kAutoUpdateServiceSessionLog,
                     "[AUTO-UPDATE] Failed to remove auto-update session from markers: {}", m.error());

    auto row = co_await with_db(db, [profile_uuid](database::Connection& c) {
        return database::find_active_auto_update_session(c, profile_uuid);
    });
    // Only this session's own row: a cancelled one stays as the cancel left it.
    if (row.ok() && row->has_value() && (*row)->id == run->session_id) {
        AutoUpdateSession s = std::move(**row);
        s.total_duration_seconds = static_cast<std::int32_t>(unix_now() - s.start_time);
        s.is_active = false;
        s.current_stage = std::string(success ? auto_update::kStageCompleted : auto_update::kStageFailed);
        s.error_message = success ? std::nullopt : error;
        if (success)
            VAM_LOG_INFO(kAutoUpdateServiceSessionLog,
                         "[AUTO-UPDATE] {} Update completed successfully. Build: {} -> {}",
                         profile_label(profile_uuid), or_unknown(s.previous_build_id),
                         or_unknown(s.new_build_id));
        else
            VAM_LOG_ERROR(kAutoUpdateServiceSessionLog,
                          "[AUTO-UPDATE] {} Update FAILED. Build: {} -> {} (attempted). Error: {}",
                          profile_label(profile_uuid), or_unknown(s.previous_build_id),
                          or_unknown(s.new_build_id), error.value_or("No error message"));
        auto written = co_await with_db(
            db, [s](database::Connection& c) { return database::update_active_auto_update_session(c, s); });
        if (!written.ok()) print_line_err("Failed to update session in database: " + written.error());
    }
    // A server that the update left running (a cancel during the countdown) keeps its status.
    if (!success) co_await set_offline_if_gone(profile_uuid);

    if (auto e = ipc::emit::auto_update_completed(
            app_handle, {.error = error, .profile_uuid = profile_uuid, .success = success});
        !e.ok())
        print_line_err("Failed to emit auto-update completion: " + e.error());
    clear_alert_context(profile_uuid, run->alert_stamp);
    if (auto g = update_runs.lock(); g.ok())
        if (auto it = (*g)->find(profile_uuid); it != (*g)->end() && it->second == run) (*g)->erase(it);
}

}  // namespace vam
