#pragma once
// Shows a folder in the desktop's file manager, or opens a file with the application its type is
// associated with. The program is started with the folder or file as its one argument (never as text
// for a command interpreter) and not waited for.
#include <string>

#include "runtime/result.hpp"

namespace vam::platform {

// The program that opens folders: "explorer" on Windows, "xdg-open" elsewhere (found on PATH).
const char* file_manager_program();

// A folder as the pages name it (an install path, a backslash and a sub-path) in this system's
// spelling: here the backslashes become "/".
std::string folder_from_page(std::string path);

// Starts the file manager; the error is the system's reason when it cannot be started.
Status open_in_file_manager(const std::string& folder);

// The shell's open action for a file (what a double click in the file manager does): xdg-open
// here, found on PATH. Returns once the opener is started; whether the application could read the
// file is never learnt. Failure: "Failed to open file: " followed by the system's reason.
Status open_in_default_app(const std::string& file);

}  // namespace vam::platform
