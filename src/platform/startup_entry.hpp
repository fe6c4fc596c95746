#pragma once
// Starting the application when the system starts. On POSIX this is a systemd timer that starts a
// service 30 s after boot, the service running the executable without a window and with
// "--launched-by-autostart": a unit of the system's manager when the program runs as root, else a
// unit of the user's own manager, which starts at boot only when the user's lingering is on.
#include <filesystem>
#include <optional>
#include <string>

#include "runtime/result.hpp"

namespace vam::platform {

inline constexpr const char* kAutostartArg = "--launched-by-autostart";
// The service and the timer are "<name>.service" and "<name>.timer".
inline constexpr const char* kStartupUnitName = "velkor-ark-manager";
// Names another folder for the unit files (a test's own), whichever manager they belong to.
inline constexpr const char* kStartupUnitFolderVariable = "VAM_SYSTEMD_UNIT_DIR";

// Which service manager the units belong to and where their files go.
struct StartupUnitPlace {
    bool system = false;
    std::filesystem::path folder;
    // A user unit's owner, and the folder in which systemd marks the users whose services run
    // without a login.
    std::string user;
    std::filesystem::path linger_folder = "/var/lib/systemd/linger";
};

// The system's manager (/etc/systemd/system) for root, else the user's
// ($XDG_CONFIG_HOME/systemd/user, else ~/.config/systemd/user).
Result<StartupUnitPlace> startup_unit_place();

// The unit files' texts.
std::string startup_service_text(const std::filesystem::path& exe);
std::string startup_timer_text(const StartupUnitPlace& place);

// Writes (or replaces) the units for `exe`, has the manager read them again and enables the
// timer. The units are 0644 and a folder made for them 0755, whatever the umask. A path that
// systemd would not start, and a user unit without lingering, are refused with what the user must
// do, and nothing is written; a refusal of systemctl removes what was written.
Status create_startup_entry(const StartupUnitPlace& place, const std::filesystem::path& exe);
// Disables the timer and removes the units; true when there were any. A refused removal is an
// error.
Result<bool> delete_startup_entry(const StartupUnitPlace& place);
// Whether the manager has the timer enabled: false without its file; none when systemctl gives no
// answer.
std::optional<bool> startup_entry_enabled(const StartupUnitPlace& place);

}  // namespace vam::platform
