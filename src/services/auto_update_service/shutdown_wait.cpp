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
#include "services/shutdown_sessions.hpp"
#include "utils/console.hpp"
#include "utils/process_match.hpp"

namespace vam {

namespace {

namespace sm = commands::server_management;

constexpr const char* kModule = "services::auto_update_service";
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

std::string replace_all(std::string text, std::string_view what, const std::string& with) {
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

// The completion channel of the wait: capacity one, a second value while one is unread is dropped.
struct Completion {
    Locked<std::optional<bool>> value;
    // The shutdown session waited for; set under the registry's lock as the session is joined or
    // made, so an end announced right after is never missed.
    Locked<std::string> session_id;
    ChangeSignal signal;
    bool is_for(const std::string& id) {
        auto g = session_id.lock();
        return g.ok() && !(*g)->empty() && **g == id;
    }
    void offer(bool v) {
        {
            auto g = value.lock();
            if (!g.ok() || (*g)->has_value()) return;
            **g = v;
        }
        signal.notify();
    }
    std::optional<bool> take() {
        auto g = value.lock();
        if (!g.ok()) return std::nullopt;
        auto v = **g;
        (*g)->reset();
        return v;
    }
};

}  // namespace

awaitable<Status> AutoUpdateService::shutdown_and_wait(std::string profile_uuid, std::string update_type,
                                                       std::shared_ptr<UpdateRun> run) {
    auto update_settings =
        co_await with_db(db, [](database::Connection& c) { return database::load_auto_update_settings(c); });
    if (!update_settings.ok()) {
        VAM_LOG_ERROR(kModule,
                      "[AUTO-UPDATE] Failed to get auto-update settings for graceful shutdown (profile_uuid: "
                      "{}, update_type: {}): {}",
                      profile_uuid, update_type, update_settings.error());
        VAM_LOG_ERROR(kModule, "[AUTO-UPDATE] {} Failed to start graceful shutdown (update_type: {}): {}",
                      session_log_label(profile_uuid), update_type, update_settings.error());
        co_return err(update_settings.take_error());
    }
    auto settings = co_await with_db(
        db, [](database::Connection& c) { return database::read_server_shutdown_settings(c); });
    if (!settings.ok()) {
        VAM_LOG_ERROR(
            kModule,
            "[AUTO-UPDATE] Failed to get shutdown settings for graceful shutdown (profile_uuid: {}, "
            "update_type: {}): {}",
            profile_uuid, update_type, settings.error());
        VAM_LOG_ERROR(kModule, "[AUTO-UPDATE] {} Failed to start graceful shutdown (update_type: {}): {}",
                      session_log_label(profile_uuid), update_type, settings.error());
        co_return err(settings.take_error());
    }
    std::optional<std::string> updated_mods;
    if (auto g = active_sessions.lock(); g.ok())
        if (auto it = (*g)->find(profile_uuid); it != (*g)->end()) updated_mods = it->second.updated_mods;
    const auto names = mod_names_of(updated_mods);
    std::string warning = update_type == "combined" ? update_settings->combined_update_message
                          : update_type == "mods"   ? update_settings->mod_update_message
                                                    : update_settings->game_update_message;
    if ((update_type == "combined" || update_type == "mods") && names)
        warning = replace_all(std::move(warning), "{mod_names}", joined(*names));
    settings->warning_message = warning;
    const std::string reason = reason_label(update_type, names);

    // Listening starts before the shutdown does: a countdown cancelled at once still ends the wait.
    auto completion = std::make_shared<Completion>();
    auto hub = app_handle.events;
    const auto on_event = [completion](bool completed) {
        return [completion, completed](const std::string& payload) {
            auto j = Json::parse(payload, nullptr, false);
            if (!j.is_string() || !completion->is_for(j.get<std::string>())) return;
            print_line_out(std::string(completed ? "Received shutdown completion for session: "
                                                 : "Received shutdown cancellation for session: ") +
                           j.get<std::string>());
            completion->offer(completed);
        };
    };
    const auto complete_id = hub->listen(std::string(ipc::event::shutdown_complete), on_event(true));
    const auto cancel_id = hub->listen(std::string(ipc::event::shutdown_cancelled), on_event(false));
    struct Unlisten {
        std::shared_ptr<ipc::EventHub> hub;
        std::uint64_t a, b;
        ~Unlisten() {
            hub->unlisten(a);
            hub->unlisten(b);
        }
    } unlisten{hub, complete_id, cancel_id};
    auto remember = [&](const std::string& id) {
        if (auto g = completion->session_id.lock(); g.ok()) **g = id;
    };

    // ---- The start: join a shutdown under way, or begin one of our own.
    auto registry = sm::shutdown_sessions_handle(app_handle);
    auto fail_start = [&](const std::string& e) {
        VAM_LOG_ERROR(kModule,
                      "[AUTO-UPDATE] Failed to start graceful shutdown with settings (profile_uuid: {}, "
                      "update_type: {}): {}",
                      profile_uuid, update_type, e);
        VAM_LOG_ERROR(kModule, "[AUTO-UPDATE] {} Failed to start graceful shutdown (update_type: {}): {}",
                      session_log_label(profile_uuid), update_type, e);
        return err(e);
    };
    // Joining happens under the registry lock: the countdown must neither restart the server in the
    // middle of the copy nor run an update check of its own.
    auto join_existing = [&](sm::ShutdownSessionMap& map) -> std::optional<std::string> {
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
    };
    std::optional<std::string> session_id;
    {
        auto g = registry->lock_sessions();
        if (!g.ok()) co_return fail_start(g.error());
        session_id = join_existing(**g);
        if (session_id) remember(*session_id);
    }
    if (!session_id) {
        auto main_db = app_handle.state->try_get<DbConn>();
        if (!main_db) co_return fail_start("Database lock error: no database connection");
        auto profiles =
            co_await with_db(main_db, [](database::Connection& c) { return database::get_all_profiles(c); });
        if (!profiles.ok()) co_return fail_start(profiles.error());
        std::optional<Profile> profile;
        for (auto& p : *profiles)
            if (p.uuid == profile_uuid) profile = std::move(p);
        if (!profile) co_return fail_start("Profile with UUID " + profile_uuid + " not found");
        const auto now = sm::unix_now_seconds();
        const std::uint64_t total =
            settings->timer_minutes > 0 ? static_cast<std::uint64_t>(settings->timer_minutes) * 60 : 0;
        sm::ShutdownSession s;
        s.profile_uuid = profile_uuid;
        s.tracking_id = profile->tracking_id;
        s.install_path = profile->install_path;
        s.reason = reason;
        s.start_time = now;
        s.total_duration_seconds = total;
        s.remaining_seconds = total;
        s.is_active = true;
        s.players_checked = settings->check_players_online;
        s.is_update_related = true;
        s.mode = sm::ShutdownMode::Graceful;
        s.shutdown_status = sm::ShutdownStatus::Countdown;
        bool joined_now = false;
        {
            auto g = registry->lock_sessions();
            if (!g.ok()) co_return fail_start(g.error());
            // Looked at again with the insert under one hold, so two starts never run two countdowns.
            if ((session_id = join_existing(**g))) {
                joined_now = true;
            } else {
                session_id = sm::make_session_id(profile_uuid, now);
                (**g)[*session_id] = s;
            }
            remember(*session_id);
        }
        if (!joined_now) {
            if (auto g = run->own_shutdown.lock(); g.ok()) **g = *session_id;
            if (auto st = status_service->update_status(profile->tracking_id, ServerStatus::Stopping);
                !st.ok())
                print_line_err(
                    "Failed to update server status to Stopping at auto-update graceful shutdown start: " +
                    st.error());
            if (auto crash = app_handle.state->try_get<CrashDetectionService>())
                crash->mark_user_shutdown(profile->tracking_id);
            VAM_LOG_INFO(
                kShutdownModule,
                "[SERVER][SHUTDOWN] Marked user-initiated shutdown for crash detection (auto-update): {} "
                "({})",
                profile->name, profile->tracking_id);
            if (server_control.run_countdown)
                server_control.run_countdown(*session_id, profile->install_path, *settings, app_handle);
        }
    }
    if (auto st = co_await set_stage(profile_uuid, "shutting_down", kWaiting); !st.ok()) co_return st;

    // ---- The wait.
    const std::int64_t minutes = settings->timer_minutes;
    const std::int64_t countdown = minutes * 60;
    const std::int64_t limit = countdown + kShutdownBuffer + kSafety;
    const std::string label = session_log_label(profile_uuid);
    VAM_LOG_INFO(kModule,
                 "[AUTO-UPDATE] {} Graceful shutdown timeout set to {} seconds (countdown: {} min = {}s, "
                 "shutdown buffer: {}s, safety: {}s)",
                 label, limit, minutes, countdown, kShutdownBuffer, kSafety);

    const auto clock = server_control.countdown_clock;
    const auto started = clock ? clock() : std::chrono::steady_clock::now();
    auto elapsed_seconds = [&] {
        const auto now = clock ? clock() : std::chrono::steady_clock::now();
        return std::chrono::duration_cast<std::chrono::seconds>(now - started).count();
    };
    auto profile_of = [this, &profile_uuid]() -> awaitable<std::optional<Profile>> {
        auto profiles =
            co_await with_db(db, [](database::Connection& c) { return database::get_all_profiles(c); });
        if (!profiles.ok()) co_return std::nullopt;
        for (auto& p : *profiles)
            if (p.uuid == profile_uuid) co_return std::move(p);
        co_return std::nullopt;
    };
    auto self = shared_from_this();
    auto is_offline = [&]() -> awaitable<std::optional<ServerStatus>> {
        auto p = co_await profile_of();
        if (!p) co_return std::nullopt;
        co_return co_await blocking([self, p] {
            const auto snapshot = commands::server_management::take_game_process_snapshot();
            return self->status_service
                ->detect_status(p->tracking_id, std::nullopt, p->install_path, snapshot)
                .status;
        });
    };
    auto failed = [&](const std::string& e) {
        VAM_LOG_ERROR(kModule,
                      "[AUTO-UPDATE] {} Failed during shutdown completion wait (shutdown_session: {}): {}",
                      label, *session_id, e);
        return err(e);
    };

    bool completed = false;
    for (;;) {
        const auto seen = completion->signal.generation();
        if (auto v = completion->take()) {
            if (*v) {
                VAM_LOG_INFO(kModule, "[AUTO-UPDATE] {} Graceful shutdown completed successfully", label);
                completed = true;
                break;
            }
            VAM_LOG_WARN(kModule,
                         "[AUTO-UPDATE] {} Graceful shutdown was cancelled by user (shutdown_session: {})",
                         label, *session_id);
            // Our own stop of a cancelled update is no user's cancel: the caller reports that.
            if (run->cancel_requested) co_return failed("Update was cancelled");
            co_return failed("Graceful shutdown was cancelled. Update process aborted.");
        }
        if (run->cancel_requested) co_return failed("Update was cancelled");
        co_await completion->signal.wait(seen, timings.shutdown_tick);
        if (completion->signal.generation() != seen) continue;  // a value came: taken at the top
        // A tick.
        if (auto progress = sm::get_shutdown_progress_by_session(*registry, *session_id); progress.ok()) {
            std::optional<AutoUpdateSession> entry;
            if (auto g = active_sessions.lock(); g.ok())
                if (auto it = (*g)->find(profile_uuid); it != (*g)->end()) entry = it->second;
            if (entry) {
                AutoUpdateProgress p;
                p.session = std::move(*entry);
                p.current_message = kWaiting;
                p.stage_description = "Shutting down server";
                p.progress_percentage =
                    10.0 + 40.0 * (static_cast<double>(progress->progress_percentage) / 100.0);
                if (auto e = ipc::emit::auto_update_progress(app_handle, p); !e.ok())
                    print_line_err("Failed to emit auto-update progress during shutdown: " + e.error());
            }
        }
        if (auto status = co_await is_offline(); status && *status == ServerStatus::Offline) {
            VAM_LOG_INFO(
                kModule,
                "[AUTO-UPDATE] {} Detected server offline during shutdown wait, advancing update pipeline",
                label);
            co_return Status{};
        }
        if (elapsed_seconds() >= limit) {
            VAM_LOG_ERROR(
                kModule,
                "[AUTO-UPDATE] {} Graceful shutdown timed out (shutdown_session: {}, timeout: {} seconds)",
                label, *session_id, limit);
            co_return failed("Graceful shutdown timed out after " + std::to_string(limit) + " seconds");
        }
    }
    (void)completed;
    for (int attempt = 1; attempt <= kVerifyChecks; ++attempt) {
        if (auto status = co_await is_offline(); status) {
            if (*status == ServerStatus::Offline) {
                VAM_LOG_INFO(kModule, "[AUTO-UPDATE] {} Server verified offline after graceful shutdown",
                             label);
                co_return Status{};
            }
            VAM_LOG_DEBUG(kModule,
                          "[AUTO-UPDATE] {} Still detected as {}, waiting for process to fully terminate... "
                          "(attempt {}/{})",
                          label, enum_name(*status), attempt, kVerifyChecks);
        }
        co_await sleep_for(timings.shutdown_verify_pause);
    }
    VAM_LOG_ERROR(
        kModule,
        "[AUTO-UPDATE] {} Graceful shutdown completed but server process still running after verification "
        "(shutdown_session: {})",
        label, *session_id);
    co_return failed("Graceful shutdown completed but server process still running");
}

}  // namespace vam
