#include "commands/file_import_commands.hpp"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "logging/log.hpp"
#include "platform/child_process.hpp"
#include "platform/local_time.hpp"
#include "platform/os_error.hpp"
#include "utils/atomic_write.hpp"
#include "utils/ini_encoding.hpp"
#include "utils/ini_file.hpp"
#include "utils/ini_text.hpp"
#include "utils/install_paths.hpp"

namespace vam::commands::file_import_commands {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFileImportCommandsLog = "commands::file_import_commands";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool is_plain_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// The staged files are replaced through the crash-safe writer while the test above holds the
// file's lock, so an INI edit running at the same time is neither lost nor mixed with the import.
utils::AtomicWriteOptions staged_write_options() {
    utils::AtomicWriteOptions o;
    o.create_backup = false;
    o.use_lock = false;  // the caller holds the lock
    return o;
}

// Makes a read-only destination writable with attrib; whether that worked shows in the write.
void clear_readonly(const fs::path& destination, const char* log_line) {
    std::error_code ec;
    const auto st = fs::status(destination, ec);
    if (ec || st.type() == fs::file_type::not_found) return;
    if ((st.permissions() & fs::perms::owner_write) != fs::perms::none) return;
    VAM_LOG_INFO(kFileImportCommandsLog, "{}", log_line);
    (void)platform::run_child(platform::ChildCommand("attrib", {"-R", destination.string()}));
}

Status write_staged(const fs::path& destination, std::string_view text) {
    // The crash-safe writer refuses blank content, which an imported or synced file may well be;
    // such a short text is written directly (still under the lock).
    if (utils::is_blank(text))
        VAM_TRY_VOID(utils::write_file_plain(destination, text));
    else
        VAM_TRY_VOID(utils::atomic_write_file(destination, text, staged_write_options()));
    utils::invalidate_ini_cache(destination);
    return {};
}

// "<Game|GameUserSettings>.<local time>.ini.bak" beside the file; a name already taken (a second
// backup within the same second) gets a counter so the older backup is kept.
fs::path backup_path_for_sync(const fs::path& destination, bool game_ini) {
    const std::string stem = game_ini ? "Game" : "GameUserSettings";
    const std::string stamp =
        platform::format_tm(platform::to_local_tm(std::chrono::system_clock::now()), "%Y-%m-%d_%H-%M-%S");
    const fs::path folder = destination.parent_path();
    fs::path candidate = utils::join(folder, stem + "." + stamp + ".ini.bak");
    for (int n = 1; utils::metadata_readable(candidate); ++n)
        candidate = utils::join(folder, stem + "." + stamp + "_" + std::to_string(n) + ".ini.bak");
    return candidate;
}

void restore_backup(const fs::path& destination, const std::string& backup, IniSyncTargetResult& out) {
    std::error_code ec;
    fs::rename(backup, destination, ec);
    if (ec) {
        const auto cause = platform::os_error_text(ec);
        VAM_LOG_ERROR(kFileImportCommandsLog, "[FILE-SYNC] Failed to restore '{}' from its backup: {}",
                      destination.string(), cause);
        *out.error += "; the previous file is kept in the backup";
        return;
    }
    VAM_LOG_INFO(kFileImportCommandsLog, "[FILE-SYNC] Restored '{}' from its backup", destination.string());
    out.backup_created.reset();
    utils::invalidate_ini_cache(destination);
}

bool has_non_ini_extension(const std::string& source_path) {
    const std::string ext = fs::path(source_path).extension().string();
    if (ext.empty()) return false;
    std::string lower = ext.substr(1);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower != "ini";
}

Result<std::string> do_import(const std::string& install_path, const std::string& file_type,
                              const std::string& source_path) {
    VAM_LOG_INFO(kFileImportCommandsLog, "[FILE-IMPORT] Importing INI file: type='{}', source='{}'",
                 file_type, source_path);
    auto game_ini = utils::parse_ini_file_type(file_type);
    if (!game_ini.ok()) {
        VAM_LOG_ERROR(kFileImportCommandsLog, "[FILE-IMPORT] Invalid file type '{}': {}", file_type,
                      game_ini.error());
        return err("Invalid file type: " + file_type);
    }
    if (!is_plain_file(source_path)) {
        VAM_LOG_ERROR(kFileImportCommandsLog, "[FILE-IMPORT] Source file does not exist or is not a file: {}",
                      source_path);
        return err("Selected file does not exist or is not a file");
    }
    if (has_non_ini_extension(source_path))
        VAM_LOG_WARN(kFileImportCommandsLog, "[FILE-IMPORT] Source file does not have .ini extension: {}",
                     source_path);

    const fs::path destination = utils::staged_ini_path(install_path, *game_ini);
    VAM_LOG_INFO(kFileImportCommandsLog, "[FILE-IMPORT] Destination path: {}", destination.string());
    const fs::path folder = destination.parent_path();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        const auto cause = platform::os_error_text(ec);
        VAM_LOG_ERROR(kFileImportCommandsLog, "[FILE-IMPORT] Failed to create destination directory '{}': {}",
                      folder.string(), cause);
        return err("Failed to create destination directory: " + cause);
    }
    VAM_LOG_DEBUG(kFileImportCommandsLog, "[FILE-IMPORT] Created/verified destination directory: {}",
                  folder.string());

