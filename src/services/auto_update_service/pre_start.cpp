// The update before a server start: the profile is checked for a newer game build in the shared
// cache and for newer mods, and what is found is recorded as a session and applied before the
// caller starts the server. The server is not running, so nothing is shut down or started here.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "database/auto_update.hpp"
#include "database/profiles.hpp"
#include "database/settings.hpp"
#include "logging/log.hpp"
#include "model/json.hpp"
#include "services/auto_update_service.hpp"
#include "utils/install_paths.hpp"

namespace vam {

namespace {

namespace fs = std::filesystem;
using auto_update::send_update_check_progress;

constexpr const char* kAutoUpdateServicePreStartLog = "services::auto_update_service";
constexpr const char* kTag = "[AUTO-UPDATE] [PRE-START] ";

// The error_code overload reports failures without throwing; a path that cannot be examined counts
// as missing.
bool pre_start_file_exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec) && !ec;
}

// A modification time in the future is not fresh.
bool manifest_is_fresh(const fs::path& manifest, std::chrono::seconds fresh_age) {
    std::error_code ec;
    const auto written = fs::last_write_time(manifest, ec);
    // An unreadable time counts as stale, which leads to a refresh and not to trust in an unknown
    // manifest.
    if (ec) return false;
    const auto now = fs::file_time_type::clock::now();
    // The first test is needed because a future time makes the difference negative and so smaller
    // than the limit. With a limit of 600 seconds, an age of 599 is fresh and one of 600 is not.
    return written <= now && now - written < fresh_age;
}

// An unknown uuid is a success with an empty optional, so callers can tell it from a database
// failure and decide for themselves.
Result<std::optional<Profile>> find_pre_start_profile(database::Connection& c, const std::string& uuid) {
    VAM_TRY(auto profiles, database::get_all_profiles(c));
    for (auto& p : profiles)
        if (p.uuid == uuid) return std::optional<Profile>(std::move(p));
    return std::optional<Profile>();
}

// The default value means no update and is also what a failed game check returns. Both builds are
// filled once both manifests were read, even when they are equal, so a session for mods alone
// records them too.
struct GameFinding {
    bool has_update = false;
    std::optional<std::string> previous_build;
    std::optional<std::string> new_build;
};

// The shared cache brought up to date for the comparison: refreshed unless its manifest is fresh,
// holding the cache lock from the removal of the old manifest to the end of the run. The cache's
// manifest, or the failure that leaves nothing to compare with.
[[nodiscard]] awaitable<Result<fs::path>> refresh_pre_start_cache(AutoUpdateService& service,
                                                                  const std::string& profile_uuid,
                                                                  const std::string& label) {
    auto cache_dir = co_await with_db(service.db, [](database::Connection& c) -> Result<std::string> {
        auto v = database::read_setting(c, "cache_directory");
        if (!v.ok()) return err(v.take_error());
        return v->has_value() ? (*v)->value : std::string();
    });
    if (!cache_dir.ok()) {
        VAM_LOG_ERROR(kAutoUpdateServicePreStartLog, "{}{} Failed to get cache directory: {}", kTag, label,
                      cache_dir.error());
        co_return err(cache_dir.take_error());
    }
    const fs::path cache_manifest = utils::cache_manifest_path(*cache_dir);
    // The lock is taken before the age is tested: a run that waited for another's refresh then
    // sees the new manifest and skips its own. The guard is a local of the coroutine, so each
    // return below releases it.
    auto cache_guard = co_await service.cache_update_lock->lock();
    const bool fresh = co_await blocking([cache_manifest, age = service.timings.manifest_fresh_age] {
        return pre_start_file_exists(cache_manifest) && manifest_is_fresh(cache_manifest, age);
    });
    if (fresh) {
        VAM_LOG_INFO(kAutoUpdateServicePreStartLog,
                     "{}{} SteamCMD cache manifest is fresh (<{}min), skipping refresh", kTag, label,
                     service.timings.manifest_fresh_age.count() / 60);
        co_return cache_manifest;
    }
    co_await blocking([cache_manifest, label] {
        if (!pre_start_file_exists(cache_manifest)) return;
        VAM_LOG_INFO(kAutoUpdateServicePreStartLog,
                     "{}{} Deleting cache manifest to force fresh update check...", kTag, label);
        std::error_code ec;
        // remove also returns false when the file is already gone, so the error code decides
        // whether to warn. The refresh goes on either way.
        if (!fs::remove(cache_manifest, ec) && ec)
            VAM_LOG_WARN(kAutoUpdateServicePreStartLog, "{}Failed to delete cache manifest: {}", kTag,
                         ec.message());
    });
    VAM_LOG_INFO(kAutoUpdateServicePreStartLog, "{}{} Running SteamCMD to refresh cache...", kTag, label);
    // A deleted manifest is not put back here after a failure, so a later check that finds it
    // still missing refreshes again.
    if (auto refreshed = co_await service.update_steam_cache(profile_uuid, *cache_dir); !refreshed.ok()) {
        VAM_LOG_ERROR(kAutoUpdateServicePreStartLog, "{}{} SteamCMD cache refresh failed: {}", kTag, label,
                      refreshed.error());
        co_return err(refreshed.take_error());
    }
    VAM_LOG_INFO(kAutoUpdateServicePreStartLog, "{}{} SteamCMD cache refreshed successfully", kTag, label);
    co_return cache_manifest;
}

