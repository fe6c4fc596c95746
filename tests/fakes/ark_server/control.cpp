/*
 * Builds the knobs from a JSON control file overlaid with environment variables, and keeps the
 * result until the file's modification time changes. Construction and every call of current() go
 * through reload_locked() under the mutex, which parses into a fresh Knobs, then lets apply_env()
 * overwrite the scalar ones. Without a readable modification time the knobs are the defaults plus
 * the environment.
 */
#include "control.hpp"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fake {

namespace {

using nlohmann::json;

// An absent or null key leaves the default in `out`. A value of the wrong type, such as a text for
// an int, throws, and reload_locked() then refuses the whole file.
template <class T>
void take(const json& j, const char* key, T& out) {
    if (auto it = j.find(key); it != j.end() && !it->is_null()) out = it->get<T>();
}

// "busy" gives FAKE_ARK_BUSY. The cast to unsigned char is needed because toupper is undefined for
// negative values.
std::string env_name(const char* key) {
    std::string n = "FAKE_ARK_";
    for (const char* p = key; *p; ++p) n += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    return n;
}

// An unset variable changes nothing, but any text other than "1" or "true" sets false, so
// FAKE_ARK_BUSY=0 turns off a knob the file turned on.
void env_bool(const char* key, bool& out) {
    if (const char* v = std::getenv(env_name(key).c_str()))
        out = std::string(v) == "1" || std::string(v) == "true";
}
// atoi reads leading digits and gives 0 when there are none: "250ms" is 250, "abc" is 0.
void env_int(const char* key, int& out) {
    if (const char* v = std::getenv(env_name(key).c_str())) out = std::atoi(v);
}
void env_text(const char* key, std::string& out) {
    if (const char* v = std::getenv(env_name(key).c_str())) out = v;
}

// Starts from defaults, not from the previous knobs, so a key removed from the file goes back to
// its default.
Knobs from_json(const json& j) {
    Knobs k;
    take(j, "version", k.version);
    take(j, "startup_delay_ms", k.startup_delay_ms);
    take(j, "never_finish_startup", k.never_finish_startup);
    take(j, "skip_startup_line", k.skip_startup_line);
    take(j, "log_padding_kib", k.log_padding_kib);
    take(j, "busy", k.busy);
    take(j, "rcon_refuse", k.rcon_refuse);
    take(j, "rcon_never_answer", k.rcon_never_answer);
    take(j, "rcon_close_after_auth", k.rcon_close_after_auth);
    take(j, "rcon_auth_preamble", k.rcon_auth_preamble);
    take(j, "rcon_reply_delay_ms", k.rcon_reply_delay_ms);
    take(j, "rcon_garbage_hex", k.rcon_garbage_hex);
    take(j, "rcon_bind", k.rcon_bind);
    take(j, "player_format", k.player_format);
    // A player without a name or id gets an empty text for it; an element that is no object throws
    // like a wrong type in take().
    if (auto it = j.find("players"); it != j.end() && it->is_array())
        for (const auto& p : *it) k.players.push_back({p.value("name", ""), p.value("id", "")});
    take(j, "game_log", k.game_log);
    take(j, "chat", k.chat);
    take(j, "responses", k.responses);
    take(j, "rcon_fail_commands", k.rcon_fail_commands);
    take(j, "plugin_wrong_id", k.plugin_wrong_id);
    take(j, "plugin_fail", k.plugin_fail);
    take(j, "plugin_error", k.plugin_error);
    take(j, "plugin_hang", k.plugin_hang);
    take(j, "plugin_close_after_greeting", k.plugin_close_after_greeting);
    take(j, "plugin_no_greeting", k.plugin_no_greeting);
    take(j, "plugin_greeting_event", k.plugin_greeting_event);
    take(j, "plugin_reply_delay_ms", k.plugin_reply_delay_ms);
    take(j, "plugin_gc_ms", k.plugin_gc_ms);
    // Kept as raw JSON. It stays null unless the file gives an array, so an empty array can be
    // told from none.
    if (auto it = j.find("plugin_players"); it != j.end() && it->is_array()) k.plugin_players = *it;
    take(j, "log_lines", k.log_lines);
    if (auto it = j.find("crash"); it != j.end() && it->is_object()) k.crash = *it;
    take(j, "exit_on_doexit", k.exit_on_doexit);
    take(j, "exit_delay_ms", k.exit_delay_ms);
    take(j, "skip_log_closed", k.skip_log_closed);
    take(j, "linger_after_close_ms", k.linger_after_close_ms);
    return k;
}

// Must run after from_json(), or the file would win over the environment. Lists, maps and the
// crash object have no variable.
void apply_env(Knobs& k) {
    env_text("version", k.version);
    env_int("startup_delay_ms", k.startup_delay_ms);
    env_bool("never_finish_startup", k.never_finish_startup);
    env_bool("skip_startup_line", k.skip_startup_line);
    env_int("log_padding_kib", k.log_padding_kib);
    env_bool("busy", k.busy);
    env_bool("rcon_refuse", k.rcon_refuse);
    env_bool("rcon_never_answer", k.rcon_never_answer);
    env_bool("rcon_close_after_auth", k.rcon_close_after_auth);
    env_bool("rcon_auth_preamble", k.rcon_auth_preamble);
    env_int("rcon_reply_delay_ms", k.rcon_reply_delay_ms);
    env_text("rcon_garbage_hex", k.rcon_garbage_hex);
    env_text("rcon_bind", k.rcon_bind);
    env_text("player_format", k.player_format);
    env_bool("plugin_wrong_id", k.plugin_wrong_id);
    env_bool("plugin_fail", k.plugin_fail);
    env_text("plugin_error", k.plugin_error);
    env_bool("plugin_hang", k.plugin_hang);
    env_bool("plugin_close_after_greeting", k.plugin_close_after_greeting);
    env_bool("plugin_no_greeting", k.plugin_no_greeting);
    env_text("plugin_greeting_event", k.plugin_greeting_event);
    env_int("plugin_reply_delay_ms", k.plugin_reply_delay_ms);
    env_int("plugin_gc_ms", k.plugin_gc_ms);
    env_bool("exit_on_doexit", k.exit_on_doexit);
    env_int("exit_delay_ms", k.exit_delay_ms);
    env_bool("skip_log_closed", k.skip_log_closed);
    env_int("linger_after_close_ms", k.linger_after_close_ms);
}

}  // namespace

