#include "commands/steamcmd_commands/verify.hpp"

#include <filesystem>

#include "commands/server_management/update_helpers.hpp"
#include "commands/steamcmd_commands.hpp"
#include "commands/steamcmd_commands/install.hpp"
#include "commands/steamcmd_commands/safe_remove.hpp"
#include "commands/steamcmd_commands/verify_runner.hpp"
#include "database/profiles.hpp"
#include "database/settings.hpp"
#include "ipc/event_list.hpp"
#include "ipc/events.hpp"
#include "logging/log.hpp"
#include "markers/server_state.hpp"
#include "model/error_text.hpp"
#include "platform/os_error.hpp"
#include "services/long_work.hpp"
#include "services/steamcmd_runs.hpp"
#include "utils/console.hpp"
#include "utils/process_match.hpp"

namespace vam::commands::steamcmd_commands {

namespace fs = std::filesystem;

namespace {

struct VerifyTarget {
    std::string install_path;
    std::string tracking_id;
};

[[nodiscard]] awaitable<Result<VerifyTarget>> find_target(std::shared_ptr<DbConn> db,
                                                          std::string profile_uuid) {
    co_return co_await with_db(db, [profile_uuid](database::Connection& c) -> Result<VerifyTarget> {
        auto profiles = database::get_all_profiles(c);
        if (!profiles.ok()) return err("Failed to get profiles: " + profiles.error());
        for (const auto& p : *profiles)
            if (p.uuid == profile_uuid) return VerifyTarget{p.install_path, p.tracking_id};
        return err("Profile not found: " + profile_uuid);
    });
}

[[nodiscard]] awaitable<Result<std::string>> cache_directory_of(std::shared_ptr<DbConn> db) {
    co_return co_await with_db(db, [](database::Connection& c) -> Result<std::string> {
        auto dir = database::read_cache_directory(c);
        if (!dir.ok()) return err("Failed to get cache directory: " + dir.error());
        return dir;
    });
}

void emit_install_status(const ipc::AppHandle& app, bool installed, bool installing) {
    (void)ipc::emit::steamcmd_status_changed(app, SteamCmdInstallStatus{installed, installing});
}

// SteamCMD is made complete, installing it when needed. The flag is claimed by test-and-set: while a
// download_steamcmd installs, this waits for it and installs only when that one left SteamCMD
// incomplete.
[[nodiscard]] awaitable<Status> ensure_steamcmd_for_verification(const ipc::AppHandle& app,
                                                                 const std::string& profile_uuid,
                                                                 const std::string& cache,
                                                                 std::shared_ptr<DbConn> db,
                                                                 const SteamCmdLimits& limits) {
    auto markers = app.state->try_get<MarkerManager>();
    auto flag = markers ? markers->steamcmd_installing : std::make_shared<std::atomic<bool>>(false);
    bool told = false;
    while (!steamcmd_complete(cache)) {
        if (flag->exchange(true)) {
            if (!std::exchange(told, true))
                emit_verification_progress(app, profile_uuid, "Verifying Files", 0, kWaitingForSteamCmd);
            co_await sleep_for(limits.installing_poll);
            continue;
        }
        VAM_LOG_INFO(kSteamcmdCommandsBootstrapLog,
                     "[STEAMCMD] SteamCMD not found or incomplete, downloading automatically...");
        emit_install_status(app, false, true);
        auto options = co_await bootstrap_options(db);
        auto installed = co_await ensure_steamcmd_installed(cache, std::move(options));
        const bool complete = steamcmd_complete(cache);
        flag->store(false);
        emit_install_status(app, complete, false);
        if (!installed.ok()) co_return installed;
        VAM_LOG_INFO(kSteamcmdCommandsBootstrapLog,
                     "[STEAMCMD] SteamCMD downloaded and installed successfully");
        break;
    }
    co_return Status{};
}

void set_status(ServerStatusService* status, const std::string& tracking_id, ServerStatus to,
                const std::string& warning) {
    if (!status) return;
    if (auto set = status->update_status(tracking_id, to); !set.ok()) print_line_out(warning + set.error());
}

// Deletes the installation's own record of the app's state. Nothing outside the installation is
// reached: no link on the way is followed.
[[nodiscard]] awaitable<Status> clear_install_app_state(std::string install_path) {
    co_return co_await blocking([install_path]() -> Status {
        VAM_LOG_INFO(kSteamcmdCommandsBootstrapLog,
                     "[STEAMCMD] Clearing corrupted app state files in server installation at: {}",
                     install_path);
        const fs::path root(install_path);
        int cleared = 0;
        const fs::path manifest = root / "steamapps" / (std::string("appmanifest_") + kAppId + ".acf");
        if (entry_exists(manifest)) {
            print_line_out("Found server app manifest at: " + manifest.string());
            if (leaves_root(root, manifest))
                return err(std::string("Failed to delete server app manifest: ") + kLeavesRootText);
            if (auto ec = remove_file_entry(manifest))
                return err("Failed to delete server app manifest: " + platform::os_error_text(ec));
            ++cleared;
        }
        const fs::path downloading = root / "steamapps" / "downloading" / kAppId;
        if (entry_exists(downloading)) {
            print_line_out("Found server downloading state at: " + downloading.string());
            if (leaves_root(root, downloading))
                return err(std::string("Failed to delete server downloading state: ") + kLeavesRootText);
            if (auto ec = remove_tree(downloading))
                return err("Failed to delete server downloading state: " + platform::os_error_text(ec));
            ++cleared;
        }
        if (cleared > 0)
            VAM_LOG_INFO(kSteamcmdCommandsBootstrapLog,
                         "[STEAMCMD] Cleared {} corrupted app state file(s) from server installation",
                         cleared);
        else
            VAM_LOG_DEBUG(kSteamcmdCommandsBootstrapLog,
                          "[STEAMCMD] No corrupted app state files found in server installation");
        return {};
    });
}

// Holds the profile's verification claim for as long as it lives.
struct VerificationClaim {
    std::shared_ptr<SteamCmdRuns> runs;
    std::string uuid;
    ~VerificationClaim() {
        if (runs) runs->release_verification(uuid);
    }
};

}  // namespace

[[nodiscard]] awaitable<Status> run_server_verification(ipc::AppHandle app, std::string profile_uuid,
                                                        std::shared_ptr<DbConn> db,
                                                        std::shared_ptr<ServerStatusService> status) {
    VAM_CO_TRY(VerifyTarget target, co_await find_target(db, profile_uuid));
    {
        std::error_code ec;
        if (!fs::exists(fs::status(target.install_path, ec)))
            co_return err("Install directory does not exist: " + target.install_path);
    }
    VAM_CO_TRY(std::string cache, co_await cache_directory_of(db));
    const SteamCmdLimits limits = steamcmd_limits(app);
    VAM_CO_TRY_VOID(co_await ensure_steamcmd_for_verification(app, profile_uuid, cache, db, limits));

    const std::string exe = layout::steamcmd_exe(cache).string();
    print_line_out("Starting ARK server file verification...");
    print_line_out("SteamCMD: " + exe);
    print_line_out("Install Path: " + target.install_path);
    print_line_out(std::string("App ID: ") + kAppId);

    set_status(status.get(), target.tracking_id, ServerStatus::Verifying,
               "Warning: Failed to update server status to Verifying: ");
    emit_verification_progress(app, profile_uuid, "Verifying Files", 0, "Starting file verification...");
    const auto args = app_update_args(target.install_path);
    print_line_out("Running SteamCMD with verify args: " + quoted_list(args));

    Result<VerifyRunOutcome> run = err("");
    {
        // One SteamCMD at a time on its folder; a verification queued behind another run says so.
        auto turn = co_await steamcmd_turn(app, cache, [&] {
            emit_verification_progress(app, profile_uuid, "Verifying Files", 0, kWaitingForSteamCmd);
        });
        try {
            run = co_await blocking(
                [&] { return run_steamcmd_verify_blocking(app, profile_uuid, exe, args, limits); });
        } catch (const std::exception& e) {
            run = err(std::string("SteamCMD verification task failed: ") + e.what());
        }
    }

    const std::string& tid = target.tracking_id;
    auto failed = [&](const std::string& warning, std::string text) -> Status {
        set_status(status.get(), tid, ServerStatus::Offline, warning);
        emit_verification_progress(app, profile_uuid, "Error", 0, "Verification failed");
        return err(std::move(text));
    };
    if (!run.ok())
        co_return failed("Warning: Failed to set server status to Offline after verification failure: ",
                         run.error());
    if (run->error_seen)
        co_return failed("Warning: Failed to set server status to Offline after verification error: ",
                         run->failure_message);
    if (!run->ended_by_signal && (run->exit_ok || run->success_seen)) {
        print_line_out("✅ ARK server file verification completed");
        if (auto updates =
                app.state ? app.state->try_get<server_management::ShutdownUpdateService>() : nullptr)
            updates->files_verified(profile_uuid);
        co_await sleep_for(limits.verify_settle);
        set_status(status.get(), tid, ServerStatus::Offline,
                   "Warning: Failed to set server status to Offline after verification completion: ");
        if (!run->success_seen)
            emit_verification_progress(app, profile_uuid, "Complete", 100, "File verification completed!");
        (void)ipc::emit::server_installation_complete(app, {target.install_path});
        co_return Status{};
    }
    const std::string_view stderr_text = trim_whitespace(run->stderr_text);
    co_return failed(
        "Warning: Failed to set server status to Offline after verification failure: ",
        !stderr_text.empty()
            ? "SteamCMD verification failed: " + run->stderr_text
            : std::string("SteamCMD verification failed. The server files may be corrupted or not "
                          "properly installed."));
}

[[nodiscard]] awaitable<Status> verify_server_files_impl(ipc::AppHandle app, std::string profile_uuid,
                                                         std::shared_ptr<DbConn> db,
                                                         std::shared_ptr<ServerStatusService> status) {
    VAM_LOG_INFO(kSteamcmdCommandsBootstrapLog, "[STEAMCMD] Verifying ARK server files for profile: {}",
                 profile_uuid);
    // One verification per profile, none beside its update, and none of a running server: SteamCMD
    // would rewrite files the server has open.
    VAM_CO_TRY(VerifyTarget target, co_await find_target(db, profile_uuid));
    auto runs = steamcmd_runs_handle(app);
    auto markers = app.state->try_get<MarkerManager>();
    const bool updating = markers && (MarkerManager::is_marked(markers->auto_update_active, profile_uuid) ||
                                      MarkerManager::is_marked(markers->pre_start_updating, profile_uuid));
    if (updating || !runs->claim_verification(profile_uuid)) co_return err(kVerificationBusyText);
    VerificationClaim claim{runs, profile_uuid};
    const bool running = co_await blocking(
        [tid = target.tracking_id] { return server_management::is_server_process_running(tid); });
    if (running) co_return err(kServerRunningText);
    // Held here, not declared in the catalogue: the server file verifier runs this outside any command.
    const auto work =
        track_profile_work(app, long_work::kVerify, profile_uuid, "the verification of its files");

    auto first = co_await run_server_verification(app, profile_uuid, db, status);
    if (first.ok()) {
        VAM_LOG_INFO(kSteamcmdCommandsBootstrapLog,
                     "[STEAMCMD] Server file verification completed successfully for profile: {}",
                     profile_uuid);
        (void)work.finish();
        co_return Status{};
    }
    const std::string e = first.error();
    VAM_LOG_ERROR(kSteamcmdCommandsBootstrapLog, "[STEAMCMD] Verification failed with error: {}", e);
    if (e.find("state is 0x6") == std::string::npos && e.find("corrupted or incomplete") == std::string::npos)
        co_return first;

    VAM_LOG_WARN(
        kSteamcmdCommandsBootstrapLog,
        "[STEAMCMD] Verification failed with corrupted state error, attempting automatic recovery...");
    VAM_CO_TRY(VerifyTarget again, co_await find_target(db, profile_uuid));
    VAM_CO_TRY(std::string cache, co_await cache_directory_of(db));
    VAM_LOG_INFO(kSteamcmdCommandsBootstrapLog,
                 "[STEAMCMD] Step 1 of 3: Clearing SteamCMD app cache to fix corrupted state");
    VAM_CO_TRY_VOID(co_await blocking([cache] { return clear_steamcmd_app_cache_impl(cache); }));
    VAM_LOG_INFO(kSteamcmdCommandsBootstrapLog,
                 "[STEAMCMD] Step 2 of 3: Clearing corrupted app state files in server installation");
    VAM_CO_TRY_VOID(co_await clear_install_app_state(again.install_path));
    VAM_LOG_INFO(kSteamcmdCommandsBootstrapLog,
                 "[STEAMCMD] Step 3 of 3: Retrying verification after clearing corrupted state files");
    co_return work.finished_if_ok(co_await run_server_verification(app, profile_uuid, db, status));
}

[[nodiscard]] awaitable<Status> verify_server_files(std::string profile_uuid, ipc::State<DbConn> state,
                                                    ipc::State<ServerStatusService> status_service,
                                                    ipc::AppHandle app) {
    co_return co_await verify_server_files_impl(std::move(app), std::move(profile_uuid), state.ptr,
                                                status_service.ptr);
}

awaitable<Status> FileVerification::verify_server_files(std::string profile_uuid) {
    co_return co_await verify_server_files_impl(app_, std::move(profile_uuid), app_.state->try_get<DbConn>(),
                                                app_.state->try_get<ServerStatusService>());
}

}  // namespace vam::commands::steamcmd_commands