// The cache's build against the installation's; no update when either manifest is missing or
// unreadable.
[[nodiscard]] awaitable<GameFinding> compare_game_builds(fs::path cache_manifest, std::string install_path,
                                                         std::string label) {
    GameFinding game;
    const fs::path server_manifest = utils::server_manifest_path(install_path);
    // An empty optional means that a manifest is missing, which ends quietly; a manifest that is
    // there but cannot be read comes back as a failed Result and is logged.
    auto ids = co_await blocking(
        [cache_manifest,
         server_manifest]() -> std::optional<std::pair<Result<std::string>, Result<std::string>>> {
            if (!pre_start_file_exists(cache_manifest) || !pre_start_file_exists(server_manifest))
                return std::nullopt;
            return std::make_pair(auto_update::read_manifest_build_id(cache_manifest),
                                  auto_update::read_manifest_build_id(server_manifest));
        });
    if (!ids) co_return game;
    auto& [cache_id, server_id] = *ids;
    if (!cache_id.ok() || !server_id.ok()) {
        // When both reads failed, the cache's error is the one shown.
        VAM_LOG_ERROR(kAutoUpdateServicePreStartLog, "{}{} Failed to extract build IDs: {}", kTag, label,
                      !cache_id.ok() ? cache_id.error() : server_id.error());
        co_return game;
    }
    // The builds are set before the comparison, so they are reported whatever its outcome.
    game.previous_build = *server_id;
    game.new_build = *cache_id;
    // Build ids are compared as numbers, because as text "9999999" would sort after "10000000".
    const std::uint64_t server_value = auto_update::build_id_number(*server_id);
    // Strictly greater: an installation whose build is equal to or ahead of the cache's is left
    // alone.
    game.has_update = auto_update::build_id_number(*cache_id) > server_value;
    if (game.has_update)
        VAM_LOG_INFO(kAutoUpdateServicePreStartLog, "{}{} Game update available: {} -> {}", kTag, label,
                     *server_id, *cache_id);
    else
        VAM_LOG_INFO(kAutoUpdateServicePreStartLog, "{}{} Game is up to date (build {})", kTag, label,
                     server_value);
    co_return game;
}

// A failed cache refresh is logged and turned into an empty finding, so the mod check still runs
// and the start is not held up by an error.
[[nodiscard]] awaitable<GameFinding> find_game_update(AutoUpdateService& service,
                                                      const std::string& profile_uuid, const Profile& profile,
                                                      const std::string& label) {
    send_update_check_progress(service.app_handle, profile_uuid, true, 20.0,
                               "Pre-start: Checking game cache...");
    auto cache_manifest = co_await refresh_pre_start_cache(service, profile_uuid, label);
    if (!cache_manifest.ok()) {
        VAM_LOG_ERROR(kAutoUpdateServicePreStartLog, "{}{} Cache refresh failed: {}", kTag, label,
                      cache_manifest.error());
        co_return GameFinding{};
    }
    co_return co_await compare_game_builds(*cache_manifest, profile.install_path, label);
}