Control::Control(std::filesystem::path file) : file_(std::move(file)) {
    std::lock_guard l(m_);
    reload_locked();
}

// Returns a copy made under the lock, so the caller's knobs don't change when another thread
// triggers a reload.
Knobs Control::current() {
    std::lock_guard l(m_);
    reload_locked();
    return knobs_;
}

// The caller must hold m_.
void Control::reload_locked() {
    std::error_code ec;
    auto mtime = std::filesystem::last_write_time(file_, ec);
    if (ec) {
        // Reset once per disappearance. Clearing seen_ as well makes a file that comes back be
        // read even with its old modification time.
        if (!seen_missing_) {
            knobs_ = Knobs{};
            apply_env(knobs_);
            seen_missing_ = true;
            seen_.reset();
        }
        return;
    }
    if (seen_ && *seen_ == mtime && !seen_missing_) return;
    std::ifstream in(file_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    try {
        knobs_ = from_json(json::parse(ss.str()));
    } catch (const std::exception& e) {
        // A half-written file is read again at the next look; keep the knobs we had.
        std::fprintf(stderr, "fake ark_server: control file unreadable: %s\n", e.what());
        // seen_ is not updated, so the same modification time does not stop the next attempt.
        return;
    }
    apply_env(knobs_);
    // This time was taken before the file was read. If a write falls between the two, the stored
    // time is the older one and the next call reads again.
    seen_ = mtime;
    seen_missing_ = false;
}

}  // namespace fake