    VAM_TRY(auto lock, utils::acquire_file_lock(destination));
    clear_readonly(destination, "[FILE-IMPORT] Removing readonly attribute from destination file");
    auto bytes = utils::read_file_bytes(source_path);
    if (!bytes.ok()) {
        VAM_LOG_ERROR(kFileImportCommandsLog, "[FILE-IMPORT] Failed to read source file '{}': {}",
                      source_path, bytes.error());
        return err("Failed to read source file: " + bytes.error());
    }
    VAM_LOG_DEBUG(kFileImportCommandsLog, "[FILE-IMPORT] Read {} bytes from source file", bytes->size());

    ImportedText imported = imported_ini_text(*bytes);
    if (!imported.converted) {
        VAM_LOG_DEBUG(kFileImportCommandsLog, "[FILE-IMPORT] Source file is already UTF-8 encoded");
    } else {
        VAM_LOG_INFO(kFileImportCommandsLog, "[FILE-IMPORT] Converting file from Windows-1252 to UTF-8");
        if (imported.malformed)
            VAM_LOG_WARN(kFileImportCommandsLog,
                         "[FILE-IMPORT] Some characters couldn't be decoded perfectly during conversion");
    }
    if (imported.stripped_bom)
        VAM_LOG_WARN(kFileImportCommandsLog,
                     "[FILE-IMPORT] Detected and stripped UTF-8 BOM from source file");

    if (auto written = write_staged(destination, imported.text); !written.ok()) {
        VAM_LOG_ERROR(kFileImportCommandsLog, "[FILE-IMPORT] Failed to write imported file to '{}': {}",
                      destination.string(), written.error());
        return err("Failed to write imported file: " + written.error());
    }
    VAM_LOG_INFO(kFileImportCommandsLog, "[FILE-IMPORT] Successfully imported INI file to: {}",
                 destination.string());
    return destination.string();
}

IniSyncTargetResult sync_one(const std::string& target, bool game_ini, const std::string& text,
                             bool create_backup) {
    IniSyncTargetResult out{target, false, std::nullopt, std::nullopt};
    const fs::path destination = utils::staged_ini_path(target, game_ini);
    VAM_LOG_DEBUG(kFileImportCommandsLog, "[FILE-SYNC] Syncing to target: {}", destination.string());
    const fs::path folder = destination.parent_path();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        const auto cause = platform::os_error_text(ec);
        VAM_LOG_ERROR(kFileImportCommandsLog, "[FILE-SYNC] Failed to create destination directory '{}': {}",
                      folder.string(), cause);
        out.error = "Failed to create destination directory: " + cause;
        return out;
    }

    auto lock = utils::acquire_file_lock(destination);
    if (!lock.ok()) {
        out.error = "Failed to write file: " + lock.error();
        return out;
    }
    if (create_backup && utils::metadata_readable(destination)) {
        const fs::path backup = backup_path_for_sync(destination, game_ini);
        VAM_LOG_DEBUG(kFileImportCommandsLog, "[FILE-SYNC] Creating backup: {}", backup.string());
        fs::rename(destination, backup, ec);
        if (ec) {
            const auto cause = platform::os_error_text(ec);
            VAM_LOG_ERROR(kFileImportCommandsLog, "[FILE-SYNC] Failed to create backup '{}': {}",
                          backup.string(), cause);
            out.error = "Failed to create backup: " + cause;
            return out;
        }
        VAM_LOG_INFO(kFileImportCommandsLog, "[FILE-SYNC] Backup created: {}", backup.string());
        out.backup_created = backup.string();
        // Readers must not keep showing the content that now lives in the backup.
        utils::invalidate_ini_cache(destination);
    }
    clear_readonly(destination, "[FILE-SYNC] Removing readonly attribute from destination file");
    if (auto written = write_staged(destination, text); !written.ok()) {
        VAM_LOG_ERROR(kFileImportCommandsLog, "[FILE-SYNC] Failed to write to '{}': {}", destination.string(),
                      written.error());
        out.error = "Failed to write file: " + written.error();
        // The backup was made by moving the file away: put it back, so a refused copy leaves the
        // target's settings where they were instead of only in a backup.
        if (out.backup_created) restore_backup(destination, *out.backup_created, out);
        return out;
    }
    VAM_LOG_INFO(kFileImportCommandsLog, "[FILE-SYNC] Successfully synced to: {}", destination.string());
    out.success = true;
    return out;
}

