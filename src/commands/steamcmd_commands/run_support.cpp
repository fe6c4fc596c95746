#include "commands/steamcmd_commands/run_support.hpp"

#include <charconv>
#include <cmath>

#include "ipc/events.hpp"

namespace vam::commands::steamcmd_commands {

SteamCmdLimits steamcmd_limits(const ipc::AppHandle& app) {
    if (app.state)
        if (auto registered = app.state->try_get<SteamCmdLimits>()) return *registered;
    return {};
}

void InstallEvents::progress(std::string_view step, Json value, std::string_view message) const {
    (void)ipc::emit_json_event(app, "installation_progress",
                               Json{{"step", step},
                                    {"progress", std::move(value)},
                                    {"message", message},
                                    {"installPath", install_path}});
}

void InstallEvents::log_line(std::string_view line, std::string_view source) const {
    (void)ipc::emit_json_event(app, "steamcmd_log_line",
                               Json{{"line", line}, {"source", source}, {"installPath", install_path}});
}

Json percentage_value(float p) {
    if (!std::isfinite(p)) return nullptr;
    // The float's own shortest digits, so 45.23 reads 45.23 and not 45.22999954223633.
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, p);
    double d = static_cast<double>(p);
    if (ec == std::errc()) std::from_chars(buf, end, d);
    return d;
}

}  // namespace vam::commands::steamcmd_commands
