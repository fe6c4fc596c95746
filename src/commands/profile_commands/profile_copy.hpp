#pragma once
// Copying an operator's configuration from one installation to another (command-line file, staged
// INI files, the three account lists, the plugins) with robocopy, and the minimal staged INI files
// of a new installation. Everything here is synchronous: it returns when the copy has finished.
#include <filesystem>
#include <string>
#include <string_view>

#include "runtime/result.hpp"

namespace vam::commands::profile_commands {

// A folder tree; robocopy creates the destination.
Status robocopy_directory(const std::filesystem::path& source, const std::filesystem::path& destination);
// One file into a folder (created when missing), keeping its name.
Status robocopy_file(const std::filesystem::path& source_file, const std::filesystem::path& destination_dir);

// The source's plugin folder into the destination's; success without copying when there is none.
Status copy_arkapi_plugins(const std::string& source_install, const std::string& destination_install);
// Each configuration file the source has, then default staged INI files when the destination
// still has no staged GameUserSettings.ini. Stops at the first failed copy.
Status copy_profile_config_files(const std::string& source_install, const std::string& destination_install);
// Creates the folder and writes each default staged INI file that does not exist yet.
Status create_default_staging_inis(const std::filesystem::path& staging_dir);

// The texts of the default staged files; GameUserSettings.ini gets the given admin password.
std::string default_staged_game_user_settings(std::string_view admin_password);
std::string default_staged_game_ini();
// 16 lower-case hexadecimal characters, new for every call.
std::string new_admin_password();

// Writes the text to standard output as it is (progress notes meant for a watching operator).
void print_out(std::string_view text);

}  // namespace vam::commands::profile_commands
