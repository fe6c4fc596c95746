#pragma once
// What the installation, the copy and the verification share: the time limits of their child runs
// and the events of one installation.
#include <chrono>
#include <string>
#include <string_view>

#include "ipc/command.hpp"
#include "model/json.hpp"

namespace vam::commands::steamcmd_commands {

// Time limits of the runs. The product uses these defaults; a test registers an object of its own
// in the application's registry to make them short.
struct SteamCmdLimits {
    // A SteamCMD run of an installation: in all, and without any line of output.
    std::chrono::milliseconds steamcmd_total{std::chrono::hours(2)};
    std::chrono::milliseconds steamcmd_silence{std::chrono::minutes(10)};
    // A verification run may stay silent; only its whole length is limited.
    std::chrono::milliseconds verify_total{std::chrono::hours(2)};
    std::chrono::milliseconds copy_total{std::chrono::hours(2)};
    // The longest wait for a line, so exits and limits are noticed this quickly.
    std::chrono::milliseconds tick{250};
    // The pause after a good verification before the server is set Offline.
    std::chrono::milliseconds verify_settle{500};
    // How often a verification looks whether another SteamCMD installation has ended.
    std::chrono::milliseconds installing_poll{250};
};

// The registered limits, or the product's.
SteamCmdLimits steamcmd_limits(const ipc::AppHandle& app);

// The events of one installation; each carries the install path it belongs to, so that the pages
// can show one dialog per installation.
struct InstallEvents {
    InstallEvents(ipc::AppHandle app_, std::string install_path_);

    ipc::AppHandle app;
    std::string install_path;

    // "installation_progress": `value` is an integer, a number, or null for a value that is not finite.
    void progress(std::string_view step, Json value, std::string_view message) const;
    // The same with a computed percentage, written as percentage_value(value) would be without
    // building a JSON value: the copy sends one per file line.
    void progress_percent(std::string_view step, float value, std::string_view message) const;
    // "steamcmd_log_line", `source` "stdout" or "stderr".
    void log_line(std::string_view line, std::string_view source) const;

  private:
    void send_progress(std::string_view step, std::string_view value_text, std::string_view message) const;

    std::string prefix_;  // the payloads' opening, with the install path written once
};

// A computed percentage as the events carry it: null when it is not finite.
Json percentage_value(float p);
// The JSON text of percentage_value(p).
void write_percentage(std::string& out, float p);

}  // namespace vam::commands::steamcmd_commands
