/*
 * Keeps server profiles in step across the database, the status service and the files in each
 * installation folder. Database work goes through with_db, longer file work through the blocking
 * pool, and services are looked up in the application state, with their steps skipped when they
 * are absent. Creation stores the row first, then fills the folder and writes run.cmd last. A path
 * change works the other way round: files are brought to the new folder before the row and the
 * status service name it, so a failed file step leaves the stored path as it was. Deletion ends
 * with the references and the row.
 */
#include "commands/profile_commands.hpp"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "commands/profile_commands/profile_copy.hpp"
#include "commands/run_cmd_commands.hpp"
#include "database/automated_restarts.hpp"
#include "database/profile_references.hpp"
#include "database/profiles.hpp"
#include "logging/log.hpp"
#include "platform/os_error.hpp"
#include "services/profile_services.hpp"
#include "utils/atomic_write.hpp"
#include "utils/install_paths.hpp"

namespace vam::commands::profile_commands {

namespace fs = std::filesystem;

namespace {

constexpr const char* kProfileCommandsLog = "commands::profile_commands";

using database::Connection;

// Gives null when the application has no state, so callers test the pointer and carry on without
// the service.
template <class T>
std::shared_ptr<T> service(const ipc::AppHandle& app) {
    return app.state ? app.state->try_get<T>() : nullptr;
}

// The shared final step of an update, a regeneration, a creation and a path change. The job gets
// its own copy of the profile.
[[nodiscard]] awaitable<Status> rebuild_run_cmd(const Profile& p) {
    // Without database access the builder writes "/normal" and no affinity; the server start
    // rebuilds the file with the stored values before every launch.
    co_return co_await blocking([p]() { return rebuild_profile_run_cmd(p, nullptr); });
}

Status create_dirs(const fs::path& dir, const char* failure) {
    // A folder that already exists is no error, so this can be called without looking first.
    // `failure` is the start of the message, and the system's text is appended to it.
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return err(failure + platform::os_error_text(ec));
    return {};
}

// Creates the three account lists of an installation where they are missing; existing files
// (perhaps just copied) are left alone and a failure only prints a warning.
void ensure_list_files(const std::string& install_path) {
    const fs::path win64 = utils::win64_dir(install_path);
    // Each file is paired with the start of its warning, so a failure names the list it concerns.
    const std::pair<fs::path, const char*> files[] = {
        {utils::allowed_cheaters_path(install_path),
         "Warning: Failed to create AllowedCheaterAccountIDs.txt: "},
        {utils::join(win64, "PlayersJoinNoCheckList.txt"),
         "Warning: Failed to create PlayersJoinNoCheckList.txt (Win64): "},
        {utils::join(win64, "PlayersExclusiveJoinList.txt"),
         "Warning: Failed to create PlayersExclusiveJoinList.txt (Win64): "},
    };
    for (const auto& [path, warning] : files) {
        std::error_code ec;
        // This error is not looked at: if the folder could not be made, the write below fails and
        // prints the warning.
        fs::create_directories(path.parent_path(), ec);
        // This check keeps a filled list from being replaced by an empty one.
        if (utils::metadata_readable(path)) continue;
        if (auto created = utils::write_file_plain(path, ""); !created.ok())
            print_out(std::string(warning) + created.error() + "\n");
    }
}

// The two layers of the result mean different things: an error says the profiles could not be
// read, an empty optional that none has this uuid. delete_profile goes on in the second case,
// while run_install_path_change refuses. The comparison is exact, so the case of the hexadecimal
// digits matters.
Result<std::optional<Profile>> find_by_uuid(Connection& c, const std::string& uuid) {
    VAM_TRY(auto all, database::get_all_profiles(c));
    for (auto& p : all)
        if (p.uuid == uuid) return std::optional<Profile>(std::move(p));
    return std::optional<Profile>{};
}

// The canonical 8-4-4-4-12 hexadecimal form, any version: the uuid names folders, markers and rows.
bool is_uuid(const std::string& s) {
    // 32 digits and 4 dashes make 36 characters. The groups of 8, 4, 4, 4 and 12 put the dashes at
    // the zero-based positions 8, 13, 18 and 23.
    if (s.size() != 36) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // isxdigit is undefined for negative values, which a plain char above 127 can have, hence
        // the cast. Digits of either case are accepted.
        if (dash ? s[i] != '-' : !std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
    }
    return true;
}

// What the command refuses before anything is written: the page's wizard never sends these, but a
// command caller can, and a relative path would land under the program's working folder.
Status check_new_profile(const Profile& p) {
    if (!is_uuid(p.uuid)) return err("Invalid profile UUID: " + p.uuid);
    // find_first_not_of gives npos for an empty name as well as for one made of blanks, tabs or
    // line breaks alone.
    if (p.name.find_first_not_of(" \t\r\n") == std::string::npos) return err("Profile name cannot be empty");
    if (p.install_path.empty() || !fs::path(p.install_path).is_absolute())
        return err("Install path must be absolute: " + p.install_path);
    return {};
}

std::string not_found_text(const std::string& uuid) {
    return "Profile with UUID '" + uuid + "' not found";
}

// Whether a new file can be made in the folder: one empty file, deleted again at once.
Status check_writable(const std::string& folder) {
    const fs::path probe = utils::join(folder, ".velkor_write_test");
    // Cleared first, so that an error left over from an earlier call is not reported as the
    // reason. If fopen fails without setting errno, EACCES stands in.
    errno = 0;
    std::FILE* f = std::fopen(probe.c_str(), "wb");
    if (!f) return err("Path is not writable: " + platform::os_error_text(errno ? errno : EACCES));
    std::fclose(f);
    std::error_code ec;
    // A probe file that cannot be deleted does not change the answer, since making it has already
    // shown that the folder is writable.
    fs::remove(probe, ec);
    return {};
}

}  // namespace

// Gives for example "[PROFILE] [Island (uuid)] ". The closing space is part of it, so log formats
// put their text directly after the placeholder.
std::string profile_prefix(const Profile& p) {
    return "[PROFILE] [" + p.name + " (" + p.uuid + ")] ";
}

// ---- Listing, update and run.cmd

[[nodiscard]] awaitable<Result<std::vector<Profile>>> list_all_profiles(std::shared_ptr<DbConn> db) {
    VAM_LOG_DEBUG(kProfileCommandsLog, "[PROFILE] Listing all profiles");
    auto all = co_await with_db(std::move(db), [](Connection& c) { return database::get_all_profiles(c); });
    // The count is logged only for a successful read, as a failed result has no list to measure;
    // the result itself is passed on either way.
    if (all.ok()) VAM_LOG_DEBUG(kProfileCommandsLog, "[PROFILE] Found {} profile(s)", all->size());
    co_return all;
}

[[nodiscard]] awaitable<Result<std::vector<Profile>>> list_profiles(Db state) {
    co_return co_await list_all_profiles(state.ptr);
}

// The row is stored before run.cmd is written. An error from the second step therefore reaches the
// caller with the new values already in the database.
[[nodiscard]] awaitable<Status> update_profile(Profile profile, Db state) {
    const std::string pre = profile_prefix(profile);
    VAM_LOG_INFO(kProfileCommandsLog, "{}Updating profile", pre);
    // The existence check and the update share one with_db call, so both run in the same hold of
    // the connection. The lambda has its own copy of the profile.
    auto updated = co_await with_db(state.ptr, [profile](Connection& c) -> Status {
        // An unknown uuid would change no row, yet its run.cmd would be written into a folder no
        // profile owns; it is refused before anything is written.
        auto exists = database::profile_exists(c, profile.uuid);
        if (!exists.ok()) return err("Failed to update profile: " + exists.error());
        if (!*exists) {
            VAM_LOG_ERROR(kProfileCommandsLog, "[PROFILE] Profile with UUID {} not found", profile.uuid);
            return err(not_found_text(profile.uuid));
        }
        // Returned unchanged after logging, so the caller sees the database's own error text.
        auto r = database::update_profile_row(c, profile);
        if (!r.ok())
            VAM_LOG_ERROR(kProfileCommandsLog, "[PROFILE] Failed to update profile in database: {}",
                          r.error());
        return r;
    });
    if (!updated.ok()) co_return updated;
    auto rebuilt = co_await rebuild_run_cmd(profile);
    if (!rebuilt.ok()) {
        VAM_LOG_ERROR(kProfileCommandsLog, "[PROFILE] Failed to regenerate run.cmd file: {}",
                      rebuilt.error());
        co_return rebuilt;
    }
    VAM_LOG_INFO(kProfileCommandsLog, "{}Profile updated successfully", pre);
    co_return Status{};
}

[[nodiscard]] awaitable<Status> regenerate_run_cmd(std::string install_path, Db state) {
    VAM_LOG_INFO(kProfileCommandsLog, "[PROFILE] Regenerating run.cmd for install path: {}", install_path);
    auto all = co_await with_db(state.ptr, [](Connection& c) { return database::get_all_profiles(c); });
    if (!all.ok()) co_return err(all.take_error());
    for (const auto& p : *all) {
        // The paths are compared as text, without normalising: "/srv/a/" does not find a profile
        // stored with "/srv/a".
        if (p.install_path != install_path) continue;
        VAM_LOG_INFO(kProfileCommandsLog, "{}Found profile", profile_prefix(p));
        // The first match ends the search; a second profile with the same path would not be looked
        // at.
        co_return co_await rebuild_run_cmd(p);
    }
    VAM_LOG_ERROR(kProfileCommandsLog, "[PROFILE] Profile not found for install path: {}", install_path);
    co_return err("Profile with install path '" + install_path + "' not found");
}

[[nodiscard]] awaitable<Status> regenerate_all_run_cmds(Db state) {
    VAM_LOG_INFO(kProfileCommandsLog, "[PROFILE] Regenerating run.cmd for all profiles");
    auto all = co_await with_db(state.ptr, [](Connection& c) { return database::get_all_profiles(c); });
    if (!all.ok()) co_return err(all.take_error());
    VAM_LOG_INFO(kProfileCommandsLog, "[PROFILE] Found {} profile(s) to regenerate", all->size());
    std::vector<std::string> failures;
    // One profile is rebuilt after the other, and a failure is noted without stopping the rest.
    // The command still returns an error at the end if there was at least one.
    for (const auto& p : *all) {
        auto rebuilt = co_await rebuild_run_cmd(p);
        if (rebuilt.ok()) continue;
        VAM_LOG_ERROR(kProfileCommandsLog, "{}Failed to regenerate run.cmd: {}", profile_prefix(p),
                      rebuilt.error());
        failures.push_back("Failed to regenerate run.cmd for '" + p.name + "': " + rebuilt.error());
    }
    // An empty profile table also ends here, as a success.
    if (failures.empty()) {
        VAM_LOG_INFO(kProfileCommandsLog, "[PROFILE] Successfully regenerated all run.cmd files");
        co_return Status{};
    }
    VAM_LOG_ERROR(kProfileCommandsLog, "[PROFILE] {} profile(s) failed to regenerate", failures.size());
    std::string text = "Some run.cmd files failed to regenerate:\n";
    // Line breaks go between entries and not after the last one: two failures give the heading and
    // two lines below it.
    for (std::size_t i = 0; i < failures.size(); ++i) {
        if (i) text += "\n";
        text += failures[i];
    }
    co_return err(text);
}

// ---- Creation

namespace {

// The row is inserted unless the uuid is taken, which is asked under the same connection lock as
// the insert, so no other creation slips between.
[[nodiscard]] awaitable<Status> insert_new_profile(const Db& state, const Profile& p,
                                                   const std::string& pre) {
    co_return co_await with_db(state.ptr, [p, pre](Connection& c) -> Status {
        // A failed lookup and a taken uuid both return before the insert, so an existing row is
        // not overwritten.
        auto exists = database::profile_exists(c, p.uuid);
        if (!exists.ok()) return err("Failed to create profile: " + exists.error());
        if (*exists) return err("A profile with this UUID already exists");
        auto r = database::insert_profile_row(c, p);
        if (!r.ok()) {
            VAM_LOG_ERROR(kProfileCommandsLog, "[PROFILE] Failed to create profile in database: {}",
                          r.error());
            return r;
        }
        VAM_LOG_INFO(kProfileCommandsLog, "{}Profile created in database", pre);
        return {};
    });
}

void register_new_profile(const ipc::AppHandle& app, const Profile& p, const std::string& pre) {
    if (auto status = service<ProfileStatusService>(app)) {
        // The status service knows a server by its tracking ID and not by its uuid, so the ID must
        // be filled in before this call; create_profile sees to that.
        status->register_server(p.tracking_id, p.name, p.install_path);
        VAM_LOG_INFO(kProfileCommandsLog, "{}Registered with status service", pre);
    } else {
        VAM_LOG_INFO(kProfileCommandsLog, "{}Status service not available: registration skipped", pre);
    }
}

// A failed installation is logged and the creation goes on.
[[nodiscard]] awaitable<void> install_plugin_framework(const ipc::AppHandle& app, const Profile& p,
                                                       const std::string& pre) {
    VAM_LOG_INFO(kProfileCommandsLog, "{}Installing ArkAPI for new profile", pre);
    if (auto installer = service<ArkApiInstaller>(app)) {
        // The outcome is not returned, so the caller cannot tell a failed installation from a
        // successful one.
        auto installed = co_await installer->download_and_install_arkapi(p.install_path, {}, false);
        if (!installed.ok())
            VAM_LOG_WARN(kProfileCommandsLog, "[PROFILE] Failed to install ArkAPI: {}", installed.error());
    } else {
        VAM_LOG_INFO(kProfileCommandsLog,
                     "{}Plugin framework installer not available: ArkAPI installation skipped", pre);
    }
}

// Copies the settings field by field, with only the profile's uuid changed. A setting added to the
// request has to be added here too, or the copied profile gets its default instead of the source's
// value.
CreateAutomatedRestartRequest restart_copy_of(const database::AutomatedRestart& row, const std::string& to) {
    CreateAutomatedRestartRequest copy;
    copy.profile_uuid = to;
    copy.enabled = row.enabled;
    copy.schedule_type = row.schedule_type;
    copy.schedule_value = row.schedule_value;
    copy.restart_time = row.restart_time;
    copy.monday = row.monday;
    copy.tuesday = row.tuesday;
    copy.wednesday = row.wednesday;
    copy.thursday = row.thursday;
    copy.friday = row.friday;
    copy.saturday = row.saturday;
    copy.sunday = row.sunday;
    copy.reason = row.reason;
    copy.skip_if_offline = row.skip_if_offline;
    copy.update_before_start = row.update_before_start;
    return copy;
}

// The source profile's automated restart settings, if it has any, become the new profile's.
[[nodiscard]] awaitable<Status> copy_source_restarts(const Db& state, const Profile& p) {
    // The source uuid is dereferenced without a test, so the caller must have checked that it is
    // set. The strings needed are copied into the lambda, and the lookup and the insert use the
    // same connection.
    auto restarts = co_await with_db(
        state.ptr, [from = *p.source_profile_uuid, to = p.uuid, name = p.name](Connection& c) -> Status {
            VAM_TRY(auto found, database::automated_restarts_table().find(c, from));
            // A source without restart settings is no failure: the new profile simply gets none.
            if (!found) {
                print_out("No automated restart settings found in source profile to copy\n");
                return {};
            }
            // A failed insert is returned and, through copy_from_source_profile, ends the
            // creation, unlike a failed framework installation.
            VAM_TRY_VOID(database::automated_restarts_table().insert(c, restart_copy_of(*found, to)));
            print_out("Copied automated restart settings from source profile to '" + name + "'\n");
            return {};
        });
    if (!restarts.ok())
        VAM_LOG_ERROR(kProfileCommandsLog, "[PROFILE] Failed to copy automated restart settings: {}",
                      restarts.error());
    co_return restarts;
}

// The configuration files, the automated restart settings and, if asked, the plugins of the
// profile copied from.
[[nodiscard]] awaitable<Status> copy_from_source_profile(const Db& state, const Profile& p,
                                                         const std::string& pre) {
    // create_profile comes here only when the source path is set, which this dereference relies
    // on. The steps run in order and the first failure ends them; files copied by then stay in the
    // new folder.
    const std::string source = *p.source_profile_path;
    VAM_LOG_INFO(kProfileCommandsLog, "{}Copying configuration from existing profile", pre);
    auto copied = co_await blocking(
        [source, dest = p.install_path]() { return copy_profile_config_files(source, dest); });
    if (!copied.ok()) {
        VAM_LOG_ERROR(kProfileCommandsLog, "[PROFILE] Failed to copy configuration files: {}",
                      copied.error());
        co_return copied;
    }
    // Without a source uuid only the restart settings are skipped, because they are found by uuid
    // while the files are found by path.
    if (p.source_profile_uuid) VAM_CO_TRY_VOID(co_await copy_source_restarts(state, p));
    // An unset option counts as no, so plugins are copied only on an explicit request.
    if (p.copy_plugins.value_or(false)) {
        VAM_LOG_INFO(kProfileCommandsLog, "{}Copying ArkAPI plugins from source profile", pre);
        auto plugins = co_await blocking(
            [source, dest = p.install_path]() { return copy_arkapi_plugins(source, dest); });
        if (!plugins.ok()) {
            VAM_LOG_ERROR(kProfileCommandsLog, "[PROFILE] Failed to copy ArkAPI plugins: {}",
                          plugins.error());
            co_return plugins;
        }
    }
    co_return Status{};
}

[[nodiscard]] awaitable<Status> create_default_configs(const fs::path& staging, const std::string& pre) {
    VAM_LOG_INFO(kProfileCommandsLog, "{}Creating default configuration files", pre);
    // The caller must have made the staging folder beforehand. An error is logged here and then
    // returned, which ends the creation.
    auto defaults = co_await blocking([staging]() { return create_default_staging_inis(staging); });
    if (!defaults.ok())
        VAM_LOG_ERROR(kProfileCommandsLog, "[PROFILE] Failed to create default configuration files: {}",
                      defaults.error());
    co_return defaults;
}

}  // namespace

// The checks and the insert come first, so a refused profile or a taken uuid leaves the folder
// untouched. A later error is returned with the row already stored and any registration already
// made.
[[nodiscard]] awaitable<Status> create_profile(Profile p, Db state, ipc::AppHandle app) {
    VAM_LOG_INFO(kProfileCommandsLog, "{}Creating profile at {}", profile_prefix(p), p.install_path);
    if (auto valid = check_new_profile(p); !valid.ok()) {
        VAM_LOG_ERROR(kProfileCommandsLog, "[PROFILE] Profile refused: {}", valid.error());
        co_return valid;
    }
    // Must precede the insert and the registration, as both use the ID. An ID supplied by the
    // caller is kept.
    if (p.tracking_id.empty()) {
        p.tracking_id = database::new_tracking_id();
        VAM_LOG_DEBUG(kProfileCommandsLog, "[PROFILE] Generated tracking ID: {}", p.tracking_id);
    }
    const std::string pre = profile_prefix(p);

    VAM_CO_TRY_VOID(co_await insert_new_profile(state, p, pre));
    register_new_profile(app, p, pre);
    const fs::path staging = utils::staging_configs_dir(p.install_path);
    // Both branches below depend on this folder being there, so a failure to make it ends the
    // creation.
    VAM_CO_TRY_VOID(create_dirs(staging, "Failed to create staging directory: "));
    // The framework goes in before the source's plugins are copied, so those land in a folder the
    // installer has finished with.
    if (p.install_ark_api.value_or(false)) co_await install_plugin_framework(app, p, pre);
    // Asking for a copy without giving a source path falls to the else branch and yields the
    // default files. The macro stands as a bare branch, so it must expand to a single statement.
    if (p.copy_from_existing.value_or(false) && p.source_profile_path)
        VAM_CO_TRY_VOID(co_await copy_from_source_profile(state, p, pre));
    else
        VAM_CO_TRY_VOID(co_await create_default_configs(staging, pre));
    // Placed after the copy so that a list brought from the source is found and kept; empty files
    // are made only for those still absent.
    co_await blocking([path = p.install_path]() { ensure_list_files(path); });
    VAM_CO_TRY_VOID(co_await rebuild_run_cmd(p));
    VAM_LOG_INFO(kProfileCommandsLog, "{}Profile creation completed successfully", pre);
    co_return Status{};
}

// ---- Deletion

[[nodiscard]] awaitable<Status> delete_profile(std::string uuid, Db state, ipc::AppHandle app) {
    VAM_LOG_INFO(kProfileCommandsLog, "[PROFILE] Deleting profile with UUID: {}", uuid);
    // The profile is read first because the tracking ID and the installation path are needed below
    // and are gone once the row is deleted.
    auto found = co_await with_db(state.ptr, [uuid](Connection& c) { return find_by_uuid(c, uuid); });
    if (!found.ok()) co_return err(found.take_error());

    // An unknown uuid does not end the command: the steps on the profile's own data are skipped,
    // while the firewall rules, references and row are still dealt with by uuid.
    if (*found) {
        // Refers into `found`, which lives in the coroutine's frame, so it stays valid across the
        // awaits in this block.
        const Profile& p = **found;
        const std::string pre = profile_prefix(p);
        VAM_LOG_INFO(kProfileCommandsLog, "{}Found profile to delete", pre);
        if (auto status = service<ProfileStatusService>(app)) {
            status->unregister_server(p.tracking_id);
            VAM_LOG_INFO(kProfileCommandsLog, "{}Unregistered from status service", pre);
        } else {
            VAM_LOG_INFO(kProfileCommandsLog, "{}Status service not available: unregistration skipped", pre);
        }
        // run.cmd is the one file this command deletes from the installation; the rest of the
        // folder is left alone. A missing file is passed over, and a failed removal prints a
        // warning without stopping the deletion.
        co_await blocking([path = utils::run_cmd_path(p.install_path), name = p.name]() {
            if (!utils::metadata_readable(path)) return;
            std::error_code ec;
            fs::remove(path, ec);
            if (ec)
                print_out("Warning: Failed to delete run.cmd file: " + platform::os_error_text(ec) + "\n");
            else
                print_out("Cleaned up run.cmd file for deleted profile: " + name + "\n");
        });
    }

    // The firewall tool runs before the locked step: other commands must not wait for it.
    if (auto firewall = service<FirewallRuleRemover>(app)) {
        // The rules are removed by uuid. A failure is only logged, so a firewall problem cannot
        // keep a profile from being deleted.
        if (auto rules = co_await firewall->delete_profile_firewall_rules(state.ptr, uuid); !rules.ok())
            VAM_LOG_WARN(kProfileCommandsLog, "[PROFILE] Failed to remove firewall rules for {}: {}", uuid,
                         rules.error());
    } else {
        VAM_LOG_INFO(kProfileCommandsLog,
                     "[PROFILE] Firewall integration not available: rule removal for {} skipped", uuid);
    }
    // One hold of the lock for the references and the row, so no other user of the shared
    // connection sees the profile half removed.
    co_return co_await with_db(state.ptr, [uuid](Connection& c) -> Status {
        // Trouble with the references is logged and the row is still deleted; that last call alone
        // decides what the command returns.
        if (auto cleaned = database::cleanup_profile_references(c, uuid); !cleaned.ok())
            VAM_LOG_WARN(kProfileCommandsLog, "[PROFILE] Cleanup for {} encountered issues: {}", uuid,
                         cleaned.error());
        auto r = database::delete_profile_row(c, uuid);
        if (!r.ok()) {
            VAM_LOG_ERROR(kProfileCommandsLog, "[PROFILE] Failed to delete profile from database: {}",
                          r.error());
            return r;
        }
        VAM_LOG_INFO(
            kProfileCommandsLog,
            "[PROFILE] Successfully deleted profile {} (related data cleaned up automatically via foreign "
            "key constraints)",
            uuid);
        return {};
    });
}

// ---- Install-path change

namespace {

const char* flag(bool b) {
    return b ? "true" : "false";
}

// The file steps of the change (everything before the plugin framework), in the blocking pool.
Status bring_files(const InstallPathChange& change, const std::string& old_path) {
    // Takes one of three routes: the whole installation, the configuration files, or defaults
    // where nothing is there yet. The whole copy is tested first, so with both copy options set
    // the configuration files are not copied separately.
    const std::string& new_path = change.new_install_path;
    const fs::path staging = utils::staging_configs_dir(new_path);
    const fs::path config = utils::config_dir(new_path);
    if (change.copy_entire_install) {
        print_out("Copying entire installation from old path to new path...\n");
        print_out("This may take a while depending on the size of the installation...\n");
        // Both checks come before the copy starts, so a refusal here leaves no copied files
        // behind.
        if (!utils::metadata_readable(utils::shooter_game_dir(old_path)))
            return err(
                "ShooterGame folder not found at old installation path. Cannot copy entire installation.");
        // The new folder itself may exist, since prepare_new_folder has just made sure of it; what
        // must not exist is a game folder inside it.
        if (utils::metadata_readable(utils::shooter_game_dir(new_path)))
            return err(
                "ShooterGame folder already exists at new location. When copying entire installation, please "
                "choose "
                "an empty directory to avoid overwriting existing files.");
        print_out("Copying all files and folders from installation directory using robocopy...\n");
        VAM_TRY_VOID(robocopy_directory(old_path, new_path));
        print_out("Successfully copied entire installation to new path\n");
        return {};
    }
    if (change.copy_configs) {
        print_out("Copying configuration files from old installation path to new path...\n");
        VAM_TRY_VOID(create_dirs(staging, "Failed to create staging directory: "));
        VAM_TRY_VOID(copy_profile_config_files(old_path, new_path));
        print_out("Successfully copied configuration files to new installation path\n");
        return {};
    }
    VAM_TRY_VOID(create_dirs(staging, "Failed to create staging directory: "));
    // Any one of these files is enough to leave the place alone. With only Game.ini present, no
    // default GameUserSettings.ini is written beside it.
    if (utils::metadata_readable(utils::join(staging, "GameUserSettings.ini")) ||
        utils::metadata_readable(utils::join(staging, "Game.ini")) ||
        utils::metadata_readable(utils::join(config, "CommandLineArgs.json"))) {
        print_out("Configuration files already exist at new location - preserving existing files\n");
        return {};
    }
    print_out("No configuration files found - creating default configuration files...\n");
    VAM_TRY_VOID(create_default_staging_inis(staging));
    print_out("Successfully created default configuration files\n");
    return {};
}

// A running server keeps its folder: the change waits for its stop. Without the status service
// nothing is known to be running.
Status refuse_while_running(const std::shared_ptr<ProfileStatusService>& status, const Profile& profile,
                            const std::string& pre) {
    // Two cases give no status: the service is absent, or it has no entry for this tracking ID.
    // The change is allowed in both.
    const std::optional<ServerStatus> current =
        status ? status->get_status(profile.tracking_id) : std::nullopt;
    if (!status)
        VAM_LOG_INFO(kProfileCommandsLog, "{}Status service not available: running check skipped", pre);
    // Every known status other than Offline refuses the change, not just that of a fully started
    // server.
    if (current && *current != ServerStatus::Offline) {
        VAM_LOG_ERROR(kProfileCommandsLog, "{}Cannot change path while server is running", pre);
        return err("Cannot change installation path while server is running. Please stop the server first.");
    }
    VAM_LOG_INFO(kProfileCommandsLog, "{}Server is offline, proceeding with path change", pre);
    return {};
}

// The dialog promises that the folder structure is set up at the new place: a missing folder is
// made, only once nothing else refuses the change.
[[nodiscard]] awaitable<Status> prepare_new_folder(const std::string& new_path) {
    co_return co_await blocking([new_path]() -> Status {
        // Only a missing folder is created, but the write test below runs for an existing one too,
        // so an unusable target is found before any copying starts.
        if (!utils::metadata_readable(new_path)) {
            VAM_LOG_INFO(kProfileCommandsLog, "[PROFILE] Creating missing installation folder: {}", new_path);
            VAM_TRY_VOID(create_dirs(new_path, "Failed to create installation folder: "));
        }
        return check_writable(new_path);
    });
}

// A failed installation is reported and the change goes on.
[[nodiscard]] awaitable<void> install_plugin_framework_at(const ipc::AppHandle& app,
                                                          const std::string& new_path,
                                                          const std::string& pre) {
    print_out("Installing ArkAPI at new installation path...\n");
    if (auto installer = service<ArkApiInstaller>(app)) {
        // The message is printed and nothing is returned, so the change goes on to store the new
        // path whatever happened here.
        auto installed = co_await installer->download_and_install_arkapi(new_path, {}, false);
        if (installed.ok())
            print_out("Successfully installed ArkAPI at new installation path\n");
        else
            print_out("Warning: Failed to install ArkAPI: " + installed.error() + "\n");
    } else {
        VAM_LOG_INFO(kProfileCommandsLog,
                     "{}Plugin framework installer not available: ArkAPI installation skipped", pre);
    }
}

[[nodiscard]] awaitable<Status> copy_plugins_to(const std::string& old_path, const std::string& new_path) {
    print_out("Copying ArkAPI plugins from old installation path to new path...\n");
    // An error returns from here before the new path is stored, so the profile keeps naming the
    // old folder.
    VAM_CO_TRY_VOID(
        co_await blocking([old_path, new_path]() { return copy_arkapi_plugins(old_path, new_path); }));
    print_out("Successfully copied ArkAPI plugins to new installation path\n");
    co_return Status{};
}

// The stored profile, then the status service's entry, name the new folder.
[[nodiscard]] awaitable<Status> store_new_path(const std::shared_ptr<DbConn>& db,
                                               const std::shared_ptr<ProfileStatusService>& status,
                                               const Profile& profile, const std::string& pre) {
    // The profile passed in must already carry the new path, since the whole row is written from
    // it.
    auto stored = co_await with_db(db, [profile](Connection& c) -> Status {
        auto r = database::update_profile_row(c, profile);
        if (!r.ok())
            VAM_LOG_ERROR(kProfileCommandsLog, "[PROFILE] Failed to update profile with new path: {}",
                          r.error());
        return r;
    });
    // Returning here keeps the status service on the old path too, so it and the database still
    // agree after a failed write.
    if (!stored.ok()) co_return stored;
    VAM_LOG_INFO(kProfileCommandsLog, "{}Updated profile in database with new path", pre);
    if (status) {
        status->update_install_path(profile.tracking_id, profile.install_path);
        VAM_LOG_INFO(kProfileCommandsLog, "{}Updated status service with new path", pre);
    } else {
        VAM_LOG_INFO(kProfileCommandsLog, "{}Status service not available: path update skipped", pre);
    }
    co_return Status{};
}

}  // namespace

[[nodiscard]] awaitable<Status> run_install_path_change(InstallPathChange change, std::shared_ptr<DbConn> db,
                                                        ipc::AppHandle app) {
    // These refer into `change`, which the coroutine holds by value and does not move from, so
    // they stay valid across every await. The jobs below take their own copies.
    const std::string& uuid = change.profile_uuid;
    const std::string& new_path = change.new_install_path;
    VAM_LOG_INFO(kProfileCommandsLog, "[PROFILE] Changing install path for profile UUID {} to {}", uuid,
                 new_path);
    VAM_LOG_INFO(
        kProfileCommandsLog,
        "[PROFILE] Options - copy_configs: {}, copy_entire_install: {}, copy_plugins: {}, install_arkapi: {}",
        flag(change.copy_configs), flag(change.copy_entire_install), flag(change.copy_plugins),
        flag(change.install_arkapi));

    // Tested before the database is asked. A relative path would be resolved against the program's
    // working folder.
    if (new_path.empty() || !fs::path(new_path).is_absolute()) {
        VAM_LOG_ERROR(kProfileCommandsLog, "[PROFILE] Install path is not absolute: {}", new_path);
        co_return err("Install path must be absolute: " + new_path);
    }

    VAM_CO_TRY(auto found, co_await with_db(db, [uuid](Connection& c) { return find_by_uuid(c, uuid); }));
    if (!found) co_return err(not_found_text(uuid));
    Profile profile = std::move(*found);
    // Copied out because `profile.install_path` is overwritten further down, while the copies
    // still need the old folder.
    const std::string old_path = profile.install_path;
    const std::string pre = profile_prefix(profile);
    auto status = service<ProfileStatusService>(app);
    VAM_CO_TRY_VOID(refuse_while_running(status, profile, pre));

    // Comes after the running check, so a refused change does not leave a new empty folder behind.
    VAM_CO_TRY_VOID(co_await prepare_new_folder(new_path));
    VAM_CO_TRY_VOID(co_await blocking([change, old_path]() { return bring_files(change, old_path); }));
    // Must follow bring_files, which refuses a whole copy when the new place already holds a game
    // folder. Nothing may be installed there beforehand.
    if (change.install_arkapi) co_await install_plugin_framework_at(app, new_path, pre);
    // A whole copy has brought the plugins along already, so they are copied separately only
    // without it. With the framework requested as well, they arrive after its installation.
    if (change.copy_plugins && !change.copy_entire_install)
        VAM_CO_TRY_VOID(co_await copy_plugins_to(old_path, new_path));
    co_await blocking([new_path]() { ensure_list_files(new_path); });

    // The new path is set only once the files are in place. Every error returned above leaves the
    // stored profile and the status service with the old one.
    profile.install_path = new_path;
    VAM_CO_TRY_VOID(co_await store_new_path(db, status, profile, pre));
    // Uses the updated profile, so the file belongs to the new folder. If this fails, the error is
    // returned although the database already names the new path.
    auto rebuilt = co_await rebuild_run_cmd(profile);
    if (!rebuilt.ok()) {
        VAM_LOG_ERROR(kProfileCommandsLog, "[PROFILE] Failed to regenerate run.cmd: {}", rebuilt.error());
        co_return rebuilt;
    }
    VAM_LOG_INFO(kProfileCommandsLog, "{}Successfully changed installation path", pre);
    co_return Status{};
}

[[nodiscard]] awaitable<Status> change_install_path(std::string profile_uuid, std::string new_install_path,
                                                    bool copy_configs, bool copy_entire_install,
                                                    bool copy_plugins, bool should_install_arkapi, Db state,
                                                    ipc::AppHandle app) {
    // Filled by position, so this order must match the fields of InstallPathChange. The four
    // options are all bool, and the compiler would not notice two of them swapped.
    InstallPathChange change{
        std::move(profile_uuid), std::move(new_install_path), copy_configs, copy_entire_install, copy_plugins,
        should_install_arkapi};
    co_return co_await run_install_path_change(std::move(change), state.ptr, std::move(app));
}

}  // namespace vam::commands::profile_commands
