/*
 * Decides whether one profile has a newer game build or newer mods waiting. check_for_updates
 * loads the profile and the settings, then runs the checks that are switched on; a check that
 * fails is logged and does not stop the other. The game check refreshes a Steam cache folder and
 * compares the build ID in its manifest with the one in the server's manifest. Profiles checked in
 * one cycle can share a CycleCacheRefresh, so a refresh that worked, or one that left no manifest,
 * counts for those that follow. The cache lock is taken before the SteamCMD turn, and other code
 * that needs both must keep that order.
 */
#include <filesystem>
#include <system_error>

#include "database/auto_update.hpp"
#include "database/profiles.hpp"
#include "database/settings.hpp"
#include "logging/log.hpp"
#include "services/auto_update_service.hpp"
#include "services/steamcmd_runs.hpp"
#include "utils/install_paths.hpp"

namespace vam {

namespace {

namespace fs = std::filesystem;
using auto_update::send_update_check_progress;

constexpr const char* kAutoUpdateServiceGameCheckLog = "services::auto_update_service";

// An error while looking, such as a folder that may not be read, counts as not there. The
// error_code overload keeps this from throwing.
bool file_exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec) && !ec;
}

}  // namespace

// An error is returned only when the profiles or the settings cannot be loaded or the profile is
// unknown. A failed game or mod check still gives a successful result, with the fields of that
// check left at their initial values.
awaitable<Result<UpdateCheckResult>> AutoUpdateService::check_for_updates(
    std::string profile_uuid, std::shared_ptr<CycleCacheRefresh> cycle) {
    auto profiles =
        co_await with_db(db, [](database::Connection& c) { return database::get_all_profiles(c); });
    if (!profiles.ok()) {
        VAM_LOG_ERROR(
            kAutoUpdateServiceGameCheckLog,
            "[AUTO-UPDATE] Failed to list profiles when checking for updates (profile_uuid: {}): {}",
            profile_uuid, profiles.error());
        co_return err(profiles.take_error());
    }
    std::optional<Profile> profile;
    for (auto& p : *profiles)
        if (p.uuid == profile_uuid) {
            profile = std::move(p);
            break;
        }
    if (!profile) {
        VAM_LOG_ERROR(kAutoUpdateServiceGameCheckLog,
                      "[AUTO-UPDATE] Profile not found when checking for updates (profile_uuid: {})",
                      profile_uuid);
        co_return err(std::string("Profile not found"));
    }
    auto settings =
        co_await with_db(db, [](database::Connection& c) { return database::load_auto_update_settings(c); });
    if (!settings.ok()) {
        VAM_LOG_ERROR(kAutoUpdateServiceGameCheckLog,
                      "[AUTO-UPDATE] Failed to get auto-update settings for profile '{}' (uuid: {}): {}",
                      profile->name, profile_uuid, settings.error());
        co_return err(settings.take_error());
    }

    UpdateCheckResult result;
    // A failed refresh that the cycle remembers reaches every later profile of that cycle. The
    // exchange on failure_logged returns false to the first caller, which logs, and true to the
    // rest, which stay quiet. Without a cycle each failure is logged.
    if (settings->game_updates_enabled) {
        auto game = co_await check_game_update(*profile, cycle);
        if (game.ok()) {
            result.has_game_update = game->has_update;
            result.current_build_id = std::move(game->current_build_id);
            result.new_build_id = std::move(game->new_build_id);
        } else {
            // Some error returns of check_game_update, such as an unreadable manifest, come after
            // its 0.0 event and send no closing one. This event ends the progress display for
            // them.
            send_update_check_progress(app_handle, profile_uuid, false, 100.0, "Update check failed");
            // A failed refresh of the cycle's cache is said once for the whole cycle.
            if (!cycle || !cycle->failure || !cycle->failure_logged.exchange(true))
                VAM_LOG_ERROR(kAutoUpdateServiceGameCheckLog,
                              "[AUTO-UPDATE] Failed to check game update for profile '{}' (uuid: {}, "
                              "install_path: {}): {}",
                              profile->name, profile_uuid, profile->install_path, game.error());
        }
    }
    if (settings->mod_updates_enabled) {
        auto mods = co_await check_mod_updates(profile_uuid);
        if (mods.ok()) {
            // The list has to be looked at before the next line moves it into the result.
            result.has_mod_updates = !mods->empty();
            result.updated_mods = std::move(mods).value();
        } else {
            VAM_LOG_ERROR(kAutoUpdateServiceGameCheckLog,
                          "[AUTO-UPDATE] Failed to check mod updates for profile '{}' (uuid: {}): {}",
                          profile->name, profile_uuid, mods.error());
        }
    }
    co_return result;
}

