#include "commands/server_management/start.hpp"

#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "commands/cmdline_commands.hpp"
#include "commands/firewall_commands/profile_rules.hpp"
#include "commands/run_cmd_commands.hpp"
#include "commands/server_management/console_lines.hpp"
#include "commands/server_management/log_backup.hpp"
#include "commands/server_management/start_ports.hpp"
#include "commands/server_management/update_helpers.hpp"
#include "commands/startup_settings_commands.hpp"
#include "database/profiles.hpp"
#include "database/startup_settings.hpp"
#include "logging/log.hpp"
#include "platform/server_process.hpp"
#include "services/crash_detection_service.hpp"
#include "services/local_bridge_config.hpp"
#include "services/server_status_service.hpp"
#include "services/steamcmd_runs.hpp"
#include "utils/atomic_write.hpp"
#include "utils/ini_file.hpp"
#include "utils/install_paths.hpp"
#include "utils/process_match.hpp"

namespace vam::commands::server_management {

namespace {

constexpr const char* kServerManagementStartLog = "commands::server_management::start";
constexpr const char* kServerManagementStartCommandsLog = "commands::server_management_commands";
constexpr const char* kStartupModule = "commands::startup_settings_commands";
constexpr int kTerminationWaitLimit = 30;

std::string prefix(const Profile& p) {
    return "[SERVER][START] [" + p.name + " (" + p.uuid + ")] ";
}

// Profiles whose start sequence runs now. The process test alone cannot keep two starts of one
// profile apart: both can pass it before either has launched anything, and two servers on one
// installation corrupt its saves. Process-wide, because every start path of the program comes here.
class StartGuard {
  public:
    static std::optional<StartGuard> claim(const std::string& uuid) {
        std::lock_guard l(mutex());
        if (!active().insert(uuid).second) return std::nullopt;
        return StartGuard(uuid);
    }
    StartGuard(StartGuard&& o) noexcept : uuid_(std::move(o.uuid_)) { o.uuid_.clear(); }
    StartGuard(const StartGuard&) = delete;
    ~StartGuard() {
        if (uuid_.empty()) return;
        std::lock_guard l(mutex());
        active().erase(uuid_);
    }

  private:
    explicit StartGuard(std::string uuid) : uuid_(std::move(uuid)) {}
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::set<std::string>& active() {
        static std::set<std::string> s;
        return s;
    }
    std::string uuid_;
};

// The ports of the starts in progress: two clashing profiles started at once (a bulk start) would
// both pass a check of running servers alone. The check and the claim happen under one lock.
class PortClaim {
  public:
    // The clash text, or the claim held until the start ends.
    static Result<PortClaim> claim(const Profile& self, const std::vector<Profile>& profiles) {
        std::lock_guard l(mutex());
        const StartPorts mine = read_start_ports(self.install_path);
        std::vector<PortHolder> holders;
        const auto snapshot = take_game_process_snapshot();
        for (const auto& other : profiles) {
            if (other.uuid == self.uuid) continue;
            if (auto it = claims().find(other.uuid); it != claims().end())
                holders.push_back(it->second);
            else if (!other.tracking_id.empty() && find_server_pid(other.tracking_id, snapshot))
                holders.push_back({other.name, read_start_ports(other.install_path, false)});
        }
        if (auto clash = port_clash(mine, holders)) return err(*clash);
        claims()[self.uuid] = PortHolder{self.name, mine};
        return PortClaim(self.uuid);
    }
    PortClaim(PortClaim&& o) noexcept : uuid_(std::move(o.uuid_)) { o.uuid_.clear(); }
    PortClaim(const PortClaim&) = delete;
    ~PortClaim() {
        if (uuid_.empty()) return;
        std::lock_guard l(mutex());
        claims().erase(uuid_);
    }