// The session row of the update, written and entered in the tables of running sessions and tasks
// (so housekeeping leaves the row to this run and a cancel reaches it), with its alert context.
[[nodiscard]] awaitable<Result<std::shared_ptr<UpdateRun>>> open_pre_start_session(
    AutoUpdateService& service, const Profile& profile, const std::string& update_type,
    const GameFinding& game, const std::vector<ModUpdateInfo>& mods, const std::string& trigger,
    const std::string& label) {
    // The row describes the whole update before any file is touched. Its stage begins as
    // kStageUpdatingGame for updates of mods alone as well.
    AutoUpdateSession row;
    row.profile_uuid = profile.uuid;
    row.tracking_id = profile.tracking_id;
    row.update_type = update_type;
    row.current_stage = std::string(auto_update::kStageUpdatingGame);
    // Without mods the field keeps its default, so no empty JSON list is stored.
    if (!mods.empty()) row.updated_mods = json_write(to_json(mods));
    row.previous_build_id = game.previous_build;
    row.new_build_id = game.new_build;
    row.trigger_source = trigger;
    row.start_time = service.unix_now();
    row.total_duration_seconds = 0;
    row.is_active = true;
    // The run is shared between the table of running tasks and the caller, which needs it later
    // for the copy and for closing the session.
    auto run = std::make_shared<UpdateRun>();
    run->work = track_profile_work(service.app_handle, long_work::kUpdate, row.profile_uuid, "the update");
    // The run is entered under the insert's database hold: housekeeping that reads the new row finds
    // it owned, never stuck.
    auto created = co_await with_db(
        service.db,
        [row, label, run, &service](database::Connection& c) -> Result<std::optional<AutoUpdateSession>> {
            // A failed insert leaves before the run is entered, so the table gets no run without a
            // row.
            if (auto i = database::insert_auto_update_session(c, row); !i.ok()) {
                VAM_LOG_ERROR(kAutoUpdateServicePreStartLog, "{}{} Failed to create session: {}", kTag, label,
                              i.error());
                return err(i.take_error());
            }
            // The inserted row is read back by profile to learn its id; the copy in this lambda is
            // const and cannot have received it. The run is entered just when the row was found.
            auto back = database::find_active_auto_update_session(c, row.profile_uuid);
            if (back.ok() && *back) {
                run->session_id = (**back).id;
                if (auto g = service.update_runs.lock(); g.ok()) (**g)[row.profile_uuid] = run;
            }
            return back;
        });
    if (!created.ok()) co_return err(created.take_error());
    // The insert succeeded but no active row came back, so there is no session id to work with and
    // the update is given up.
    if (!*created) co_return err(std::string("Session not found after creation"));
    // A lock that cannot be had is tolerated: the update goes on without this entry.
    if (auto g = service.active_sessions.lock(); g.ok()) (**g)[profile.uuid] = **created;
    UpdateAlertContext context{update_type, {}, trigger};
    for (const auto& m : mods) context.mods.push_back(m.name);
    // This context has the update type and the mod names, which announce_pre_start had to leave
    // empty. The returned stamp is kept on the run.
    run->alert_stamp = service.store_alert_context(profile.uuid, std::move(context));
    co_return run;
}

