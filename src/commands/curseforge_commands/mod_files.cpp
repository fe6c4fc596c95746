// Removing a stopped server's mod folders.
#include "commands/curseforge_commands/mod_files.hpp"

#include <algorithm>
#include <system_error>

#include "commands/curseforge_commands.hpp"
#include "logging/log.hpp"
#include "utils/install_paths.hpp"
#include "utils/process_match.hpp"

namespace vam::commands::curseforge_commands {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCurseforgeCommandsModFilesLog = "commands::curseforge_commands::mod_files";

// Whether a listed entry is one of the mod's folders. A link counts by what it names, but is
// removed as a link.
bool is_mod_folder(const fs::directory_entry& entry, const std::string& prefix) {
    const std::string name = entry.path().filename().string();
    // Only the start of the name is compared, and a name shorter than the prefix does not match.
    if (name.compare(0, prefix.size(), prefix) != 0) return false;
    std::error_code ec;
    // A plain file whose name fits the prefix is passed over, and so is an entry whose type cannot
    // be read.
    return entry.is_directory(ec) && !ec;
}

// The folder and everything inside it; a link goes alone and what it names stays.
std::error_code remove_mod_folder(const fs::path& path) {
    std::error_code ec;
    // symlink_status looks at the entry itself; fs::status would follow the link and report the
    // target's type, so this branch would never be taken.
    if (fs::is_symlink(fs::symlink_status(path, ec))) {
        fs::remove(path, ec);
        return ec;
    }
    fs::remove_all(path, ec);  // never follows the links inside
    // An empty code means success; delete_mod_folders tests the value as a condition.
    return ec;
}

}  // namespace

// Only builds the path, one segment at a time, and does not check that it exists: an install path
// X gives X/ShooterGame/Binaries/Win64/ShooterGame/Mods/83374.
fs::path mods_folder(const std::string& install_path) {
    fs::path p = install_path;
    for (const char* segment : {"ShooterGame", "Binaries", "Win64", "ShooterGame", "Mods", "83374"})
        p = utils::join(p, segment);
    return p;
}

// Deletion needs a definite Offline. A status that cannot be determined refuses it just as any
// other state does, with the cause added to the text.
Status ensure_server_offline_for_mod_deletion(ServerStatusService& service, const std::string& tracking_id) {
    VAM_TRY_VOID(server_management::require_tracking_id(tracking_id));
    auto status = service.refresh_status(tracking_id);
    if (!status.ok())
        return err("Server status unavailable. Please stop the server before deleting mod files. (" +
                   status.error() + ")");
    if (*status != ServerStatus::Offline)
        return err("Server must be offline to delete mod files. Current status: " +
                   std::string(enum_name(*status)) + ".");
    return {};
}

namespace {

// A mod id names the folders to delete, so only a mod id's digits are taken: no text can name
// another folder.
Status require_mod_id_digits(const std::string& mod_id) {
    // The empty id needs its own test, because all_of is true for an empty range and the folder
    // prefix would then be just "_". Comparing with '0' and '9' keeps the check independent of the
    // locale.
    const bool digits = !mod_id.empty() && std::all_of(mod_id.begin(), mod_id.end(),
                                                       [](unsigned char c) { return c >= '0' && c <= '9'; });
    if (!digits) return err("Invalid mod ID: only digits are allowed: " + mod_id);
    return {};
}

}  // namespace

