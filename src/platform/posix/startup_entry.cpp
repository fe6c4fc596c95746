#include "platform/startup_entry.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "platform/child_process.hpp"
#include "platform/os_error.hpp"
#include "platform/synced_file.hpp"
#include "platform/utf8.hpp"

namespace vam::platform {

namespace {

constexpr const char* kUnitTitle = "Kestrav's ARK: Reridore Ascended\u2122 Server Manager";
constexpr std::chrono::seconds kSystemctlLimit{30};

std::filesystem::path unit_file(const StartupUnitPlace& place, const char* kind) {
    return place.folder / (std::string(kStartupUnitName) + kind);
}

std::string timer_unit() {
    return std::string(kStartupUnitName) + ".timer";
}

// The program of an Exec line as systemd reads it: quoted for its spaces, and specifiers its only
// expansion there (no variables, and an escape stays in the name).
std::string exec_program(const std::string& path) {
    std::string out = "\"";
    for (char c : path) {
        if (c == '%') out += '%';
        out += c;
    }
    return out + "\"";
}

// systemd refuses to start a program whose path holds a control character, a quote, an apostrophe
// or a backslash, and ignores a line that is not UTF-8.
std::optional<std::string> program_path_refusal(const std::string& path) {
    bool control = false, quote = false;
    for (unsigned char c : path) {
        control = control || c < 0x20 || c == 0x7f;
        quote = quote || c == '"' || c == '\'' || c == '\\';
    }
    std::string what;
    if (control)
        what = "a control character (a line break, a tab, ...)";
    else if (quote)
        what = "a quote, an apostrophe or a backslash";
    else if (decode_utf8_lossy(path) != path)
        what = "bytes that are not UTF-8";
    else
        return std::nullopt;
    // The program keeps its database and key beside it: moved without them, it would start as a
    // manager with no servers.
    return "systemd cannot start a program whose path holds " + what + " (" + decode_utf8_lossy(path) +
           "): move the program's whole folder, with velkor_ark_manager.db and secrets.key (the "
           "program alone would start as an empty manager), to a path without " +
           what + ", start it from there, then switch launch at start-up on again";
}

std::string user_name() {
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name) return pw->pw_name;
    if (const char* user = std::getenv("USER"); user && *user) return user;
    return std::to_string(::geteuid());
}

// Root runs the units: they are root's to change whatever the umask, and replaced whole.
constexpr unsigned kUnitFileMode = 0644;
constexpr mode_t kUnitFolderMode = 0755;

Status write_unit(const std::filesystem::path& path, const std::string& text) {
    auto temporary = path;
    temporary += ".tmp";
    std::error_code ec;
    std::filesystem::remove(temporary, ec);  // a leftover of a write that died midway
    auto written = [&]() -> Status {
        VAM_TRY(auto file, SyncedFile::create_new(temporary, kUnitFileMode));
        VAM_TRY_VOID(file.write_all(text));
        VAM_TRY_VOID(file.sync());
        return file.close();
    }();
    if (!written) {
        std::filesystem::remove(temporary, ec);
        return err("cannot write " + temporary.string() + ": " + written.take_error());
    }
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        return err("cannot write " + path.string() + ": " + os_error_text(ec));
    }
    return {};
}

// Makes the folder and those missing above it, each 0755 whatever the umask (made owner-only
// first, so that no one else can put a file in it meanwhile); folders that were there keep their
// mode.
Status make_unit_folder(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> missing;
    std::error_code ec;
    for (auto at = folder; !std::filesystem::exists(at, ec) && at != at.parent_path(); at = at.parent_path())
        missing.push_back(at);
    for (auto at = missing.rbegin(); at != missing.rend(); ++at) {
        if (::mkdir(at->c_str(), 0700) == 0) {
            if (::chmod(at->c_str(), kUnitFolderMode) != 0)
                return err("cannot create " + at->string() + ": " + os_error_text(errno));
        } else if (errno != EEXIST) {
            return err("cannot create " + folder.string() + ": " + os_error_text(errno));
        }
    }
    if (!std::filesystem::is_directory(folder, ec))
        return err("cannot create " + folder.string() + ": " + os_error_text(ENOTDIR));
    return {};
}

struct SystemctlRun {
    int exit_code = -1;
    std::string out, error;
};