// Claims the profile for the check: false, logged, when a pre-start update of it is already under
// way or the profile is in an update session (the marker is then left to its owner).
Result<bool> claim_pre_start(AutoUpdateService& service, const std::string& profile_uuid,
                             const std::string& label) {
    // The call sets the marker and answers whether it was there before, so testing and claiming
    // need no second call that another start could slip between.
    auto marked = service.marker_manager.set_pre_start_updating(profile_uuid);
    if (!marked.ok()) return err("Failed to set pre-start updating marker: " + marked.error());
    if (*marked) {
        VAM_LOG_WARN(kAutoUpdateServicePreStartLog, "{}{} Pre-start update already in progress, skipping",
                     kTag, label);
        return false;
    }
    // The marker is set before this test, so from then on files_being_updated already reports the
    // profile. It was set by this call, so it has to be taken back before leaving.
    if (service.has_active_session(profile_uuid)) {
        VAM_LOG_WARN(kAutoUpdateServicePreStartLog,
                     "{}{} Profile is already in an auto-update cycle, skipping pre-start check", kTag,
                     label);
        (void)service.marker_manager.clear_pre_start_updating(profile_uuid);
        return false;
    }
    return true;
}

// Tells the pages and the alerts that the check begins, and shows the server as checking; the
// server's tracking id (empty when the profile is not found).
[[nodiscard]] awaitable<Result<std::string>> announce_pre_start(AutoUpdateService& service,
                                                                const std::string& profile_uuid,
                                                                const std::string& trigger) {
    // Errors are returned with the marker still set; run_pre_start_update clears it.
    auto first = co_await with_db(service.db, [profile_uuid](database::Connection& c) {
        return find_pre_start_profile(c, profile_uuid);
    });
    if (!first.ok()) co_return err(first.take_error());
    std::string tracking_id = *first ? (*first)->tracking_id : std::string();
    send_update_check_progress(service.app_handle, profile_uuid, true, 0.0,
                               "Pre-start: Checking for updates...");
    // What will be updated is not known yet, so type and mods are empty and just the trigger is
    // given.
    service.store_alert_context(profile_uuid, UpdateAlertContext{"", {}, trigger});
    // Without a tracking id there is no server whose status could be shown. An unknown profile
    // gets this far too and is turned away after the pause.
    if (!tracking_id.empty())
        (void)service.status_service->update_status(tracking_id, ServerStatus::CheckingUpdates);
    // The settings and the profile are read after this pause, so a change made while it lasts
    // still counts for this check.
    co_await sleep_for(service.timings.pre_start_announce_pause);
    co_return tracking_id;
}

// The settings and the profile the check runs on, read after the announcement's pause.
struct PreStartInputs {
    AutoUpdateSettings settings;
    // Empty when the profile does not exist at the time of the second read, even if the
    // announcement still found it.
    std::optional<Profile> profile;
};

[[nodiscard]] awaitable<Result<PreStartInputs>> read_pre_start_inputs(AutoUpdateService& service,
                                                                      const std::string& profile_uuid,
                                                                      const std::string& label) {
    // Failed settings end the check with an error instead of falling back to defaults, because
    // they decide which of the two parts may run.
    auto settings = co_await with_db(
        service.db, [](database::Connection& c) { return database::load_auto_update_settings(c); });
    if (!settings.ok()) {
        VAM_LOG_ERROR(kAutoUpdateServicePreStartLog, "{}{} Failed to get auto-update settings: {}", kTag,
                      label, settings.error());
        co_return err(settings.take_error());
    }
    auto found = co_await with_db(service.db, [profile_uuid](database::Connection& c) {
        return find_pre_start_profile(c, profile_uuid);
    });
    if (!found.ok()) co_return err(found.take_error());
    co_return PreStartInputs{std::move(*settings), std::move(*found)};
}

// What the check found: a newer game build and the mods with newer releases, each part as enabled.
struct PreStartFindings {
    GameFinding game;
    std::vector<ModUpdateInfo> mods;
};

[[nodiscard]] awaitable<PreStartFindings> find_pre_start_updates(AutoUpdateService& service,
                                                                 const PreStartInputs& inputs,
                                                                 const std::string& label) {
    // The optional must hold a profile here; run_pre_start_update returns before this call when it
    // does not.
    const Profile& profile = *inputs.profile;
    PreStartFindings found;
    // The two parts run one after the other, and a part that is switched off leaves its default,
    // which counts as nothing found.
    if (inputs.settings.game_updates_enabled)
        found.game = co_await find_game_update(service, profile.uuid, profile, label);
    if (inputs.settings.mod_updates_enabled) {
        send_update_check_progress(service.app_handle, profile.uuid, true, 50.0,
                                   "Pre-start: Checking mod updates...");
        // A failed mod check is logged and counts as no newer mods, so a game update found above
        // is still applied.
        auto checked = co_await service.check_mod_updates(profile.uuid);
        if (!checked.ok())
            VAM_LOG_ERROR(kAutoUpdateServicePreStartLog, "{}{} Failed to check mod updates: {}", kTag, label,
                          checked.error());
        else
            found.mods = std::move(checked).value();
    }
    co_return found;
}