namespace {

// Refreshes the cache with SteamCMD unless this check cycle already did; an old manifest that
// survives a failed refresh is used as it is. The caller holds the cache lock.
[[nodiscard]] awaitable<Status> refresh_cache_for_check(AutoUpdateService& s, const Profile& profile,
                                                        const std::string& cache_dir,
                                                        const fs::path& cache_manifest,
                                                        const std::shared_ptr<CycleCacheRefresh>& cycle) {
    // The flag is read under the cache lock, so a profile that waited for another one's refresh
    // sees it set here and leaves the fresh manifest alone.
    if (cycle && cycle->refreshed) {
        VAM_LOG_INFO(kAutoUpdateServiceGameCheckLog,
                     "[AUTO-UPDATE] Using the cache refreshed earlier in this check cycle");
        co_return Status{};
    }
    co_await blocking([cache_manifest] {
        if (!file_exists(cache_manifest)) return;
        VAM_LOG_INFO(kAutoUpdateServiceGameCheckLog,
                     "[AUTO-UPDATE] Deleting cache manifest to force fresh update check...");
        std::error_code ec;
        // remove also returns false, with a clear error code, when the file is already gone, so
        // only a set code is a real failure.
        if (!fs::remove(cache_manifest, ec) && ec)
            VAM_LOG_WARN(kAutoUpdateServiceGameCheckLog,
                         "[AUTO-UPDATE] Failed to delete cache manifest ({}): {}. Continuing anyway.",
                         cache_manifest.string(), ec.message());
    });
    VAM_LOG_INFO(kAutoUpdateServiceGameCheckLog,
                 "[AUTO-UPDATE] Running SteamCMD to check for latest build...");
    // This takes the SteamCMD turn while the cache lock is held.
    auto refreshed = co_await s.update_steam_cache(profile.uuid, cache_dir);
    if (refreshed.ok()) {
        // Set on success only. After a failed run that still left a manifest, neither refreshed
        // nor failure is set, so the next profile of the cycle tries SteamCMD again.
        if (cycle) cycle->refreshed = true;
        co_return Status{};
    }
    VAM_LOG_ERROR(kAutoUpdateServiceGameCheckLog, "[AUTO-UPDATE] SteamCMD update failed: {}",
                  refreshed.error());
    // A manifest can still be here if it could not be deleted above or if SteamCMD wrote one
    // before it failed. Without any manifest there is nothing to compare, and the check ends with
    // an error.
    if (!file_exists(cache_manifest)) {
        send_update_check_progress(s.app_handle, profile.uuid, false, 100.0,
                                   "Failed to download update cache");
        std::string failure = "Failed to get latest build info from Steam: " + refreshed.error();
        // Copied into the cycle before the next line moves the text away. Later profiles then get
        // the same error without another SteamCMD run.
        if (cycle) cycle->failure = failure;
        co_return err(std::move(failure));
    }
    VAM_LOG_WARN(kAutoUpdateServiceGameCheckLog,
                 "[AUTO-UPDATE] Using existing cache manifest despite SteamCMD error");
    co_return Status{};
}

// Only reports; the answer itself comes from the same comparison in check_game_update. With cache
// 1200 and server 1100 it logs an available update, with 1200 and 1200 an up-to-date server, and
// with cache 1100 and server 1200 a warning, which gives no update.
void log_build_comparison(const std::string& cache_id, std::uint64_t cache_number,
                          const std::string& server_id, std::uint64_t server_number) {
    VAM_LOG_INFO(kAutoUpdateServiceGameCheckLog,
                 "[AUTO-UPDATE] Build ID comparison: Cache={} ({}), Server={} ({})", cache_id, cache_number,
                 server_id, server_number);
    if (cache_number > server_number)
        VAM_LOG_INFO(kAutoUpdateServiceGameCheckLog,
                     "[AUTO-UPDATE] UPDATE AVAILABLE: Steam has build {} but server has build {}", cache_id,
                     server_id);
    else if (cache_number == server_number)
        VAM_LOG_DEBUG(kAutoUpdateServiceGameCheckLog, "[AUTO-UPDATE] Server is up to date (build {})",
                      server_id);
    else
        VAM_LOG_WARN(
            kAutoUpdateServiceGameCheckLog,
            "[AUTO-UPDATE] Unexpected state: Server build ID ({}) is newer than cache build ID ({}). This "
            "suggests cache is stale despite validation.",
            server_id, cache_id);
}

}  // namespace

