#pragma once
// Shows a folder in the desktop's file manager: the program is started with the folder as its one
// argument and not waited for.
#include <string>

#include "runtime/result.hpp"

namespace vam::platform {

// The program that opens folders: "explorer" on Windows, "xdg-open" elsewhere (found on PATH).
const char* file_manager_program();

// Starts the file manager; the error is the system's reason when it cannot be started.
Status open_in_file_manager(const std::string& folder);

}  // namespace vam::platform
