#pragma once
// The fault and content knobs that tests set: a JSON control file beside the executable
// ("fake_ark_server.json", or the path in FAKE_ARK_CONTROL), re-read whenever it changes, with
// FAKE_ARK_<KNOB> environment variables taking precedence for the scalar knobs. See README.md.
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace fake {

struct Player {
    std::string name;
    std::string id;
};

struct Knobs {
    // Server log and start-up.
    std::string version = "55.21";
    int startup_delay_ms = 200;
    bool never_finish_startup = false;
    bool skip_startup_line = false;  // finish starting (the plugin reports ready) without the log line
    int log_padding_kib = 0;         // filler lines written just before the start-up line
    bool busy = false;               // use processor time and a growing amount of memory while running

    // RCON faults.
    bool rcon_refuse = false;            // do not listen at all: connections are refused
    bool rcon_never_answer = false;      // accept and read, never reply (not even to the password)
    bool rcon_close_after_auth = false;  // accept the password, then close the connection
    bool rcon_auth_preamble = false;     // send an empty response packet before the auth answer
    int rcon_reply_delay_ms = 0;         // wait this long before each command reply
    std::string rcon_garbage_hex;        // send these bytes instead of every command reply
    std::string rcon_bind;               // listen address; empty: the MultiHome option or 0.0.0.0

    // Game content.
    std::string player_format = "numbered";  // "numbered": "0. Name, id"; "steamid": "Name, SteamID: id"
    std::vector<Player> players;
    std::vector<std::string> game_log;             // lines handed out by GetGameLog, each once, in order
    std::vector<std::string> chat;                 // lines handed out by GetChat, each once, in order
    std::map<std::string, std::string> responses;  // fixed replies by command text or first word
    std::vector<std::string> rcon_fail_commands;   // first words (any case) answered by a hang-up

    // The companion plugin's pipe (served when the plugin and its config.json are installed).
    bool plugin_wrong_id = false;              // answer with another request_id
    bool plugin_fail = false;                  // answer ok:false with plugin_error
    std::string plugin_error = "refused";      // the error text of plugin_fail
    bool plugin_hang = false;                  // greet, read the request, never answer
    bool plugin_close_after_greeting = false;  // greet, then close the connection
    bool plugin_no_greeting = false;           // answer without greeting first
    std::string plugin_greeting_event = "connected";
    int plugin_reply_delay_ms = 0;  // wait before each reply
    int plugin_gc_ms = 0;           // >0: heartbeats report a game-thread stall of this length
    // Whole player records for the "players" op, sent as given; an array in place of `players`.
    nlohmann::json plugin_players;

    // Lines appended to ShooterGame.log, each once, as they appear (stamped with the log clock).
    std::vector<std::string> log_lines;
    // A crash: {"file": "<name>.crashstack", "text": "...", "utf16": false}. A running server whose
    // control file comes to hold a crash other than the one it started with writes the file into
    // its Logs folder (UTF-8, or UTF-16 LE with its mark) and exits at once.
    nlohmann::json crash;

    // Shutdown.
    bool exit_on_doexit = true;
    int exit_delay_ms = 0;
    bool skip_log_closed = false;   // end without the "Log file closed" line
    int linger_after_close_ms = 0;  // stay alive this long after the log was closed
};

class Control {
  public:
    Control(std::filesystem::path file);
    // The knobs as they are now (re-reads the file when its modification time changed).
    Knobs current();
    const std::filesystem::path& path() const { return file_; }

  private:
    void reload_locked();
    std::filesystem::path file_;
    std::mutex m_;
    std::optional<std::filesystem::file_time_type> seen_;
    bool seen_missing_ = false;
    Knobs knobs_;
};

}  // namespace fake
