#include "services/auto_update_service.hpp"

#include "database/auto_update.hpp"
#include "database/closing.hpp"
#include "database/db_manager.hpp"
#include "database/profiles.hpp"
#include "ipc/event_list.hpp"
#include "ipc/events.hpp"
#include "logging/log.hpp"
#include "runtime/app_state.hpp"
#include "services/steamcmd_runs.hpp"
#include "utils/console.hpp"

namespace vam {

namespace {
constexpr const char* kAutoUpdateServiceServiceLog = "services::auto_update_service";
}  // namespace

AutoUpdateService::AutoUpdateService(ipc::AppHandle app, std::shared_ptr<DbConn> db_,
                                     std::shared_ptr<ServerStatusService> status, MarkerManager markers,
                                     std::shared_ptr<HttpClient> http, std::shared_ptr<AsyncMutex> cache_lock,
                                     std::shared_ptr<LaunchOptionsFile> options)
    : app_handle(std::move(app)),
      db(std::move(db_)),
      status_service(std::move(status)),
      marker_manager(std::move(markers)),
      http_client(std::move(http)),
      cache_update_lock(std::move(cache_lock)),
      launch_options(std::move(options)) {}

bool AutoUpdateService::is_running() {
    return MarkerManager::read_flag(marker_manager.auto_update_running);
}

std::optional<std::uint64_t> AutoUpdateService::get_next_check() {
    auto g = next_check_at.lock();
    if (!g.ok()) return std::nullopt;
    return **g;
}

namespace auto_update {

double stage_progress_percentage(std::string_view stage) {
    if (stage == kStageCheckingUpdates) return 5.0;
    if (stage == kStagePreparingShutdown) return 10.0;
    if (stage == kStageShuttingDown) return 25.0;
    if (stage == kStageUpdatingGame) return 50.0;
    if (stage == kStageUpdatingCache) return 70.0;
    if (stage == kStageStartingServer) return 85.0;
    if (stage == kStageCompleted) return 100.0;
    return 0.0;
}

std::string_view stage_user_text(std::string_view stage) {
    if (stage == kStageCheckingUpdates) return "Checking for updates...";
    if (stage == kStagePreparingShutdown) return "Preparing for shutdown...";
    if (stage == kStageShuttingDown) return "Waiting for graceful shutdown to complete...";
    if (stage == kStageUpdatingGame) return "Updating game files...";
    if (stage == kStageUpdatingCache) return "Updating cache...";
    if (stage == kStageStartingServer) return "Starting server...";
    if (stage == kStageCompleted) return "Update completed";
    if (stage == kStageFailed) return "Update failed";
    return "Processing...";
}

}  // namespace auto_update

std::optional<AutoUpdateProgress> AutoUpdateService::update_stage_description(
    const std::string& profile_uuid) {
    std::optional<AutoUpdateSession> session;
    if (auto g = active_sessions.lock(); g.ok())
        if (auto it = (*g)->find(profile_uuid); it != (*g)->end()) session = it->second;
    if (!session) return std::nullopt;
    AutoUpdateProgress p;
    const std::string text(auto_update::stage_user_text(session->current_stage));
    p.progress_percentage = auto_update::stage_progress_percentage(session->current_stage);
    p.session = std::move(*session);
    p.current_message = text;
    p.stage_description = text;
    return p;
}

awaitable<Status> AutoUpdateService::set_stage(std::string profile_uuid, std::string stage,
                                               std::string message) {
    // The stage changes in memory first; the row and the pages follow from that copy.
    std::optional<AutoUpdateSession> copy;
    {
        auto g = active_sessions.lock();
        if (!g.ok()) co_return err("Failed to lock active sessions: " + g.error());
        if (auto it = (*g)->find(profile_uuid); it != (*g)->end()) it->second.current_stage = stage;
    }
    {
        auto g = active_sessions.lock();
        if (!g.ok()) co_return err("Failed to lock active sessions: " + g.error());
        if (auto it = (*g)->find(profile_uuid); it != (*g)->end()) copy = it->second;
    }
    if (!copy) co_return Status{};
    auto self = shared_from_this();
    co_return co_await blocking([self, uuid = std::move(profile_uuid), stage = std::move(stage),
                                 message = std::move(message), copy = std::move(*copy)]() -> Status {
        auto guard = self->db->lock_db();
        if (!guard.ok()) return err(guard.take_error());
        if (auto written = database::update_active_auto_update_session(**guard, copy); !written.ok()) {
            VAM_LOG_ERROR(
                kAutoUpdateServiceServiceLog,
                "[AUTO-UPDATE] Failed to update session stage in database (profile_uuid: {}, stage: "
                "{}): {}",
                uuid, stage, written.error());
            return err(written.take_error());
        }
        AutoUpdateProgress progress;
        if (auto g = self->active_sessions.lock(); g.ok()) {
            auto it = (*g)->find(uuid);
            progress.session = it != (*g)->end() ? it->second : copy;
        } else {
            progress.session = copy;
        }
        progress.current_message = message;
        progress.stage_description = message;
        progress.progress_percentage = auto_update::stage_progress_percentage(stage);
        // Pushed while the row's write is still held, so the pages see the stages in the order written.
        if (auto emitted = ipc::emit::auto_update_progress(self->app_handle, progress); !emitted.ok())
            print_line_err("Failed to emit auto-update progress: " + emitted.error());
        return {};
    });
}

std::string AutoUpdateService::profile_label(const std::string& profile_uuid) {
    std::optional<Profile> profile;
    if (auto guard = db->lock_db(); guard.ok())
        profile = database::find_profile_by_uuid(**guard, profile_uuid);
    if (!profile) return "[PROFILE: unknown (" + profile_uuid + ")]";
    return profile_label(*profile);
}

std::string AutoUpdateService::profile_label(const Profile& profile) {
    return "[PROFILE: " + profile.name + " (" + profile.uuid + ")] [TRACKING: " + profile.tracking_id + "]";
}

std::string AutoUpdateService::session_log_label(const std::string& profile_uuid) {
    std::string label = profile_label(profile_uuid);
    if (auto g = active_sessions.lock(); g.ok())
        if (auto it = (*g)->find(profile_uuid); it != (*g)->end())
            label += " [SESSION: " + std::to_string(it->second.id) + "]";
    return label;
}

[[nodiscard]] awaitable<void> cleanup_stuck_update_sessions_at_launch(SetupContext ctx) {
    auto service = ctx.app.state->try_get<AutoUpdateService>();
    if (!service) co_return;
    if (auto done = co_await service->cleanup_stuck_sessions(); !done.ok())
        print_line_err("Failed to cleanup stuck update sessions: " + done.error());
}

[[nodiscard]] awaitable<void> expire_timed_out_update_sessions_at_launch(SetupContext ctx) {
    auto service = ctx.app.state->try_get<AutoUpdateService>();
    if (!service) co_return;
    co_await expire_timed_out_update_sessions(std::move(service));
}

void build_auto_update_service(SetupContext& ctx) {
    auto conn = database::DatabaseManager::create_connection(ctx.database_path);
    if (!conn.ok()) fatal("Failed to initialize auto-update database connection: " + conn.error());
    auto own = std::make_shared<DbConn>(std::move(conn).value());
    database::close_under_lock_at_exit(own);
    auto service = std::make_shared<AutoUpdateService>(
        ctx.app, std::move(own), ctx.app.state->try_get<ServerStatusService>(), ctx.markers, ctx.http_client,
        steamcmd_runs_handle(ctx.app)->cache_update_lock, ctx.app.state->try_get<LaunchOptionsFile>());
    ctx.manage<UpdateAlertInfo>(service);
    ctx.manage<ShutdownUpdateService>(service);
    ctx.manage(std::move(service));
}

}  // namespace vam