// Valid just when something was found, since "mods" is also the answer for empty findings. A newer
// build with two mods gives "combined", a newer build alone gives "game".
std::string pre_start_update_type(const PreStartFindings& found) {
    return found.game.has_update && !found.mods.empty() ? "combined"
           : found.game.has_update                      ? "game"
                                                        : "mods";
}

// The copy of the refreshed cache into the installation. A failure closes the session as failed and
// remembers an installation the copy left half replaced.
[[nodiscard]] awaitable<Status> apply_pre_start_game_update(AutoUpdateService& service,
                                                            const std::string& profile_uuid,
                                                            std::shared_ptr<UpdateRun> run,
                                                            const std::string& label) {
    send_update_check_progress(service.app_handle, profile_uuid, true, 70.0,
                               "Pre-start: Applying game update...");
    (void)co_await service.set_stage(profile_uuid, std::string(auto_update::kStageUpdatingGame),
                                     "Copying updated game files...");
    // The flag tells a copy that failed before changing files from one that stopped midway. It is
    // shared, so the copy can hold it independently of this coroutine's lifetime.
    auto changed = std::make_shared<std::atomic<bool>>(false);
    auto copied = co_await service.copy_cache_to_server(profile_uuid, run, changed);
    if (copied.ok()) co_return Status{};
    VAM_LOG_ERROR(kAutoUpdateServicePreStartLog, "{}{} Game update failed: {}", kTag, label, copied.error());
    // Just a copy that had begun to change files enters the profile among the mixed installations,
    // which installation_left_mixed reports.
    if (changed->load())
        if (auto g = service.mixed_installations.lock(); g.ok()) (*g)->insert(profile_uuid);
    // The session is closed here because the caller handles a failure by clearing the marker and
    // returning, without touching the session.
    co_await service.finish_update_session(profile_uuid, false, copied.error(), run);
    co_return err("Pre-start game update failed: " + copied.error());
}

}  // namespace

