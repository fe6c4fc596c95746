/*
 * Reads, edits and replaces the configuration files a scheduled change touches, the staging INI
 * files and DynamicConfig.txt, and converts the recorded original values to JSON and back. The
 * writers share one path: take the file lock, read the text, let config_text edit it in memory,
 * then replace the file through atomic_write_file with a backup. The functions that read old
 * values take no lock and report an unreadable file as no value. Two profile queries decide which
 * servers count as installed, by looking for the server executable on disk. No state is kept
 * between calls.
 */
#include "services/config_scheduler_service/config_files.hpp"

#include <system_error>

#include "logging/log.hpp"
#include "model/json.hpp"
#include "services/config_scheduler_service/config_text.hpp"
#include "utils/atomic_write.hpp"
#include "utils/install_paths.hpp"

namespace vam::config_files {

namespace {

constexpr const char* kConfigSchedulerServiceConfigFilesLog = "services::config_scheduler_service";

// create_directories reports no error for a folder that already exists, so this can run before
// each write.
Status create_parent(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return err("Failed to create directory: " + ec.message());
    return {};
}

// The file's text, empty when it does not exist.
Result<std::string> read_or_empty(const std::filesystem::path& path) {
    // Lets a first write start from empty text and create the file. A file that exists but cannot
    // be read is an error instead, so its content is not replaced by a single new key.
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return std::string();
    return utils::read_file_utf8(path);
}

// `what` names the file in the message: "global DynamicConfig" gives "Failed to read global
// DynamicConfig: ", and an empty name leaves the generic form.
std::string read_failure(const std::string& what) {
    return what.empty() ? "Failed to read: " : "Failed to read " + what + ": ";
}
std::string write_failure(const std::string& what) {
    return what.empty() ? "Failed to write: " : "Failed to write " + what + ": ";
}

bool file_exists(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// The staging INI files keep a backup and are checked before they replace the old ones.
utils::AtomicWriteOptions ini_write_options() {
    utils::AtomicWriteOptions options;
    options.backup_extension = "ini.bak";
    options.create_backup = true;
    options.validation = utils::ContentValidation::Ini;
    return options;
}

// The one test for "installed", shared by the list of all servers and the lookup of one. The
// error_code overload does not throw on a bad path; such a path counts as not installed.
bool executable_exists(const std::string& install_path) {
    std::error_code ec;
    return std::filesystem::exists(
        std::filesystem::path(install_path) / "ShooterGame" / "Binaries" / "Win64" / "ArkAscendedServer.exe",
        ec);
}

// A JSON object whose members are all strings or null.
std::optional<std::map<std::string, std::optional<std::string>>> flat_values(const Json& j) {
    // The caller tells the two stored shapes apart by whether this succeeds, so a single member of
    // another type makes the whole result none. An empty object succeeds with an empty map.
    if (!j.is_object()) return std::nullopt;
    std::map<std::string, std::optional<std::string>> out;
    for (const auto& [k, v] : j.items()) {
        if (v.is_string())
            out[k] = v.get<std::string>();
        else if (v.is_null())
            out[k] = std::nullopt;
        else
            return std::nullopt;
    }
    return out;
}

}  // namespace

std::vector<ConfigEntry> effective_config_entries(const ConfigScheduledChange& change) {
    // A non-empty entry list replaces the change's single section, key and value completely.
    // Otherwise those form one entry, so the result is never empty.
    if (change.config_entries && !change.config_entries->empty()) return *change.config_entries;
    return {ConfigEntry{change.section, change.key, change.value, change.is_multikey}};
}

std::filesystem::path staging_ini_path(const std::string& install_path, const std::string& config_type) {
    // Anything but "game_ini" maps to GameUserSettings.ini, so callers have to check the type
    // first, as capture_value and apply_to_profiles do.
    return utils::staging_configs_dir(install_path) /
           (config_type == "game_ini" ? "Game.ini" : "GameUserSettings.ini");
}

// Edits one key of a staging INI file. Nothing is written until the new text is complete, so a
// read or parse error leaves the file as it was.
Status apply_ini_change(const std::string& install_path, const std::string& config_type,
                        const std::string& section, const std::string& key, const std::string& value,
                        bool is_multikey) {
    const auto path = staging_ini_path(install_path, config_type);
    // Held until the function returns, so that the read, the edit and the replacement are one step
    // for others who take this lock; a change made by them in between would be overwritten.
    VAM_TRY(auto lock, utils::acquire_file_lock(path));
    VAM_TRY_VOID(create_parent(path));
    auto text = read_or_empty(path);
    if (!text.ok()) return err("Failed to read INI file: " + text.error());
    auto lines = config_text::split_lines(*text);
    if (is_multikey) {
        auto pairs = parse_multikey_pairs(value);
        if (!pairs.ok()) return err("Failed to parse multikey pairs: " + pairs.error());
        std::vector<std::string> unmatched;
        lines = config_text::set_ini_multikey(std::move(lines), section, key, *pairs, &unmatched);
        // A pair without a matching line is not a failure: set_ini_multikey hands it back for the
        // warning, and the change still counts as applied.
        for (const auto& match : unmatched)
            VAM_LOG_WARN(kConfigSchedulerServiceConfigFilesLog,
                         "[CONFIG_SCHEDULER] Multikey match not found for [{}] {}={}, adding as new line",
                         section, key, match);
    } else {
        lines = config_text::set_ini_value(std::move(lines), section, key, value);
    }
    auto written = utils::atomic_write_file(path, config_text::join_lines(lines, *text), ini_write_options());
    if (!written.ok()) return err("Failed to write INI file: " + written.error());
    VAM_LOG_DEBUG(kConfigSchedulerServiceConfigFilesLog,
                  "[CONFIG_SCHEDULER] Updated INI: [{}] {}={} (multikey={})", section, key, value,
                  is_multikey);
    return {};
}

// Sets one key by rewriting the whole file under its lock. It takes a path and not an
// installation, so a global group's shared file can use it as well.
Status write_dynamic_config_value(const std::filesystem::path& path, const std::string& key,
                                  const std::string& value, const std::string& what) {
    VAM_TRY(auto lock, utils::acquire_file_lock(path));
    VAM_TRY_VOID(create_parent(path));
    auto text = read_or_empty(path);
    if (!text.ok()) return err(read_failure(what) + text.error());
    utils::AtomicWriteOptions options;
    options.create_backup = true;
    auto written =
        utils::atomic_write_file(path, config_text::set_dynamic_config_value(*text, key, value), options);
    if (!written.ok()) return err(write_failure(what) + written.error());
    return {};
}

Result<bool> remove_dynamic_config_value(const std::filesystem::path& path, const std::string& key,
                                         const std::string& what) {
    // False means there was no file and nothing was written. True means the file was rewritten,
    // which does not say that the key was in it.
    if (!file_exists(path)) return false;
    VAM_TRY(auto lock, utils::acquire_file_lock(path));
    auto text = utils::read_file_utf8(path);
    if (!text.ok()) return err(read_failure(what) + text.error());
    utils::AtomicWriteOptions options;
    options.create_backup = true;
    options.allow_empty = true;  // the key may have been the file's only line
    auto written =
        utils::atomic_write_file(path, config_text::remove_dynamic_config_key(*text, key), options);
    if (!written.ok()) return err(write_failure(what) + written.error());
    return true;
}

Status remove_ini_key(const std::string& install_path, const std::string& config_type,
                      const std::optional<std::string>& section, const std::string& key) {
    const auto path = staging_ini_path(install_path, config_type);
    // Without a file the key is already gone, so this is a success and no file is created.
    if (!file_exists(path)) return {};
    VAM_TRY(auto lock, utils::acquire_file_lock(path));
    auto text = utils::read_file_utf8(path);
    if (!text.ok()) return err("Failed to read INI file: " + text.error());
    const auto lines =
        config_text::remove_ini_key_lines(config_text::split_lines(*text), section.value_or(""), key);
    auto written = utils::atomic_write_file(path, config_text::join_lines(lines, *text), ini_write_options());
    if (!written.ok()) return err("Failed to write INI file: " + written.error());
    VAM_LOG_DEBUG(kConfigSchedulerServiceConfigFilesLog, "[CONFIG_SCHEDULER] Removed INI key: [{}] {}",
                  section.value_or(""), key);
    return {};
}

// None stands for a missing file, an unreadable one and a key that is not in it; the caller cannot
// tell these apart.
std::optional<std::string> read_dynamic_config_value(const std::filesystem::path& path,
                                                     const std::string& key) {
    auto text = utils::read_file_utf8(path);
    if (!text.ok()) return std::nullopt;
    return config_text::get_dynamic_config_value(*text, key);
}

std::optional<std::string> capture_value(const std::string& install_path, const std::string& config_type,
                                         const ConfigEntry& entry) {
    // A multikey entry records its own value text, and the file is not read.
    if (entry.is_multikey) return entry.value;
    if (config_type == "game_ini" || config_type == "game_user_settings") {
        auto text = utils::read_file_utf8(staging_ini_path(install_path, config_type));
        if (!text.ok()) return std::nullopt;
        return config_text::find_ini_value(*text, entry.section.value_or(""), entry.key);
    }
    if (config_type == "dynamic_config")
        return read_dynamic_config_value(utils::dynamic_config_path(install_path), entry.key);
    // An unknown type records no value here and raises no error; apply_to_profiles refuses it
    // later, when it comes to write the entry.
    return std::nullopt;
}

// The query drops profiles without a path, and the executable check then drops those whose server
// is not on disk. A row whose columns cannot be read is skipped, while a failing step gives up the
// whole list.
Result<std::vector<std::string>> list_installed_profiles(database::Connection& conn) {
    auto st = conn.prepare(
        "SELECT uuid, install_path FROM profiles WHERE install_path IS NOT NULL AND install_path != ''");
    if (!st.ok()) return err("Failed to prepare query: " + st.error());
    std::vector<std::string> out;
    for (;;) {
        auto row = st->step();
        if (!row.ok()) return err("Failed to query profiles: " + row.error());
        if (!*row) return out;
        auto uuid = st->get_text(0);
        auto path = st->get_text(1);
        if (uuid.ok() && path.ok() && executable_exists(*path)) out.push_back(std::move(uuid).value());
    }
}

// Finds the folder of one server or says why it cannot be used; apply_to_profiles puts that text
// into the log and the history.
Result<std::string> resolve_profile_install_path(database::Connection& conn, const std::string& uuid) {
    auto st = conn.prepare("SELECT install_path FROM profiles WHERE uuid = ?1");
    if (!st.ok()) return err(st.error());
    st->bind(1, uuid);
    auto row = st->step();
    if (!row.ok()) return err(row.error());
    if (!*row) return err("Profile not found");
    auto path = st->get_opt_text(0);
    // A null path gives the same message as a missing profile; the next check is for a path stored
    // as empty text.
    if (!path.ok() || !*path) return err("Profile not found");
    if ((*path)->empty()) return err("Profile " + uuid + " has no install path");
    if (!executable_exists(**path)) return err("Server not installed at " + **path);
    return **path;
}

// Accepts two stored shapes. Nested {"u1":{"K":"1.0"}} is taken as it is; flat {"u1":"1.0"} has no
// key, so for a change whose key is "K" it becomes {"u1":{"K":"1.0"}}. Missing, unparsable or
// otherwise shaped text gives an empty map.
OriginalValuesMap resolve_legacy_original_values(const ConfigScheduledChange& change) {
    if (!change.original_values) return {};
    auto parsed = json_parse_value(*change.original_values);
    if (!parsed.ok() || !parsed->is_object()) return {};
    OriginalValuesMap nested;
    bool is_nested = true;
    for (const auto& [target, values] : parsed->items()) {
        auto inner = flat_values(values);
        // The first member that is not an object of strings and nulls rules out the nested shape,
        // and what was gathered so far is dropped.
        if (!inner) {
            is_nested = false;
            break;
        }
        nested[target] = std::move(*inner);
    }
    if (is_nested) return nested;
    auto flat = flat_values(*parsed);
    if (!flat) return {};
    std::string key = change.key;
    // Flat values belong to a single key: the change's own or, when that is empty, the one of its
    // first entry.
    if (key.empty() && change.config_entries && !change.config_entries->empty())
        key = change.config_entries->front().key;
    if (key.empty())
        VAM_LOG_WARN(kConfigSchedulerServiceConfigFilesLog,
                     "[CONFIG_SCHEDULER] Cannot determine key for legacy flat original values (change id={})",
                     change.id);
    OriginalValuesMap out;
    for (auto& [target, value] : *flat) out[target][key] = std::move(value);
    return out;
}

// Writes the nested shape only, so a row in the flat shape is converted once a run stores its
// values again. A value that was absent becomes null, which flat_values reads back as an empty
// optional and not as empty text.
std::string serialize_original_values(const OriginalValuesMap& map) {
    Json out = Json::object();
    for (const auto& [target, values] : map) {
        Json inner = Json::object();
        for (const auto& [key, value] : values) inner[key] = value ? Json(*value) : Json(nullptr);
        out[target] = std::move(inner);
    }
    return out.dump();
}

}  // namespace vam::config_files