  private:
    explicit PortClaim(std::string uuid) : uuid_(std::move(uuid)) {}
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::map<std::string, PortHolder>& claims() {
        static std::map<std::string, PortHolder> m;
        return m;
    }
    std::string uuid_;
};

// ---- Installation preparation: every step reports its own outcome and the start goes on.

void prepare_staging(const Profile& p) {
    if (auto copied = utils::copy_staging_to_active(p.install_path); copied.ok()) {
        print_out("Configuration files copied from staging to active location");
        VAM_LOG_INFO(kServerManagementStartLog,
                     "{}Configuration files copied from staging to active location", prefix(p));
    } else {
        print_out("Warning: Failed to copy staging configs: " + copied.error());
        VAM_LOG_WARN(kServerManagementStartLog, "{}Failed to copy staging configs: {}", prefix(p),
                     copied.error());
    }
}

// The rules follow the profile's name and ports; a failure is reported and the start goes on.
void prepare_firewall(const Profile& p, DbConn& db) {
    if (auto reconciled = firewall_commands::reconcile_firewall_rules(p.uuid, p.name, p.install_path, db);
        reconciled.ok()) {
        VAM_LOG_INFO(kServerManagementStartLog, "{}Firewall rules configured successfully", prefix(p));
    } else {
        print_out("Warning: Firewall management failed: " + reconciled.error());
        VAM_LOG_WARN(kServerManagementStartLog, "{}Firewall management failed: {}", prefix(p),
                     reconciled.error());
    }
}

// What the start-up settings ask of this start, once the mod cache is dealt with; none when there is
// no row or it is disabled.
struct StartupPlan {
    std::string prefix;
    bool update_before_start = false;
};

[[nodiscard]] awaitable<Result<std::optional<StartupPlan>>> read_startup_plan(const Profile& p,
                                                                              std::shared_ptr<DbConn> db) {
    VAM_CO_TRY(auto name, co_await with_db(
                              db,
                              [uuid = p.uuid](database::Connection& c) -> Result<std::string> {
                                  return database::get_profile_name(c, uuid);
                              },
                              [](const std::string& e) {
                                  VAM_LOG_ERROR(kStartupModule, "[STARTUP_SETTINGS] Database lock error: {}",
                                                lock_cause(e));
                              }));
    const std::string sp = "[STARTUP_SETTINGS] [" + name + " (" + p.uuid + ")] ";
    VAM_LOG_INFO(kStartupModule, "{}Applying startup settings", sp);
    VAM_CO_TRY(
        auto row,
        co_await with_db(
            db, [uuid = p.uuid](database::Connection& c) { return database::read_startup_settings(c, uuid); },
            [sp](const std::string& e) {
                VAM_LOG_ERROR(kStartupModule, "{}Database lock error: {}", sp, lock_cause(e));
            }));
    if (!row) {
        VAM_LOG_DEBUG(kStartupModule, "{}No startup settings found", sp);
        co_return std::optional<StartupPlan>();
    }
    if (!row->enabled) {
        VAM_LOG_DEBUG(kStartupModule, "{}Startup settings disabled", sp);
        co_return std::optional<StartupPlan>();
    }
    if (row->delete_mods_before_start) {
        VAM_LOG_INFO(kStartupModule, "{}Delete mods before start is enabled, deleting mod cache folder", sp);
        auto deleted = co_await blocking([install = p.install_path] {
            return startup_settings_commands::delete_mod_cache_folder(install);
        });
        if (!deleted.ok())
            VAM_LOG_WARN(kStartupModule, "{}Failed to delete mod cache folder: {}", sp, deleted.error());
        else if (*deleted)
            VAM_LOG_INFO(kStartupModule, "{}Mod cache folder deleted successfully", sp);
        else
            VAM_LOG_INFO(kStartupModule, "{}Mod cache folder did not exist", sp);
    }
    co_return std::optional<StartupPlan>(StartupPlan{sp, row->update_before_start});
}

// The outcome of the start-up settings: whether an update was applied, and the reason the start
// must stop (a failed update copy left files of two builds in the installation).
struct StartupOutcome {
    bool applied = false;
    std::optional<std::string> stop;
};

[[nodiscard]] awaitable<Result<StartupOutcome>> apply_startup_settings(const ipc::AppHandle& app,
                                                                       const Profile& p,
                                                                       std::shared_ptr<DbConn> db) {
    VAM_CO_TRY(auto plan, co_await read_startup_plan(p, db));
    StartupOutcome out;
    if (!plan) co_return out;
    const std::string& sp = plan->prefix;
    if (plan->update_before_start) {
        VAM_LOG_INFO(kStartupModule, "{}Update before start is enabled, checking for updates...", sp);
        auto service = app.state ? app.state->try_get<ShutdownUpdateService>() : nullptr;
        if (!service) {
            VAM_LOG_WARN(kStartupModule,
                         "{}Automatic update service not available, skipping pre-start update", sp);
        } else if (service->has_active_session(p.uuid)) {
            VAM_LOG_INFO(kStartupModule,
                         "{}Skipping pre-start update - profile is already in an auto-update cycle", sp);
        } else {
            auto updated = co_await service->run_pre_start_update(p.uuid, "startup_settings");
            if (!updated.ok()) {
                VAM_LOG_ERROR(kStartupModule, "{}Pre-start update check failed: {}", sp, updated.error());
                // The old build still launches when nothing was replaced; a half-copied one does not.
                if (service->installation_left_mixed(p.uuid))
                    out.stop = updated.error() + ". " + std::string(kMixedInstallationAdvice);
            } else if (*updated) {
                VAM_LOG_INFO(kStartupModule, "{}Pre-start updates applied successfully", sp);
                out.applied = true;
            } else {
                VAM_LOG_INFO(kStartupModule, "{}No pre-start updates needed", sp);
            }
        }
    }
    VAM_LOG_INFO(kStartupModule, "{}Finished applying startup settings", sp);
    co_return out;
}

[[nodiscard]] awaitable<StartupOutcome> prepare_startup_settings(std::optional<ipc::AppHandle> app, Profile p,
                                                                 std::shared_ptr<DbConn> db) {
    if (!app) {
        VAM_LOG_DEBUG(kServerManagementStartLog, "{}No AppHandle available, skipping startup settings",
                      prefix(p));
        co_return StartupOutcome{};
    }
    auto applied = co_await apply_startup_settings(*app, p, db);
    if (applied.ok()) {
        VAM_LOG_INFO(kServerManagementStartLog,
                     "{}Startup settings applied successfully (pre-start update: {})", prefix(p),
                     bool_text(applied->applied));
        co_return std::move(applied).value();
    }
    print_out("Warning: Startup settings failed: " + applied.error());
    VAM_LOG_WARN(kServerManagementStartLog, "{}Startup settings failed: {}", prefix(p), applied.error());
    co_return StartupOutcome{};
}

void prepare_plugin_framework(const Profile& p) {
    if (configure_arkapi_console(p.install_path)) {
        print_out("ArkAPI detected and configured for profile: " + p.name);
        VAM_LOG_INFO(kServerManagementStartLog, "{}ArkAPI detected and configured", prefix(p));
    } else {
        print_out("ArkAPI not detected for profile: " + p.name);
        VAM_LOG_INFO(kServerManagementStartLog, "{}ArkAPI not detected, using standard executable",
                     prefix(p));
    }
}

// The plugin reads its config.json once when the server starts, so it has to name this profile and
// carry a real token before the launch.
void prepare_local_bridge(const Profile& p) {
    auto decision = decide_bridge_start_config(p.install_path, p.uuid);
    switch (decision.choice) {
        case BridgeStartConfig::NotInstalled:
            VAM_LOG_DEBUG(kServerManagementStartLog, "{}Local Bridge plugin not installed", prefix(p));
            return;
        case BridgeStartConfig::Created:
            VAM_LOG_INFO(kServerManagementStartLog, "{}Auto-configuring Local Bridge", prefix(p));
            break;
        case BridgeStartConfig::Regenerated:
            VAM_LOG_INFO(kServerManagementStartLog, "{}Regenerating Local Bridge token", prefix(p));
            break;
        case BridgeStartConfig::Kept:
            break;
    }
    if (auto saved = save_bridge_plugin_config(p.install_path, *decision.config); saved.ok())
        VAM_LOG_INFO(kServerManagementStartLog, "{}Local Bridge auto-configured - Pipe: {}{}", prefix(p),
                     kBridgePipePrefix, decision.config->server_uuid);
    else
        VAM_LOG_WARN(kServerManagementStartLog, "{}Failed to configure Local Bridge: {}", prefix(p),
                     saved.error());
}

void prepare_run_cmd(const Profile& p, DbConn& db) {
    if (auto rebuilt = rebuild_profile_run_cmd(p, &db); rebuilt.ok()) {
        print_out("Run command regenerated with correct executable");
        VAM_LOG_INFO(kServerManagementStartLog, "{}Run command regenerated", prefix(p));
    } else {
        print_out("Warning: Failed to regenerate run command: " + rebuilt.error());
        VAM_LOG_WARN(kServerManagementStartLog, "{}Failed to regenerate run command: {}", prefix(p),
                     rebuilt.error());
    }
}

// The steps of the preparation in their order; the update before the start is awaited in the start
// task between the blocking parts. What stops the start, if anything.
[[nodiscard]] awaitable<std::optional<std::string>> prepare_installation(const Profile& p,
                                                                         std::shared_ptr<DbConn> db,
                                                                         std::optional<ipc::AppHandle> app) {
    co_await blocking([p, db] {
        prepare_staging(p);
        prepare_firewall(p, *db);
    });
    auto startup = co_await prepare_startup_settings(app, p, db);
    if (startup.stop) co_return startup.stop;
    co_await blocking([p, db] {
        prepare_plugin_framework(p);
        prepare_local_bridge(p);
        prepare_run_cmd(p, *db);
    });
    co_return std::nullopt;
}

// The files are being replaced or checked by a verification or an update now.
bool files_busy(const std::optional<ipc::AppHandle>& app, const StartObjects& o, const std::string& uuid) {
    if (o.markers && MarkerManager::is_marked(o.markers->pre_start_updating, uuid)) return true;
    if (!app || !app->state) return false;
    if (steamcmd_runs_handle(*app)->is_verifying(uuid)) return true;
    auto service = app->state->try_get<ShutdownUpdateService>();
    return service && service->files_being_updated(uuid);
}

// An update stopped while it copied files (the application ended meanwhile): a start waits for a
// verification of the files.
bool files_unverified(const std::optional<ipc::AppHandle>& app, const std::string& uuid) {
    auto service = app && app->state ? app->state->try_get<ShutdownUpdateService>() : nullptr;
    return service && service->needs_verification(uuid);
}

// The profile and every profile beside it (the port check needs the others).
Result<std::pair<Profile, std::vector<Profile>>> find_profile(DbConn& db, const std::string& uuid) {
    VAM_TRY(auto guard, db.lock_db());
    VAM_TRY(auto profiles, database::get_all_profiles(*guard));
    for (auto& p : profiles)
        if (p.uuid == uuid) return std::pair{p, profiles};
    return err("Profile with UUID " + uuid + " not found");
}

// What a launch of the script would miss: none, or the error that names the missing file (the
// system's own "no such file" would not say which).
std::optional<std::string> missing_launch_file(const std::filesystem::path& script,
                                               const std::string& install_path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(script, ec))
        return "run.cmd file not found at " + script.string() +
               ". Please ensure the profile is properly configured.";
    auto text = utils::read_file_bytes(script);
    if (!text.ok()) return std::nullopt;  // the launch reports an unreadable script itself
    auto line = platform::read_launch_line(*text);
    if (!line.ok()) return std::nullopt;
    std::filesystem::path program = line->program;
    if (program.is_relative()) program = std::filesystem::path(install_path) / program;
    if (!std::filesystem::exists(program, ec))
        return "Server executable not found at " + program.string() +
               ". Please ensure the game is installed for this profile.";
    return std::nullopt;
}

}  // namespace

