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

namespace {

// A JSON string; text without quotes, backslashes or control characters is copied whole.
void write_string(std::string& out, std::string_view s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == '"' || c == '\\') return json_write_escaped(out, s);
    out += '"';
    out += s;
    out += '"';
}

}  // namespace

InstallEvents::InstallEvents(ipc::AppHandle app_, std::string install_path_)
    : app(std::move(app_)), install_path(std::move(install_path_)) {
    prefix_ = "{\"installPath\":";
    write_string(prefix_, install_path);
}

// The payloads are written directly, keys in ascending order as every generic event has them: a copy
// reports one event per file line, and building a JSON object for each would cost more than reading
// the line.
void InstallEvents::progress(std::string_view step, Json value, std::string_view message) const {
    std::string payload;
    payload.reserve(prefix_.size() + message.size() + 64);
    payload += prefix_;
    payload += ",\"message\":";
    write_string(payload, message);
    payload += ",\"progress\":";
    payload += json_write(value);
    payload += ",\"step\":";
    write_string(payload, step);
    payload += '}';
    (void)ipc::emit_payload_text(app, "installation_progress", std::move(payload));
}

void InstallEvents::log_line(std::string_view line, std::string_view source) const {
    std::string payload;
    payload.reserve(prefix_.size() + line.size() + 32);
    payload += prefix_;
    payload += ",\"line\":";
    write_string(payload, line);
    payload += ",\"source\":";
    write_string(payload, source);
    payload += '}';
    (void)ipc::emit_payload_text(app, "steamcmd_log_line", std::move(payload));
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
