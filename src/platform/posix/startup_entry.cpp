#include "platform/startup_entry.hpp"

#include <cstdlib>
#include <fstream>
#include <system_error>

#include "platform/os_error.hpp"

namespace vam::platform {

namespace {

constexpr const char* kEntryName = "velkor-ark-manager.desktop";
constexpr const char* kEntryTitle = "Kestrav's ARK: Reridore Ascended\u2122 Server Manager";

// The program as one argument of the Exec key: double-quoted, with the characters the desktop
// entry format reserves escaped inside the quotes, then escaped once more as a string value.
std::string exec_argument(const std::string& path) {
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string value;
    for (char c : quoted) {
        if (c == '\\') value += '\\';
        value += c;
    }
    return value;
}

}  // namespace

Result<std::filesystem::path> startup_entry_path() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path base;
    if (config && *config == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || *home != '/') return err("neither XDG_CONFIG_HOME nor HOME names a folder");
        base = std::filesystem::path(home) / ".config";
    }
    return base / "autostart" / kEntryName;
}

Status create_startup_entry(const std::filesystem::path& exe) {
    VAM_TRY(auto path, startup_entry_path());
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return err("cannot create " + path.parent_path().string() + ": " + os_error_text(ec));
    const std::string text = std::string("[Desktop Entry]\nType=Application\nName=") + kEntryTitle +
                             "\nExec=" + exec_argument(exe.string()) + " " + kAutostartArg +
                             "\nTerminal=false\nX-GNOME-Autostart-enabled=true\nX-GNOME-Autostart-Delay=30\n";
    auto temporary = path;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out) return err("cannot write " + temporary.string());
    }
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        return err("cannot write " + path.string() + ": " + os_error_text(ec));
    }
    return {};
}

Result<bool> delete_startup_entry() {
    VAM_TRY(auto path, startup_entry_path());
    std::error_code ec;
    const bool removed = std::filesystem::remove(path, ec);
    if (ec) return err("cannot remove " + path.string() + ": " + os_error_text(ec));
    return removed;
}

}  // namespace vam::platform