[[nodiscard]] awaitable<bool> update_before_start_planned(std::shared_ptr<DbConn> db, std::string uuid) {
    co_return co_await with_db(
        std::move(db),
        [uuid](database::Connection& c) {
            auto row = database::read_startup_settings(c, uuid);
            return row.ok() && *row && (*row)->enabled && (*row)->update_before_start;
        },
        [](const std::string&) { return false; });
}

namespace {

// The profile and every profile beside it; one not found fails the start.
[[nodiscard]] awaitable<Result<std::pair<Profile, std::vector<Profile>>>> find_start_profile(
    std::shared_ptr<DbConn> db, std::string uuid) {
    auto found = co_await blocking([db, uuid] { return find_profile(*db, uuid); });
    if (!found.ok())
        VAM_LOG_ERROR(kServerManagementStartLog, "[SERVER] Failed to start server: {}", found.error());
    co_return found;
}

// The files are neither replaced, checked nor left unverified, and no other start of the profile
// runs; the claim is held until the start ends.
Result<StartGuard> claim_start(const std::optional<ipc::AppHandle>& app, const StartObjects& o,
                               const Profile& profile, const std::string& p) {
    // Asked before the start claim: a second start during a start's update before it is refused
    // for the update, not as a start already under way.
    auto busy = [&] {
        if (!files_busy(app, o, profile.uuid)) return false;
        VAM_LOG_WARN(kServerManagementStartLog, "{}{}", p, kFilesBusyText);
        return true;
    };
    if (busy()) return err(std::string(kFilesBusyText));
    auto guard = StartGuard::claim(profile.uuid);
    if (!guard) {
        VAM_LOG_WARN(kServerManagementStartLog, "{}Server is already starting", p);
        return err("Server is already running");
    }
    // Again under the claim: an update may have begun between the first test and the claim.
    if (busy()) return err(std::string(kFilesBusyText));
    if (files_unverified(app, profile.uuid)) {
        VAM_LOG_WARN(kServerManagementStartLog, "{}{}", p, kMixedInstallationAdvice);
        return err(std::string(kMixedInstallationAdvice));
    }
    return std::move(*guard);
}

// Restart hand-over: a restart marked the profile before it stopped the server. Whether it did;
// the marker is cleared.
bool take_pending_restart(const StartObjects& o, const std::string& uuid, const std::string& p) {
    if (!o.markers || !MarkerManager::is_marked(o.markers->pending_restart, uuid)) return false;
    VAM_LOG_INFO(kServerManagementStartLog, "{}Pending restart marker found", p);
    if (auto cleared = o.markers->clear_pending_restart(uuid); !cleared.ok())
        VAM_LOG_WARN(kServerManagementStartLog, "[SERVER][START] Failed to clear pending restart marker: {}",
                     cleared.error());
    return true;
}

// The stopped server's process may still be ending: its end is awaited for a while.
[[nodiscard]] awaitable<Status> wait_for_previous_instance(const StartObjects& o, std::string tid,
                                                           const std::string& p,
                                                           const StartTimings& timings) {
    const bool running = co_await blocking([tid] { return is_server_process_running(tid); });
    if (!running) co_return Status{};
    VAM_LOG_WARN(kServerManagementStartLog,
                 "{}Process still running despite pending restart marker, waiting for termination", p);
    std::uint32_t attempt = 0;
    for (;;) {
        const bool still = co_await blocking([tid] { return is_server_process_running(tid); });
        if (!still || attempt >= kTerminationWaitLimit) break;
        ++attempt;
        co_await sleep_for(timings.termination_poll);
        VAM_LOG_DEBUG(kServerManagementStartLog,
                      "[SERVER][START] Waiting for process termination... attempt {}/{}", attempt,
                      kTerminationWaitLimit);
    }
    if (co_await blocking([tid] { return is_server_process_running(tid); })) {
        VAM_LOG_ERROR(kServerManagementStartLog,
                      "{}Server process still running after {} seconds - cannot start new instance", p,
                      kTerminationWaitLimit);
        o.status->clear_pre_start_hold(tid);
        co_return err("Cannot start server: previous instance still running after " +
                      std::to_string(kTerminationWaitLimit) +
                      " seconds. Please wait for it to fully terminate or stop it manually.");
    }
    VAM_LOG_INFO(kServerManagementStartLog, "{}Process terminated after {} seconds, proceeding with start", p,
                 attempt);
    co_return Status{};
}

// No process of the profile runs, or it is one a restart stopped and it ends in time.
[[nodiscard]] awaitable<Status> ensure_no_running_instance(const StartObjects& o, const Profile& profile,
                                                           const std::string& p,
                                                           const StartTimings& timings) {
    const std::string& tid = profile.tracking_id;
    if (take_pending_restart(o, profile.uuid, p))
        co_return co_await wait_for_previous_instance(o, tid, p, timings);
    if (co_await blocking([tid] { return is_server_process_running(tid); })) {
        VAM_LOG_WARN(kServerManagementStartLog, "{}Server is already running", p);
        // A bulk start may have put the server under the hold before handing it here.
        o.status->clear_pre_start_hold(tid);
        co_return err("Server is already running");
    }
    co_return Status{};
}

[[nodiscard]] awaitable<Result<PortClaim>> claim_ports(const StartObjects& o, const Profile& profile,
                                                       const std::vector<Profile>& all_profiles,
                                                       const std::string& p) {
    auto ports =
        co_await blocking([profile, all_profiles] { return PortClaim::claim(profile, all_profiles); });
    if (!ports.ok()) {
        VAM_LOG_WARN(kServerManagementStartLog, "{}{}", p, ports.error());
        o.status->clear_pre_start_hold(profile.tracking_id);
    }
    co_return ports;
}

// The hold and the early status go up before the preparation, which may update the game first;
// whether an update before the start is planned, or what stopped the start.
[[nodiscard]] awaitable<Result<bool>> prepare_start(const StartObjects& o,
                                                    const std::optional<ipc::AppHandle>& app,
                                                    const Profile& profile, const std::string& p) {
    const std::string& tid = profile.tracking_id;
    o.status->set_pre_start_hold(tid);
    const bool update_planned = co_await update_before_start_planned(o.db, profile.uuid);
    if (auto early = o.status->update_status(
            tid, update_planned ? ServerStatus::CheckingUpdates : ServerStatus::Starting);
        !early.ok())
        VAM_LOG_WARN(kServerManagementStartLog, "{}Failed to set early status: {}", p, early.error());
    if (update_planned) co_await asio::post(co_await asio::this_coro::executor, use_awaitable);

    if (auto stop = co_await prepare_installation(profile, o.db, app)) {
        VAM_LOG_ERROR(kServerManagementStartLog, "{}{}", p, *stop);
        o.status->clear_pre_start_hold(tid);
        co_return err(*stop);
    }
    co_return update_planned;
}

[[nodiscard]] awaitable<Status> check_launch_files(const StartObjects& o, const Profile& profile,
                                                   const std::string& p,
                                                   const std::filesystem::path& script) {
    if (auto missing = co_await blocking(
            [script, install = profile.install_path] { return missing_launch_file(script, install); })) {
        VAM_LOG_ERROR(kServerManagementStartLog, "{}{}", p, *missing);
        o.status->clear_pre_start_hold(profile.tracking_id);
        co_return err(*missing);
    }
    co_return Status{};
}

// The log of the last run is kept aside and the status reads Starting as the hold ends.
[[nodiscard]] awaitable<void> enter_starting(const StartObjects& o, const Profile& profile,
                                             const std::string& p, bool update_planned) {
    const std::string& tid = profile.tracking_id;
    co_await blocking([profile] { backup_server_log(profile.install_path, profile.name, profile.uuid); });
    if (!update_planned) o.status->clear_alert_dedup(tid);
    if (auto starting = o.status->update_status(tid, ServerStatus::Starting); !starting.ok()) {
        print_err("Failed to update server status to Starting: " + starting.error());
        VAM_LOG_ERROR(kServerManagementStartLog, "{}Failed to update status to Starting: {}", p,
                      starting.error());
    }
    o.status->clear_pre_start_hold(tid);
}

// The launched process's id; a launch that fails leaves the server Offline.
[[nodiscard]] awaitable<Result<std::uint32_t>> launch_server(const StartObjects& o, const Profile& profile,
                                                             const std::string& p,
                                                             const std::filesystem::path& script) {
    VAM_LOG_INFO(kServerManagementStartLog, "{}Executing run.cmd at {}", p, script.string());
    auto launched = co_await blocking(
        [script, install = profile.install_path] { return platform::launch_run_cmd(script, install); });
    if (launched.ok()) co_return *launched;
    VAM_LOG_ERROR(kServerManagementStartLog, "{}Failed to start server process: {}", p, launched.error());
    o.status->clear_pre_start_hold(profile.tracking_id);
    if (auto off = o.status->update_status(profile.tracking_id, ServerStatus::Offline); !off.ok()) {
        print_err("Failed to update server status to Offline after start error: " + off.error());
        VAM_LOG_ERROR(kServerManagementStartLog, "{}Failed to update status to Offline: {}", p, off.error());
    }
    co_return err("Failed to start server: " + launched.error());
}

// The status is reconciled, the stored priority and CPU cores applied once the process is up, and
// the crash watch told of the start.
[[nodiscard]] awaitable<void> follow_up_launch(const StartObjects& o, const Profile& profile,
                                               std::uint32_t pid, const StartTimings& timings) {
    const std::string& tid = profile.tracking_id;
    spawn(reconcile_status_after_start(o.status, tid, profile.name, timings.after_start),
          "status reconciliation");
    using Tuning = std::pair<std::optional<std::vector<std::uint32_t>>, std::optional<std::string>>;
    auto tuning = co_await with_db(
        o.db,
        [tid](database::Connection& c) {
            Tuning out;
            if (auto cores = database::get_cpu_affinity_by_tracking_id(c, tid);
                cores.ok() && *cores && !(*cores)->empty())
                out.first = **cores;
            if (auto priority = database::get_process_priority_by_tracking_id(c, tid); priority.ok())
                out.second = *priority;
            return out;
        },
        [](const std::string&) { return Tuning{}; });
    spawn(apply_priority_and_affinity_after_start(tid, profile.install_path, profile.name, tuning.second,
                                                  tuning.first, timings.after_start),
          "priority and affinity");
    if (o.crash) o.crash->mark_server_launched(profile.uuid, tid, pid);
}

}  // namespace