// True means at least one folder was removed, false that there was nothing to remove. The first
// folder that cannot be deleted ends the call with an error, and the folders removed before it
// stay gone.
Result<bool> delete_mod_folders(const std::string& install_path, const std::string& mod_id) {
    // Both commands check the id earlier as well; repeating it here ties the rule to the place
    // where the id becomes a folder prefix.
    VAM_TRY_VOID(require_mod_id_digits(mod_id));
    VAM_LOG_INFO(kCurseforgeCommandsModFilesLog, "[MODS] Deleting mod files for mod_id: {} at path: {}",
                 mod_id, install_path);
    const fs::path folder = mods_folder(install_path);
    std::error_code ec;
    if (ec || !fs::exists(folder, ec)) {
        VAM_LOG_WARN(kCurseforgeCommandsModFilesLog, "[MODS] Mods directory does not exist: {}",
                     folder.string());
        // A missing mods folder is an ordinary outcome, so it gives false and not an error.
        return false;
    }
    fs::directory_iterator it(folder, ec);
    if (ec) {
        VAM_LOG_ERROR(kCurseforgeCommandsModFilesLog, "[MODS] Failed to read mods directory {}: {}",
                      folder.string(), ec.message());
        return err("Failed to read mods directory: " + ec.message());
    }
    // The underscore closes the number: id 123 matches "123_456" but not "1234_5".
    const std::string prefix = mod_id + "_";
    bool removed = false;
    // increment(ec) reports a failing listing through the code, where ++ would throw.
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        if (!is_mod_folder(*it, prefix)) continue;
        const fs::path path = it->path();
        VAM_LOG_INFO(kCurseforgeCommandsModFilesLog, "[MODS] Deleting mod folder: {}", path.string());
        if (auto failed = remove_mod_folder(path)) {
            VAM_LOG_ERROR(kCurseforgeCommandsModFilesLog, "[MODS] Failed to delete mod folder {}: {}",
                          path.string(), failed.message());
            return err("Failed to delete mod folder: " + failed.message());
        }
        removed = true;
    }
    if (removed)
        VAM_LOG_INFO(kCurseforgeCommandsModFilesLog, "[MODS] Successfully deleted mod files for mod_id: {}",
                     mod_id);
    else
        VAM_LOG_WARN(kCurseforgeCommandsModFilesLog, "[MODS] No mod files found for mod_id: {}", mod_id);
    return removed;
}

// Checks, status query and deletion all run inside one blocking() call. The lambda may refer to
// the parameters because this coroutine's frame keeps them until the call has finished.
[[nodiscard]] awaitable<Result<bool>> delete_mod_files(std::string install_path, std::string mod_id,
                                                       std::string tracking_id,
                                                       State<ServerStatusService> service) {
    co_return co_await blocking([&]() -> Result<bool> {
        // The cheap text check comes first, so a malformed id is refused without a status query.
        VAM_TRY_VOID(require_mod_id_digits(mod_id));
        VAM_TRY_VOID(ensure_server_offline_for_mod_deletion(*service, tracking_id));
        return delete_mod_folders(install_path, mod_id);
    });
}

// Returns the ids for which at least one folder was removed. Ids without folders and ids that
// failed are both absent from it, and only the log tells them apart.
[[nodiscard]] awaitable<Result<std::vector<std::string>>> delete_multiple_mod_files(
    std::string install_path, std::vector<std::string> mod_ids, std::string tracking_id,
    State<ServerStatusService> service) {
    co_return co_await blocking([&]() -> Result<std::vector<std::string>> {
        VAM_LOG_INFO(kCurseforgeCommandsModFilesLog,
                     "[MODS] Batch deleting mod files for {} mods at path: {}", mod_ids.size(), install_path);
        // The whole list is checked before anything is deleted: with "12" and "x" sent, the call
        // fails and the folders of 12 remain.
        for (const auto& id : mod_ids) VAM_TRY_VOID(require_mod_id_digits(id));
        // Asked once for the whole list, not again before each mod.
        VAM_TRY_VOID(ensure_server_offline_for_mod_deletion(*service, tracking_id));
        std::vector<std::string> deleted;
        std::size_t errors = 0;
        for (const auto& id : mod_ids) {
            // A failure is counted and the loop goes on, so one stuck folder does not keep the
            // other mods from being removed. An id sent twice normally finds nothing the second
            // time and is listed once.
            auto r = delete_mod_folders(install_path, id);
            if (!r.ok()) {
                VAM_LOG_ERROR(kCurseforgeCommandsModFilesLog, "[MODS] Failed to delete mod {}: {}", id,
                              r.error());
                ++errors;
            } else if (*r) {
                deleted.push_back(id);
            } else {
                VAM_LOG_DEBUG(kCurseforgeCommandsModFilesLog, "[MODS] No files found for mod_id: {}", id);
            }
        }
        if (errors)
            VAM_LOG_WARN(kCurseforgeCommandsModFilesLog, "[MODS] Batch delete completed with {} errors",
                         errors);
        VAM_LOG_INFO(kCurseforgeCommandsModFilesLog, "[MODS] Successfully deleted files for {} mods",
                     deleted.size());
        return deleted;
    });
}

}  // namespace vam::commands::curseforge_commands