// The parameters are taken by value because the coroutine uses them after its suspensions, when a
// caller's temporaries could be gone.
awaitable<Result<GameUpdateAnswer>> AutoUpdateService::check_game_update(
    Profile profile, std::shared_ptr<CycleCacheRefresh> cycle) {
    send_update_check_progress(app_handle, profile.uuid, true, 0.0, "Checking Steam cache for updates...");
    auto cache_dir =
        co_await with_db(db, [](database::Connection& c) { return database::read_cache_directory(c); });
    if (!cache_dir.ok()) {
        VAM_LOG_ERROR(
            kAutoUpdateServiceGameCheckLog,
            "[AUTO-UPDATE] Failed to get cache directory when checking game update (install_path: {}): {}",
            profile.install_path, cache_dir.error());
        co_return err(cache_dir.take_error());
    }
    const fs::path cache_manifest = utils::cache_manifest_path(*cache_dir);
    const fs::path server_manifest = utils::server_manifest_path(profile.install_path);

    // One refresh of the cache folder at a time, and nobody else writing into it (installations hold
    // the same lock) between removing the old manifest and reading the new build from it.
    auto cache_guard = co_await cache_update_lock->lock();
    // Looked at only once the lock is held: a profile that queued while another one's refresh
    // failed would have found nothing before waiting. It sends its own closing event because its
    // 0.0 event has already gone out.
    if (cycle && cycle->failure) {
        send_update_check_progress(app_handle, profile.uuid, false, 100.0, "Failed to download update cache");
        co_return err(*cycle->failure);
    }
    // On an error the closing progress event has already been sent and the cycle already holds the
    // failure, so nothing is left to do here.
    VAM_CO_TRY_VOID(co_await refresh_cache_for_check(*this, profile, *cache_dir, cache_manifest, cycle));

    const bool have_cache = file_exists(cache_manifest);
    const bool have_server = file_exists(server_manifest);
    // A missing manifest is not an error: the caller gets a successful default answer. Both sides
    // are tested separately so that the log names each one that is absent.
    if (!have_cache || !have_server) {
        if (!have_cache)
            VAM_LOG_WARN(kAutoUpdateServiceGameCheckLog, "[AUTO-UPDATE] Cache manifest not found at path: {}",
                         cache_manifest.string());
        if (!have_server)
            VAM_LOG_WARN(kAutoUpdateServiceGameCheckLog,
                         "[AUTO-UPDATE] Server manifest not found at path: {} (install_path: {})",
                         server_manifest.string(), profile.install_path);
        send_update_check_progress(app_handle, profile.uuid, false, 100.0, "Update check complete");
        co_return GameUpdateAnswer{};
    }
    auto cache_id =
        co_await blocking([cache_manifest] { return auto_update::read_manifest_build_id(cache_manifest); });
    // From here on only the server's own manifest is read, so other profiles can use the cache.
    // The release comes before the error test so that both outcomes free the lock at the same
    // point.
    cache_guard.release();
    if (!cache_id.ok()) {
        VAM_LOG_ERROR(kAutoUpdateServiceGameCheckLog,
                      "[AUTO-UPDATE] Failed to extract build ID from cache manifest (path: {}): {}",
                      cache_manifest.string(), cache_id.error());
        co_return err(cache_id.take_error());
    }
    auto server_id =
        co_await blocking([server_manifest] { return auto_update::read_manifest_build_id(server_manifest); });
    if (!server_id.ok()) {
        VAM_LOG_ERROR(
            kAutoUpdateServiceGameCheckLog,
            "[AUTO-UPDATE] Failed to extract build ID from server manifest (path: {}, install_path: {}): {}",
            server_manifest.string(), profile.install_path, server_id.error());
        co_return err(server_id.take_error());
    }
    // Compared as numbers because text would order them wrongly: as strings, "999" is greater than
    // "1000".
    const std::uint64_t cache_number = auto_update::build_id_number(*cache_id);
    const std::uint64_t server_number = auto_update::build_id_number(*server_id);
    log_build_comparison(*cache_id, cache_number, *server_id, server_number);
    send_update_check_progress(app_handle, profile.uuid, false, 100.0, "Update check complete");
    // The strings are moved out only now, after the log call has used them. The server's ID goes
    // in first as the current build, then the cache's as the new one.
    co_return GameUpdateAnswer{cache_number > server_number, std::move(server_id).value(),
                               std::move(cache_id).value()};
}

// For the cache folder /srv/cache the turn belongs to /srv/cache/steamcmd, so runs for different
// cache folders do not wait for each other.
awaitable<Status> AutoUpdateService::update_steam_cache(std::string profile_uuid, std::string cache_dir) {
    // SteamCMD keeps its state in its folder: runs on one folder take turns with installations and
    // verifications.
    auto turn =
        steamcmd_runs_handle(app_handle)->steamcmd_turn(std::filesystem::path(cache_dir) / "steamcmd");
    // The guard lives until the blocking run below has finished. It is declared after turn and so
    // destroyed before it, which keeps the lock object alive while it is held.
    auto turn_guard = co_await turn->lock();
    // The lambda owns its copies of the strings and limits, so the blocking work does not depend
    // on references into this coroutine.
    co_return co_await blocking(
        [app = app_handle, uuid = std::move(profile_uuid), dir = std::move(cache_dir),
         limits = cache_limits] { return auto_update::update_steam_cache_blocking(app, uuid, dir, limits); });
}

}  // namespace vam
