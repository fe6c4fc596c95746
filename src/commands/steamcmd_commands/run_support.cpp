#include "commands/steamcmd_commands/run_support.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "ipc/event_list.hpp"
#include "ipc/events.hpp"

namespace vam::commands::steamcmd_commands {

SteamCmdLimits steamcmd_limits(const ipc::AppHandle& app) {
    if (app.state)
        if (auto registered = app.state->try_get<SteamCmdLimits>()) return *registered;
    return {};
}

namespace {

// A JSON string; text without quotes, backslashes or control characters is copied whole.
bool plain_word(std::uint64_t w) {
    constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    auto has_zero = [&](std::uint64_t x) { return ((x - ones) & ~x & highs) != 0; };
    // A byte below 0x20 has none of the bits 0x60 set; bytes at 0x80 and up are plain.
    const std::uint64_t control = (w & (0x60 * ones)) | (w & highs) >> 1;
    return !has_zero(control) && !has_zero(w ^ ('"' * ones)) && !has_zero(w ^ ('\\' * ones));
}

void write_string(std::string& out, std::string_view s) {
    std::size_t i = 0;
    for (std::uint64_t w = 0; i + 8 <= s.size(); i += 8) {
        std::memcpy(&w, s.data() + i, 8);
        if (!plain_word(w)) break;
    }
    for (; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == '"' || c == '\\') return json_write_escaped(out, s);
    }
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
    send_progress(step, json_write(value), message);
}

void InstallEvents::progress_percent(std::string_view step, float value, std::string_view message) const {
    std::string text;
    write_percentage(text, value);
    send_progress(step, text, message);
}

void InstallEvents::send_progress(std::string_view step, std::string_view value_text,
                                  std::string_view message) const {
    std::string payload;
    payload.reserve(prefix_.size() + message.size() + 64);
    payload += prefix_;
    payload += ",\"message\":";
    write_string(payload, message);
    payload += ",\"progress\":";
    payload += value_text;
    payload += ",\"step\":";
    write_string(payload, step);
    payload += '}';
    (void)ipc::emit::installation_progress(app, std::move(payload));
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
    (void)ipc::emit::steamcmd_log_line(app, std::move(payload));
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

void write_percentage(std::string& out, float p) {
    // The float's shortest digits are also those of the double they stand for; only the plain
    // forms are written here, anything in exponent form goes through the JSON writer.
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, p);
    if (ec != std::errc() || !std::isfinite(p) ||
        std::string_view(buf, end - buf).find('e') != std::string_view::npos) {
        out += json_write(percentage_value(p));
        return;
    }
    out.append(buf, end);
    if (std::string_view(buf, end - buf).find('.') == std::string_view::npos) out += ".0";
}

}  // namespace vam::commands::steamcmd_commands