[[nodiscard]] awaitable<Status> start_server_impl(std::string profile_uuid, StartObjects o,
                                                  std::optional<ipc::AppHandle> app, StartTimings timings) {
    VAM_CO_TRY(auto found, co_await find_start_profile(o.db, profile_uuid));
    const Profile profile = std::move(found.first);
    const std::vector<Profile> all_profiles = std::move(found.second);
    const std::string p = prefix(profile);
    VAM_LOG_INFO(kServerManagementStartLog, "{}Attempting to start server", p);

    VAM_CO_TRY(const StartGuard guard, claim_start(app, o, profile, p));
    VAM_CO_TRY_VOID(co_await ensure_no_running_instance(o, profile, p, timings));
    VAM_CO_TRY(const PortClaim ports, co_await claim_ports(o, profile, all_profiles, p));
    VAM_CO_TRY(const bool update_planned, co_await prepare_start(o, app, profile, p));
    const auto script = utils::run_cmd_path(profile.install_path);
    VAM_CO_TRY_VOID(co_await check_launch_files(o, profile, p, script));
    co_await enter_starting(o, profile, p, update_planned);
    VAM_CO_TRY(const std::uint32_t pid, co_await launch_server(o, profile, p, script));
    co_await follow_up_launch(o, profile, pid, timings);
    VAM_LOG_INFO(kServerManagementStartLog, "{}Server process started successfully", p);
    co_return Status{};
}