Result<SystemctlRun> systemctl(const StartupUnitPlace& place, std::vector<std::string> args) {
    if (!place.system) args.insert(args.begin(), "--user");
    ChildCommand command("systemctl", std::move(args));
    command.timeout = kSystemctlLimit;
    auto run = run_child(command);
    if (!run.ok()) {
        if (!program_available("systemctl")) return err("systemctl is not on this system: it needs systemd");
        return err("cannot run systemctl: " + run.take_error());
    }
    if (run->timed_out) return err("systemctl did not finish within 30 s");
    return SystemctlRun{run->exit_code.value_or(-1), std::move(run->stdout_text),
                        std::move(run->stderr_text)};
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

// Runs systemctl and words a refusal as "systemctl <verb> ...: <its message>".
Status systemctl_step(const StartupUnitPlace& place, const std::vector<std::string>& args) {
    VAM_TRY(auto run, systemctl(place, args));
    if (run.exit_code == 0) return {};
    std::string said = trimmed(run.error.empty() ? run.out : run.error);
    if (said.empty()) said = "exit code " + std::to_string(run.exit_code);
    std::string line = "systemctl";
    if (!place.system) line += " --user";
    for (const auto& a : args) line += " " + a;
    return err(line + " failed: " + said);
}

std::string linger_refusal(const std::string& user) {
    return "the start at boot is a systemd service of the user " + user +
           ", which starts before anyone logs in only with lingering on: run \"loginctl enable-linger " +
           user + "\" (with sudo if it is refused), then switch launch at start-up on again";
}

}  // namespace

Result<StartupUnitPlace> startup_unit_place() {
    StartupUnitPlace place;
    place.system = ::geteuid() == 0;
    place.user = user_name();
    if (const char* folder = std::getenv(kStartupUnitFolderVariable); folder && *folder == '/') {
        place.folder = folder;
    } else if (place.system) {
        place.folder = "/etc/systemd/system";
    } else if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') {
        place.folder = std::filesystem::path(config) / "systemd" / "user";
    } else {
        const char* home = std::getenv("HOME");
        if (!home || *home != '/') return err("neither XDG_CONFIG_HOME nor HOME names a folder");
        place.folder = std::filesystem::path(home) / ".config" / "systemd" / "user";
    }
    return place;
}

std::string startup_service_text(const std::filesystem::path& exe) {
    // The game servers are started detached and outlive the manager, so a stop of the service ends
    // the manager's own process only.
    return std::string("[Unit]\nDescription=") + kUnitTitle +
           " (without a window)\nWants=network-online.target\nAfter=network-online.target\n\n"
           "[Service]\nType=simple\nExecStart=" +
           exec_program(exe.string()) + " --no-window " + kAutostartArg +
           "\nKillMode=process\nRestart=on-failure\nRestartSec=10\n";
}

std::string startup_timer_text(const StartupUnitPlace& place) {
    // A user's manager starts at boot when lingering is on: its own start is the boot for it.
    return std::string("[Unit]\nDescription=Start ") + kUnitTitle + " 30 s after boot\n\n[Timer]\n" +
           (place.system ? "OnBootSec" : "OnStartupSec") + "=30s\nUnit=" + kStartupUnitName +
           ".service\n\n[Install]\nWantedBy=timers.target\n";
}

Status create_startup_entry(const StartupUnitPlace& place, const std::filesystem::path& exe) {
    if (auto refusal = program_path_refusal(exe.string())) return err(*refusal);
    std::error_code ec;
    if (!place.system && !std::filesystem::exists(place.linger_folder / place.user, ec))
        return err(linger_refusal(place.user));
    VAM_TRY_VOID(make_unit_folder(place.folder));
    VAM_TRY_VOID(write_unit(unit_file(place, ".service"), startup_service_text(exe)));
    if (auto timer = write_unit(unit_file(place, ".timer"), startup_timer_text(place)); !timer) {
        std::filesystem::remove(unit_file(place, ".service"), ec);
        return timer;
    }
    auto enabled = systemctl_step(place, {"daemon-reload"});
    if (enabled) enabled = systemctl_step(place, {"enable", timer_unit()});
    if (!enabled) {
        std::filesystem::remove(unit_file(place, ".timer"), ec);
        std::filesystem::remove(unit_file(place, ".service"), ec);
        (void)systemctl(place, {"daemon-reload"});
    }
    return enabled;
}

Result<bool> delete_startup_entry(const StartupUnitPlace& place) {
    std::error_code ec;
    const bool had_timer = std::filesystem::exists(unit_file(place, ".timer"), ec);
    // The enable link goes with systemctl; without the file there is nothing it could disable.
    if (had_timer) VAM_TRY_VOID(systemctl_step(place, {"disable", timer_unit()}));
    bool removed = false;
    for (const char* kind : {".timer", ".service"}) {
        const auto path = unit_file(place, kind);
        removed = std::filesystem::remove(path, ec) || removed;
        if (ec) return err("cannot remove " + path.string() + ": " + os_error_text(ec));
    }
    if (removed) (void)systemctl(place, {"daemon-reload"});
    return removed;
}

std::optional<bool> startup_entry_enabled(const StartupUnitPlace& place) {
    std::error_code ec;
    if (!std::filesystem::exists(unit_file(place, ".timer"), ec)) return false;
    auto run = systemctl(place, {"is-enabled", timer_unit()});
    if (!run) return std::nullopt;
    const std::string state = trimmed(run->out);
    if (state == "enabled" || state == "enabled-runtime") return true;
    for (const char* other : {"disabled", "linked", "linked-runtime", "masked", "masked-runtime", "static",
                              "indirect", "generated", "transient", "alias", "bad", "not-found"})
        if (state == other) return false;
    return std::nullopt;
}

}  // namespace vam::platform
