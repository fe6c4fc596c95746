#pragma once
// Starting the application when the user logs in. On POSIX this is an XDG autostart entry: a
// desktop file in the user's autostart folder ($XDG_CONFIG_HOME/autostart, else
// ~/.config/autostart) that runs the executable with "--launched-by-autostart".
#include <filesystem>

#include "runtime/result.hpp"

namespace vam::platform {

inline constexpr const char* kAutostartArg = "--launched-by-autostart";

// Where the entry lies.
Result<std::filesystem::path> startup_entry_path();
// Writes (or replaces) the entry so that it starts `exe` with the autostart argument.
Status create_startup_entry(const std::filesystem::path& exe);
// Removes the entry; true when there was one. A refused removal is an error.
Result<bool> delete_startup_entry();

}  // namespace vam::platform