[[nodiscard]] awaitable<Status> start_server_with_state(ipc::AppHandle app, std::string profile_uuid,
                                                        StartObjects objects) {
    co_return co_await start_server_impl(std::move(profile_uuid), std::move(objects), std::move(app));
}

[[nodiscard]] awaitable<Status> start_server_logged(ipc::AppHandle app, std::string profile_uuid,
                                                    StartObjects objects) {
    VAM_LOG_INFO(kServerManagementStartCommandsLog, "[SERVER-MGMT] Starting server for profile UUID: {}",
                 profile_uuid);
    co_return co_await start_server_with_state(std::move(app), std::move(profile_uuid), std::move(objects));
}

StartObjects start_objects_of(const ipc::AppHandle& app) {
    StartObjects o;
    if (!app.state) return o;
    o.db = app.state->try_get<DbConn>();
    o.status = app.state->try_get<ServerStatusService>();
    o.crash = app.state->try_get<CrashDetectionService>();
    o.markers = app.state->try_get<MarkerManager>();
    return o;
}

awaitable<Status> StartPath::start_server(std::string profile_uuid) {
    co_return co_await start_server_logged(app_, std::move(profile_uuid), start_objects_of(app_));
}

awaitable<Status> StartPath::restart_server(std::string profile_uuid) {
    co_return co_await start_server_with_state(app_, std::move(profile_uuid), start_objects_of(app_));
}

}  // namespace vam::commands::server_management
