#include "commands/ini_commands.hpp"

#include <system_error>

#include "logging/log.hpp"
#include "platform/file_manager.hpp"

namespace vam::commands::ini_commands {

namespace {

namespace fs = std::filesystem;

std::size_t section_count(const std::optional<IniFile>& f) {
    return f ? f->sections.size() : 0;
}

// The editing commands write what a page loaded and changed: a staged file deleted since then is
// reported missing (the page reads it again, which creates it, and records its edits anew) rather
// than recreated with defaults that would carry only the few keys of this save.
constexpr auto kLoaded = utils::MissingIni::refuse;

}  // namespace

Result<Json> read_ini_files_raw(std::string install_path) {
    VAM_LOG_DEBUG("commands::ini_commands", "[INI] Reading INI files from: {}", install_path);
    std::optional<IniFile> gus;
    std::optional<IniFile> game;
    if (auto r = utils::read_ini_file(install_path, false); r.ok()) gus = std::move(r).value();
    if (auto r = utils::read_ini_file(install_path, true); r.ok()) game = std::move(r).value();
    VAM_LOG_DEBUG("commands::ini_commands",
                  "[INI] Read INI files - GameUserSettings: {} sections, Game.ini: {} sections",
                  section_count(gus), section_count(game));
    Json out = Json::object();
    out["game_user_settings"] = gus ? to_json(*gus) : Json(nullptr);
    out["game_ini"] = game ? to_json(*game) : Json(nullptr);
    return out;
}

Result<std::map<std::string, Json>> read_ini_files_raw_batch(std::vector<std::string> install_paths) {
    std::map<std::string, Json> files;
    for (auto& path : install_paths) {
        if (files.contains(path)) continue;
        auto read = read_ini_files_raw(path);
        if (!read.ok()) return err(read.error());
        files.emplace(std::move(path), std::move(*read));
    }
    return files;
}

Result<IniFile> read_single_ini_raw(std::string install_path, std::string file_type) {
    VAM_LOG_DEBUG("commands::ini_commands", "[INI] Reading single INI file: {} from {}", file_type,
                  install_path);
    VAM_TRY(bool game, utils::parse_ini_file_type(file_type));
    return utils::read_ini_file(install_path, game);
}

Result<void> update_ini_setting(std::string install_path, std::string file_type, std::string section,
                                std::string key, std::string value) {
    VAM_LOG_INFO("commands::ini_commands", "[INI] Updating INI setting: file={}, section={}, key={}",
                 file_type, section, key);
    VAM_TRY(bool game, utils::parse_ini_file_type(file_type));
    VAM_TRY_VOID(utils::check_ini_text("section", section));
    VAM_TRY_VOID(utils::check_ini_text("key", key));
    VAM_TRY_VOID(utils::check_ini_text("value", value));
    VAM_TRY_VOID(utils::edit_ini_locked(
        install_path, game,
        [&](const std::string& text) -> std::optional<std::string> {
            return utils::update_ini_content(text, section, key, value);
        },
        kLoaded));
    VAM_LOG_INFO("commands::ini_commands", "[INI] Successfully updated {} setting: [{}] {}", file_type,
                 section, key);
    return {};
}

Result<void> update_multiple_ini_settings(std::string install_path,
                                          std::vector<std::vector<std::string>> updates) {
    VAM_LOG_INFO("commands::ini_commands", "[INI] Updating multiple INI settings: {} updates to apply",
                 updates.size());
    std::vector<utils::IniUpdate> gus;
    std::vector<utils::IniUpdate> game;
    for (const auto& u : updates) {
        if (u.size() != 4)
            return err("invalid args `updates` for command `update_multiple_ini_settings`: invalid length " +
                       std::to_string(u.size()) + ", expected a tuple of size 4");
        auto is_game = utils::parse_ini_file_type(u[0]);
        if (!is_game.ok()) {
            VAM_LOG_ERROR("commands::ini_commands", "[INI] Invalid file type in batch update: {}", u[0]);
            return err(is_game.take_error());
        }
        (*is_game ? game : gus).push_back(utils::IniUpdate{u[1], u[2], u[3]});
    }
    // Every element is checked before either file is touched.
    for (const auto* list : {&gus, &game})
        for (const auto& u : *list) {
            VAM_TRY_VOID(utils::check_ini_text("section", u.section));
            VAM_TRY_VOID(utils::check_ini_text("key", u.key));
            VAM_TRY_VOID(utils::check_ini_text("value", u.value));
        }
    // Both files are there before either is written, so a missing one leaves the other untouched.
    if (!gus.empty()) VAM_TRY_VOID(utils::require_staged_ini(install_path, false));
    if (!game.empty()) VAM_TRY_VOID(utils::require_staged_ini(install_path, true));
    if (!gus.empty()) {
        VAM_LOG_INFO("commands::ini_commands", "[INI] Applying {} updates to GameUserSettings.ini",
                     gus.size());
        VAM_TRY_VOID(utils::update_ini_settings_locked(install_path, false, gus, kLoaded));
    }
    if (!game.empty()) {
        VAM_LOG_INFO("commands::ini_commands", "[INI] Applying {} updates to Game.ini", game.size());
        VAM_TRY_VOID(utils::update_ini_settings_locked(install_path, true, game, kLoaded));
    }
    VAM_LOG_INFO("commands::ini_commands", "[INI] Successfully applied all multiple INI setting updates");
    return {};
}

Result<std::vector<std::string>> clean_gameusersettings_ini(std::string install_path) {
    VAM_LOG_INFO("commands::ini_commands",
                 "[INI] Cleaning unnecessary sections from GameUserSettings.ini: {}", install_path);
    return utils::clean_gameusersettings_sections(install_path);
}

Result<void> update_ini_with_duplicate_keys(std::string install_path, std::string file_type,
                                            std::string section, std::vector<utils::KeyValueUpdate> updates) {
    VAM_LOG_INFO("commands::ini_commands",
                 "[INI] Updating INI with duplicate keys: file={}, section={}, {} key(s)", file_type, section,
                 updates.size());
    VAM_TRY(bool game, utils::parse_ini_file_type(file_type));
    VAM_TRY_VOID(utils::check_ini_text("section", section));
    for (const auto& u : updates) {
        VAM_TRY_VOID(utils::check_ini_text("key", u.key));
        for (const auto& v : u.values) VAM_TRY_VOID(utils::check_ini_text("value", v));
    }
    VAM_TRY_VOID(utils::edit_ini_locked(
        install_path, game,
        [&](const std::string& text) -> std::optional<std::string> {
            return utils::update_ini_duplicate_keys(text, section, updates);
        },
        kLoaded));
    VAM_LOG_INFO("commands::ini_commands",
                 "[INI] Successfully updated {} with duplicate keys in section [{}]", file_type, section);
    return {};
}

Result<void> delete_ini_section(std::string install_path, std::string file_type, std::string section) {
    VAM_LOG_INFO("commands::ini_commands", "[INI] Deleting section [{}] from {} in: {}", section, file_type,
                 install_path);
    VAM_TRY(bool game, utils::parse_ini_file_type(file_type));
    VAM_TRY_VOID(utils::edit_ini_locked(
        install_path, game,
        [&](const std::string& text) -> std::optional<std::string> {
            return utils::remove_ini_section(text, section);
        },
        kLoaded));
    VAM_LOG_INFO("commands::ini_commands", "[INI] Successfully deleted section [{}] from {}", section,
                 file_type);
    return {};
}

Result<void> copy_staging_configs_to_active(std::string install_path) {
    return utils::copy_staging_to_active(install_path);
}

Result<std::string> backup_ini_file(std::string install_path, std::string file_type) {
    VAM_LOG_INFO("commands::ini_commands", "[INI] Creating backup of {} from: {}", file_type, install_path);
    VAM_TRY(bool game, utils::parse_ini_file_type(file_type));
    return utils::backup_ini_file(install_path, game);
}

Result<void> shell_open(std::string path) {
    path = platform::folder_from_page(std::move(path));
    VAM_LOG_INFO("commands::ini_commands", "[INI] Opening folder in shell: {}", path);
    // Only folders are handed to the file manager: it would run or open anything else.
    std::error_code ec;
    if (path.empty() || !fs::is_directory(path, ec)) {
        VAM_LOG_ERROR("commands::ini_commands",
                      "[INI] Failed to open folder with explorer: not an existing folder: {}", path);
        return err("Failed to open folder: '" + path + "' is not an existing folder");
    }
    if (auto started = platform::open_in_file_manager(path); !started.ok()) {
        VAM_LOG_ERROR("commands::ini_commands", "[INI] Failed to open folder with explorer: {}",
                      started.error());
        return err("Failed to open folder: " + started.error());
    }
    VAM_LOG_INFO("commands::ini_commands", "[INI] Successfully opened folder in shell");
    return {};
}

}  // namespace vam::commands::ini_commands
