#pragma once
// The game's two INI files of an installation as the application keeps them: staged copies that
// are read (converted to UTF-8 on the way), edited under the file's lock through the crash-safe
// writer, and copied into the folder the game reads before every start.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/result.hpp"
#include "utils/ini_text.hpp"

namespace vam::utils {

// "Game.ini" or "GameUserSettings.ini".
const char* ini_file_name(bool game_ini);
// "Game" gives true, "GameUserSettings" false (exact); else "Invalid file type: {fileType}".
Result<bool> parse_ini_file_type(std::string_view file_type);
std::filesystem::path staged_ini_path(const std::string& install_path, bool game_ini);

// The default content of a new staged file; GameUserSettings.ini gets a new random admin password.
std::string default_ini_content(bool game_ini);
std::string generate_admin_password();

// Creates a missing staged file with its default content.
Status ensure_default_ini(const std::string& install_path, bool game_ini);
// The staged file as the pages see it, without its byte-order mark: created when missing and
// converted to UTF-8 on disk when it is not; a UTF-8 file is only read.
Result<IniFile> read_ini_file(const std::string& install_path, bool game_ini);
void invalidate_ini_cache(const std::filesystem::path& path);

// What an edit does when the staged file is not there: create it with the default content, or
// refuse with "{file} file not found: {path}" (an editor that loaded the file must not overwrite a
// deletion with defaults plus its own few keys).
enum class MissingIni { create, refuse };
Status require_staged_ini(const std::string& install_path, bool game_ini);

// Lock, read, edit, write, forget the cached view, unlock. `edit` gets the text and returns the
// new text, or nothing to leave the file unwritten.
using IniEdit = std::function<std::optional<std::string>(const std::string&)>;
Status edit_ini_locked(const std::string& install_path, bool game_ini, const IniEdit& edit,
                       MissingIni missing = MissingIni::create);

// Removes the sections that do not belong in GameUserSettings.ini; the names removed.
Result<std::vector<std::string>> clean_gameusersettings_sections(const std::string& install_path);

struct IniUpdate {
    std::string section;
    std::string key;
    std::string value;
};
// Applies the updates in order with one read and one write.
Status update_ini_settings_locked(const std::string& install_path, bool game_ini,
                                  const std::vector<IniUpdate>& updates,
                                  MissingIni missing = MissingIni::create);
// An edit writes "key=value" lines; a line break in any part would write further lines, so such
// parts are refused: "Invalid INI setting: the {what} contains a line break".
Status check_ini_text(std::string_view what, std::string_view text);

// Copies both staged files over the ones the game reads.
Status copy_staging_to_active(const std::string& install_path);
// A time-stamped copy of a staged file beside it; its full path.
Result<std::string> backup_ini_file(const std::string& install_path, bool game_ini);

}  // namespace vam::utils