Result<IniSyncResult> do_sync(const std::string& source_install, const std::string& file_type,
                              const std::vector<std::string>& targets, bool create_backup) {
    VAM_LOG_INFO(kFileImportCommandsLog,
                 "[FILE-SYNC] Starting sync: type='{}', source='{}', targets={}, backup={}", file_type,
                 source_install, targets.size(), create_backup ? "true" : "false");
    auto game_ini = utils::parse_ini_file_type(file_type);
    if (!game_ini.ok()) {
        VAM_LOG_ERROR(kFileImportCommandsLog, "[FILE-SYNC] Invalid file type '{}': {}", file_type,
                      game_ini.error());
        return err("Invalid file type: " + file_type);
    }
    const fs::path source = utils::staged_ini_path(source_install, *game_ini);
    if (!is_plain_file(source)) {
        VAM_LOG_ERROR(kFileImportCommandsLog, "[FILE-SYNC] Source file does not exist: {}", source.string());
        return err("Source file does not exist: " + source.string());
    }
    auto text = utils::read_file_utf8(source);
    if (!text.ok()) {
        VAM_LOG_ERROR(kFileImportCommandsLog, "[FILE-SYNC] Failed to read source file '{}': {}",
                      source.string(), text.error());
        return err("Failed to read source file: " + text.error());
    }
    VAM_LOG_DEBUG(kFileImportCommandsLog, "[FILE-SYNC] Read {} bytes from source file", text->size());

    IniSyncResult result;
    for (const auto& target : targets) {
        result.results.push_back(sync_one(target, *game_ini, *text, create_backup));
        ++(result.results.back().success ? result.success_count : result.failure_count);
    }
    VAM_LOG_INFO(kFileImportCommandsLog, "[FILE-SYNC] Sync completed: {} succeeded, {} failed",
                 result.success_count, result.failure_count);
    return result;
}

JsonFileReadResult failed_read(std::string error) {
    return JsonFileReadResult{false, Json(nullptr), std::move(error)};
}

JsonFileReadResult do_read_json(const std::string& file_path) {
    VAM_LOG_INFO(kFileImportCommandsLog, "[FILE-IMPORT] Reading JSON file: {}", file_path);
    if (!is_plain_file(file_path)) {
        VAM_LOG_ERROR(kFileImportCommandsLog, "[FILE-IMPORT] File does not exist: {}", file_path);
        return failed_read("File does not exist");
    }
    auto text = utils::read_file_utf8(file_path);
    if (!text.ok()) {
        VAM_LOG_ERROR(kFileImportCommandsLog, "[FILE-IMPORT] Failed to read file '{}': {}", file_path,
                      text.error());
        return failed_read("Failed to read file: " + text.error());
    }
    auto value = json_parse_value(*text);
    if (!value.ok()) {
        VAM_LOG_ERROR(kFileImportCommandsLog, "[FILE-IMPORT] Invalid JSON in '{}': {}", file_path,
                      value.error());
        return failed_read("Invalid JSON: " + value.error());
    }
    VAM_LOG_INFO(kFileImportCommandsLog, "[FILE-IMPORT] Successfully read JSON file: {}", file_path);
    return JsonFileReadResult{true, json_sorted(*value), std::nullopt};
}

}  // namespace

ImportedText imported_ini_text(std::string_view bytes) {
    ImportedText out;
    if (utils::is_valid_utf8(bytes)) {
        out.text = std::string(bytes);
    } else {
        out.converted = true;
        auto decoded = utils::decode_with_bom_sniffing(bytes);
        out.text = std::move(decoded.text);
        out.malformed = decoded.malformed;
    }
    std::size_t start = 0;
    while (out.text.compare(start, kUtf8Bom.size(), kUtf8Bom) == 0) start += kUtf8Bom.size();
    if (start > 0) {
        out.stripped_bom = true;
        out.text.erase(0, start);
    }
    return out;
}

[[nodiscard]] awaitable<Result<std::string>> import_ini_file(std::string install_path, std::string file_type,
                                                             std::string source_path) {
    co_return co_await blocking([=]() { return do_import(install_path, file_type, source_path); });
}

[[nodiscard]] awaitable<Result<IniSyncResult>> sync_ini_to_servers(
    std::string source_install_path, std::string file_type, std::vector<std::string> target_install_paths,
    bool create_backup, ipc::HeldWork work) {
    auto synced = co_await blocking(
        [=]() { return do_sync(source_install_path, file_type, target_install_paths, create_backup); });
    if (synced.ok())
        for (const auto& r : synced->results)
            if (r.success) work.finish_owner(r.install_path);
    co_return synced;
}

[[nodiscard]] awaitable<Result<JsonFileReadResult>> read_json_file(std::string file_path) {
    co_return co_await blocking([=]() -> Result<JsonFileReadResult> { return do_read_json(file_path); });
}

}  // namespace vam::commands::file_import_commands
