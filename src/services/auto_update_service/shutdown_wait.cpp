// The shutdown phase of an update: the graceful shutdown with the update warning (or the one under
// way, joined), then the wait until the server is down, with the countdown's progress on the
// update's own bar.
#include <chrono>

#include "database/auto_update.hpp"
#include "database/profiles.hpp"
#include "database/settings.hpp"
#include "ipc/event_list.hpp"
#include "ipc/events.hpp"
#include "logging/log.hpp"
#include "model/json.hpp"
#include "services/auto_update_service.hpp"
#include "services/crash_detection_service.hpp"
#include "services/shutdown_end_watch.hpp"
#include "services/shutdown_sessions.hpp"
#include "utils/console.hpp"
#include "utils/process_match.hpp"

namespace vam {

namespace {

namespace sm = commands::server_management;

constexpr const char* kAutoUpdateServiceShutdownWaitLog = "services::auto_update_service";
constexpr const char* kShutdownModule = "commands::server_management::graceful_shutdown";
constexpr const char* kWaiting = "Waiting for graceful shutdown to complete...";
constexpr std::int64_t kShutdownBuffer = 300;
constexpr std::int64_t kSafety = 120;
constexpr int kVerifyChecks = 10;

// The names of the session's mods; none when the list is missing or unreadable.
std::optional<std::vector<std::string>> mod_names_of(const std::optional<std::string>& updated_mods) {
    if (!updated_mods) return std::nullopt;
    auto j = Json::parse(*updated_mods, nullptr, false);
    if (!j.is_array()) return std::nullopt;
    std::vector<std::string> names;
    for (const auto& m : j) {
        if (!m.is_object() || !m.contains("name") || !m["name"].is_string()) return std::nullopt;
        names.push_back(m["name"].get<std::string>());
    }
    return names;
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + names[i];
    return out;
}

std::string replace_every(std::string text, std::string_view what, const std::string& with) {
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

std::string reason_label(const std::string& type, const std::optional<std::vector<std::string>>& names) {
    if (type == "game") return "Game update";
    if (type != "combined" && type != "mods") return "Auto-update";
    const std::string base = type == "combined" ? "Game + mod update" : "Mod update";
    if (!names || names->empty()) return base;
    if (names->size() == 1) return base + ": " + names->front();
    return base + "s: " + joined(*names);
}

// The update's warning on the shutdown settings, and the reason the session carries.
struct UpdateShutdown {
    database::ServerShutdownSettings settings;
    std::string reason;
};

[[nodiscard]] awaitable<Result<UpdateShutdown>> update_shutdown_of(AutoUpdateService& service,
                                                                   const std::string& profile_uuid,
                                                                   const std::string& update_type) {
    auto update_settings = co_await with_db(
        service.db, [](database::Connection& c) { return database::load_auto_update_settings(c); });
    if (!update_settings.ok()) {
        VAM_LOG_ERROR(kAutoUpdateServiceShutdownWaitLog,
                      "[AUTO-UPDATE] Failed to get auto-update settings for graceful shutdown (profile_uuid: "
                      "{}, update_type: {}): {}",
                      profile_uuid, update_type, update_settings.error());
        VAM_LOG_ERROR(kAutoUpdateServiceShutdownWaitLog,
                      "[AUTO-UPDATE] {} Failed to start graceful shutdown (update_type: {}): {}",
                      service.session_log_label(profile_uuid), update_type, update_settings.error());
        co_return err(update_settings.take_error());
    }
    auto settings = co_await with_db(
        service.db, [](database::Connection& c) { return database::read_server_shutdown_settings(c); });
    if (!settings.ok()) {
        VAM_LOG_ERROR(
            kAutoUpdateServiceShutdownWaitLog,
            "[AUTO-UPDATE] Failed to get shutdown settings for graceful shutdown (profile_uuid: {}, "
            "update_type: {}): {}",
            profile_uuid, update_type, settings.error());
        VAM_LOG_ERROR(kAutoUpdateServiceShutdownWaitLog,
                      "[AUTO-UPDATE] {} Failed to start graceful shutdown (update_type: {}): {}",
                      service.session_log_label(profile_uuid), update_type, settings.error());
        co_return err(settings.take_error());
    }
    std::optional<std::string> updated_mods;
    if (auto g = service.active_sessions.lock(); g.ok())
        if (auto it = (*g)->find(profile_uuid); it != (*g)->end()) updated_mods = it->second.updated_mods;
    const auto names = mod_names_of(updated_mods);
    std::string warning = update_type == "combined" ? update_settings->combined_update_message
                          : update_type == "mods"   ? update_settings->mod_update_message
                                                    : update_settings->game_update_message;
    if ((update_type == "combined" || update_type == "mods") && names)
        warning = replace_every(std::move(warning), "{mod_names}", joined(*names));
    settings->warning_message = warning;
    co_return UpdateShutdown{std::move(*settings), reason_label(update_type, names)};
}

// Joining happens under the registry lock: the countdown must neither restart the server in the
// middle of the copy nor run an update check of its own.
std::optional<std::string> join_existing(sm::ShutdownSessionMap& map, const std::string& profile_uuid) {
    for (auto& [id, s] : map)
        if (s.is_active && s.profile_uuid == profile_uuid) {
            s.restart_on_complete = false;
            s.check_for_updates = false;
            VAM_LOG_INFO(kShutdownModule,
                         "[SERVER][SHUTDOWN] Shutdown already in progress for profile {} (session: {}), "
                         "returning existing session",
                         profile_uuid, id);
            return id;
        }
    return std::nullopt;
}

// The profile of the update, from the application's shared connection.
[[nodiscard]] awaitable<Result<Profile>> shutdown_profile_of(AutoUpdateService& service,
                                                             const std::string& profile_uuid) {
    auto main_db = service.app_handle.state->try_get<DbConn>();
    if (!main_db) co_return err("Database lock error: no database connection");
    auto profiles =
        co_await with_db(main_db, [](database::Connection& c) { return database::get_all_profiles(c); });
    if (!profiles.ok()) co_return err(profiles.take_error());
    for (auto& p : *profiles)
        if (p.uuid == profile_uuid) co_return std::move(p);
    co_return err("Profile with UUID " + profile_uuid + " not found");
}

// A new update-related session counting down from the shutdown settings' timer.
sm::ShutdownSession update_shutdown_session(const Profile& profile, const UpdateShutdown& plan,
                                            std::uint64_t now) {
    const std::uint64_t total =
        plan.settings.timer_minutes > 0 ? static_cast<std::uint64_t>(plan.settings.timer_minutes) * 60 : 0;
    sm::ShutdownSession s;
    s.profile_uuid = profile.uuid;
    s.tracking_id = profile.tracking_id;
    s.install_path = profile.install_path;
    s.reason = plan.reason;
    s.start_time = now;
    s.total_duration_seconds = total;
    s.remaining_seconds = total;
    s.is_active = true;
    s.players_checked = plan.settings.check_players_online;
    s.is_update_related = true;
    s.mode = sm::ShutdownMode::Graceful;
    s.shutdown_status = sm::ShutdownStatus::Countdown;
    return s;
}

// Our own session entered in the registry, unless one was begun meanwhile (looked at again with
// the insert under one hold, so two starts never run two countdowns); its id, and whether it was
// joined.
Result<std::pair<std::string, bool>> enter_update_session(sm::ShutdownSessions& registry,
                                                          const std::string& profile_uuid,
                                                          sm::ShutdownSession session, std::uint64_t now,
                                                          ShutdownEndWatch& watch) {
    VAM_TRY(auto g, registry.lock_sessions());
    if (auto joined = join_existing(*g, profile_uuid)) {
        watch.watch(*joined);
        return std::make_pair(*joined, true);
    }
    auto session_id = sm::make_session_id(profile_uuid, now);
    (*g)[session_id] = std::move(session);
    watch.watch(session_id);
    return std::make_pair(session_id, false);
}

// Our session begun: the run knows it as its own, the server shows Stopping, the crash detection
// knows the end is ours, and the countdown starts.
void begin_update_countdown(AutoUpdateService& service, UpdateRun& run, const Profile& profile,
                            const std::string& session_id, const UpdateShutdown& plan) {
    if (auto g = run.own_shutdown.lock(); g.ok()) **g = session_id;
    if (auto st = service.status_service->update_status(profile.tracking_id, ServerStatus::Stopping);
        !st.ok())
        print_line_err("Failed to update server status to Stopping at auto-update graceful shutdown start: " +
                       st.error());
    if (auto crash = service.app_handle.state->try_get<CrashDetectionService>())
        crash->mark_user_shutdown(profile.tracking_id);
    VAM_LOG_INFO(kShutdownModule,
                 "[SERVER][SHUTDOWN] Marked user-initiated shutdown for crash detection (auto-update): {} "
                 "({})",
                 profile.name, profile.tracking_id);
    if (auto countdown = service.port<ShutdownCountdown>())
        countdown->run_countdown(session_id, profile.install_path, plan.settings);
}

// The session of the update's shutdown: one under way, joined, or one of our own with its countdown
// begun. The watch is told the session under the registry's lock.
[[nodiscard]] awaitable<Result<std::string>> join_or_begin_shutdown(AutoUpdateService& service,
                                                                    const std::string& profile_uuid,
                                                                    const std::string& update_type,
                                                                    const UpdateShutdown& plan,
                                                                    ShutdownEndWatch& watch, UpdateRun& run) {
    auto fail_start = [&](const std::string& e) {
        VAM_LOG_ERROR(kAutoUpdateServiceShutdownWaitLog,
                      "[AUTO-UPDATE] Failed to start graceful shutdown with settings (profile_uuid: {}, "
                      "update_type: {}): {}",
                      profile_uuid, update_type, e);
        VAM_LOG_ERROR(kAutoUpdateServiceShutdownWaitLog,
                      "[AUTO-UPDATE] {} Failed to start graceful shutdown (update_type: {}): {}",
                      service.session_log_label(profile_uuid), update_type, e);
        return err(e);
    };
    auto registry = sm::shutdown_sessions_handle(service.app_handle);
    {
        auto g = registry->lock_sessions();
        if (!g.ok()) co_return fail_start(g.error());
        if (auto joined = join_existing(**g, profile_uuid)) {
            watch.watch(*joined);
            co_return *joined;
        }
    }
    auto profile = co_await shutdown_profile_of(service, profile_uuid);
    if (!profile.ok()) co_return fail_start(profile.error());
    const auto now = sm::unix_now_seconds();
    auto entered = enter_update_session(*registry, profile_uuid, update_shutdown_session(*profile, plan, now),
                                        now, watch);
    if (!entered.ok()) co_return fail_start(entered.error());
    auto [session_id, joined] = std::move(*entered);
    if (!joined) begin_update_countdown(service, run, *profile, session_id, plan);
    co_return session_id;
}

// The server's status as detection sees it now; none when its profile cannot be read.
[[nodiscard]] awaitable<std::optional<ServerStatus>> detected_status(
    std::shared_ptr<AutoUpdateService> service, std::string profile_uuid) {
    auto profiles =
        co_await with_db(service->db, [](database::Connection& c) { return database::get_all_profiles(c); });
    if (!profiles.ok()) co_return std::nullopt;
    std::optional<Profile> p;
    for (auto& candidate : *profiles)
        if (candidate.uuid == profile_uuid) p = std::move(candidate);
    if (!p) co_return std::nullopt;
    co_return co_await blocking([service, p] {
        const auto snapshot = commands::server_management::take_game_process_snapshot();
        return service->status_service->detect_status(p->tracking_id, std::nullopt, p->install_path, snapshot)
            .status;
    });
}

// The countdown's progress on the update's own bar, between 10 and 50 percent.
void push_shutdown_progress(AutoUpdateService& service, const std::string& profile_uuid,
                            const std::string& session_id) {
    auto registry = sm::shutdown_sessions_handle(service.app_handle);
    auto progress = sm::get_shutdown_progress_by_session(*registry, session_id);
    if (!progress.ok()) return;
    std::optional<AutoUpdateSession> entry;
    if (auto g = service.active_sessions.lock(); g.ok())
        if (auto it = (*g)->find(profile_uuid); it != (*g)->end()) entry = it->second;
    if (!entry) return;
    AutoUpdateProgress p;
    p.session = std::move(*entry);
    p.current_message = kWaiting;
    p.stage_description = "Shutting down server";
    p.progress_percentage = 10.0 + 40.0 * (static_cast<double>(progress->progress_percentage) / 100.0);
    if (auto e = ipc::emit::auto_update_progress(service.app_handle, p); !e.ok())
        print_line_err("Failed to emit auto-update progress during shutdown: " + e.error());
}

// One wait for an update's shutdown: whose, and how its log lines name it.
struct UpdateShutdownWait {
    std::shared_ptr<AutoUpdateService> service;
    std::string profile_uuid;
    std::string session_id;
    std::string label;

    Err failed(const std::string& e) const {
        VAM_LOG_ERROR(kAutoUpdateServiceShutdownWaitLog,
                      "[AUTO-UPDATE] {} Failed during shutdown completion wait (shutdown_session: {}): {}",
                      label, session_id, e);
        return err(e);
    }
};

// Follows the session to its end by its events, with the countdown's progress each tick. The
// result of the wait when it ends here (server seen offline, cancelled, timed out); none when the
// session completed and the process is still to be seen gone. The time-out follows the countdown's
// clock.
[[nodiscard]] awaitable<std::optional<Status>> follow_update_shutdown(const UpdateShutdownWait& wait,
                                                                      ShutdownEndWatch& watch,
                                                                      const UpdateRun& run,
                                                                      std::int64_t limit) {
    auto& service = *wait.service;
    const auto& label = wait.label;
    const auto control = service.port<ShutdownCountdown>();
    const auto clock_now = [&control] { return control ? control->now() : std::chrono::steady_clock::now(); };
    const auto started = clock_now();
    auto elapsed_seconds = [&] {
        return std::chrono::duration_cast<std::chrono::seconds>(clock_now() - started).count();
    };
    for (;;) {
        auto end = watch.take();
        if (!end) {
            if (run.cancel_requested) co_return wait.failed("Update was cancelled");
            end = co_await watch.wait(service.timings.shutdown_tick);
        }
        if (end == ShutdownEnd::Completed) {
            VAM_LOG_INFO(kAutoUpdateServiceShutdownWaitLog,
                         "[AUTO-UPDATE] {} Graceful shutdown completed successfully", label);
            co_return std::nullopt;
        }
        if (end == ShutdownEnd::Cancelled) {
            VAM_LOG_WARN(kAutoUpdateServiceShutdownWaitLog,
                         "[AUTO-UPDATE] {} Graceful shutdown was cancelled by user (shutdown_session: {})",
                         label, wait.session_id);
            // Our own stop of a cancelled update is no user's cancel: the caller reports that.
            if (run.cancel_requested) co_return wait.failed("Update was cancelled");
            co_return wait.failed("Graceful shutdown was cancelled. Update process aborted.");
        }
        // A tick.
        push_shutdown_progress(service, wait.profile_uuid, wait.session_id);
        if (auto status = co_await detected_status(wait.service, wait.profile_uuid);
            status && *status == ServerStatus::Offline) {
            VAM_LOG_INFO(
                kAutoUpdateServiceShutdownWaitLog,
                "[AUTO-UPDATE] {} Detected server offline during shutdown wait, advancing update pipeline",
                label);
            co_return Status{};
        }
        if (elapsed_seconds() >= limit) {
            VAM_LOG_ERROR(
                kAutoUpdateServiceShutdownWaitLog,
                "[AUTO-UPDATE] {} Graceful shutdown timed out (shutdown_session: {}, timeout: {} seconds)",
                label, wait.session_id, limit);
            co_return wait.failed("Graceful shutdown timed out after " + std::to_string(limit) + " seconds");
        }
    }
}

// After a completed session the process may still be going away: a few looks, a pause apart.
[[nodiscard]] awaitable<Status> verify_offline_after_shutdown(const UpdateShutdownWait& wait) {
    const auto& label = wait.label;
    for (int attempt = 1; attempt <= kVerifyChecks; ++attempt) {
        if (auto status = co_await detected_status(wait.service, wait.profile_uuid); status) {
            if (*status == ServerStatus::Offline) {
                VAM_LOG_INFO(kAutoUpdateServiceShutdownWaitLog,
                             "[AUTO-UPDATE] {} Server verified offline after graceful shutdown", label);
                co_return Status{};
            }
            VAM_LOG_DEBUG(kAutoUpdateServiceShutdownWaitLog,
                          "[AUTO-UPDATE] {} Still detected as {}, waiting for process to fully terminate... "
                          "(attempt {}/{})",
                          label, enum_name(*status), attempt, kVerifyChecks);
        }
        co_await sleep_for(wait.service->timings.shutdown_verify_pause);
    }
    VAM_LOG_ERROR(
        kAutoUpdateServiceShutdownWaitLog,
        "[AUTO-UPDATE] {} Graceful shutdown completed but server process still running after verification "
        "(shutdown_session: {})",
        label, wait.session_id);
    co_return wait.failed("Graceful shutdown completed but server process still running");
}

}  // namespace

awaitable<Status> AutoUpdateService::shutdown_and_wait(std::string profile_uuid, std::string update_type,
                                                       std::shared_ptr<UpdateRun> run) {
    auto plan = co_await update_shutdown_of(*this, profile_uuid, update_type);
    if (!plan.ok()) co_return err(plan.take_error());
    // Listening starts before the shutdown does: a countdown cancelled at once still ends the wait.
    ShutdownEndWatch watch(app_handle.events);
    auto session_id = co_await join_or_begin_shutdown(*this, profile_uuid, update_type, *plan, watch, *run);
    if (!session_id.ok()) co_return err(session_id.take_error());
    if (auto st = co_await set_stage(profile_uuid, "shutting_down", kWaiting); !st.ok()) co_return st;
    co_return co_await wait_for_update_shutdown(profile_uuid, *session_id, plan->settings.timer_minutes,
                                                watch, run);
}

awaitable<Status> AutoUpdateService::wait_for_update_shutdown(std::string profile_uuid,
                                                              std::string session_id, std::int64_t minutes,
                                                              ShutdownEndWatch& watch,
                                                              std::shared_ptr<UpdateRun> run) {
    const std::int64_t countdown_seconds = minutes * 60;
    const std::int64_t limit = countdown_seconds + kShutdownBuffer + kSafety;
    UpdateShutdownWait wait{shared_from_this(), profile_uuid, session_id, session_log_label(profile_uuid)};
    VAM_LOG_INFO(kAutoUpdateServiceShutdownWaitLog,
                 "[AUTO-UPDATE] {} Graceful shutdown timeout set to {} seconds (countdown: {} min = {}s, "
                 "shutdown buffer: {}s, safety: {}s)",
                 wait.label, limit, minutes, countdown_seconds, kShutdownBuffer, kSafety);
    if (auto ended = co_await follow_update_shutdown(wait, watch, *run, limit)) co_return *ended;
    co_return co_await verify_offline_after_shutdown(wait);
}

}  // namespace vam