// True means that a session was opened and closed as successful. False means that the claim was
// refused or that nothing newer was found, neither of which is an error. A failure to read the
// settings, open the session or copy the game files comes back as an error.
awaitable<Result<bool>> AutoUpdateService::run_pre_start_update(std::string profile_uuid,
                                                                std::string trigger) {
    // The coroutine holds the service for as long as it runs, across its suspensions. The service
    // must therefore be owned by a shared_ptr, or shared_from_this throws.
    auto self = shared_from_this();
    const std::string label =
        co_await blocking([self, profile_uuid] { return self->profile_label(profile_uuid); });
    auto claimed = claim_pre_start(*this, profile_uuid, label);
    if (!claimed.ok()) co_return err(claimed.take_error());
    if (!*claimed) co_return false;
    // Defined after the claim, so a run that was refused cannot remove the marker of another. The
    // references stay valid because the uuid parameter lives in the coroutine's frame.
    auto clear = [this, &profile_uuid] { (void)marker_manager.clear_pre_start_updating(profile_uuid); };
    VAM_LOG_INFO(kAutoUpdateServicePreStartLog, "{}{} Starting pre-start update check (trigger: {})", kTag,
                 label, trigger);
    // The mark of an earlier half-done copy is dropped once the claim is held;
    // apply_pre_start_game_update sets it again if this run's copy stops midway.
    if (auto g = mixed_installations.lock(); g.ok()) (*g)->erase(profile_uuid);

    auto tracking_id = co_await announce_pre_start(*this, profile_uuid, trigger);
    if (!tracking_id.ok()) {
        clear();
        co_return err(tracking_id.take_error());
    }
    auto inputs = co_await read_pre_start_inputs(*this, profile_uuid, label);
    if (!inputs.ok()) {
        clear();
        co_return err(inputs.take_error());
    }
    // This path does not call clear but hands the marker manager to the helper. It must come
    // before the search, which dereferences the profile.
    if (!inputs->profile) co_return auto_update_profile_not_found(marker_manager, profile_uuid);

    const auto found = co_await find_pre_start_updates(*this, *inputs, label);
    // Nothing found ends the run before a session exists, so the marker and the progress display
    // are what is left to tidy up.
    if (!found.game.has_update && found.mods.empty()) {
        VAM_LOG_INFO(kAutoUpdateServicePreStartLog, "{}{} No updates found, proceeding with start", kTag,
                     label);
        send_update_check_progress(app_handle, profile_uuid, false, 100.0, "Pre-start: No updates needed");
        clear();
        co_return false;
    }
    const std::string update_type = pre_start_update_type(found);
    VAM_LOG_INFO(kAutoUpdateServicePreStartLog,
                 "{}{} Updates found (type: {}), creating session and applying...", kTag, label, update_type);
    // From a successful return on there is a session row, so later exits must close it as well as
    // clear the marker.
    auto run = co_await open_pre_start_session(*this, *inputs->profile, update_type, found.game, found.mods,
                                               trigger, label);
    if (!run.ok()) {
        clear();
        co_return err(run.take_error());
    }
    if (!tracking_id->empty()) (void)status_service->update_status(*tracking_id, ServerStatus::Updating);
    // Marker and session are both in place during this pause, so files_being_updated already
    // answers true before the first file is copied.
    co_await sleep_for(timings.pre_start_copy_pause);

    // With mods alone no files are copied here; the session is still recorded and closed as
    // successful below.
    if (found.game.has_update)
        if (auto applied = co_await apply_pre_start_game_update(*this, profile_uuid, *run, label);
            !applied.ok()) {
            clear();
            co_return err(applied.take_error());
        }

    send_update_check_progress(app_handle, profile_uuid, false, 100.0,
                               "Pre-start: Update applied successfully");
    // The session is closed before the marker is cleared, so the profile stays reported as being
    // updated until the closing is done.
    co_await finish_update_session(profile_uuid, true, std::nullopt, *run);
    clear();
    VAM_LOG_INFO(kAutoUpdateServicePreStartLog,
                 "{}{} Pre-start update completed successfully (type: {}, trigger: {})", kTag, label,
                 update_type, trigger);
    co_return true;
}

// One sign is enough: the pre-start marker, a copy that outlived its session, a running session
// that is not yet starting its server, or a place in the copy queue.
bool AutoUpdateService::files_being_updated(const std::string& profile_uuid) {
    if (MarkerManager::is_marked(marker_manager.pre_start_updating, profile_uuid)) return true;
    // If this lock fails, the question is not settled here and the remaining signs are still
    // looked at.
    if (auto g = copies_outliving_sessions.lock(); g.ok() && (*g)->count(profile_uuid)) return true;
    // A session owns the installation from its shutdown to its own start of the server: a start in
    // its pause before the copy would put the copy under a live server.
    if (auto run = running_task(profile_uuid); run && !run->starting_server) return true;
    auto g = file_copy_queue.lock();
    if (!g.ok()) return false;
    const auto& q = **g;
    // The profile being copied is kept apart from those waiting, and both count: with A copying
    // and B and C queued, the answer is true for these three and false for D.
    return q.copying == profile_uuid ||
           std::find(q.queue.begin(), q.queue.end(), profile_uuid) != q.queue.end();
}

// Entries come from a pre-start copy that failed after changing files, and the next pre-start run
// that gets its claim removes them. If the lock fails, the answer is false.
bool AutoUpdateService::installation_left_mixed(const std::string& profile_uuid) {
    auto g = mixed_installations.lock();
    return g.ok() && (*g)->count(profile_uuid) > 0;
}

}  // namespace vam
