/*
 * Serves the helper plugin's protocol on a named pipe, one JSON line each way after an optional
 * greeting. start() reads the plugin's config and launches the accept thread, which gives each
 * client a detached thread running serve(). Game commands go through Game::run(), so they share
 * their state with RCON.
 */
#include "plugin_pipe.hpp"

#include <chrono>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/named_pipe.hpp"

namespace fake {

namespace {

using nlohmann::json;
using vam::platform::PipeListener;
using vam::platform::PipeStream;
using Clock = std::chrono::steady_clock;

std::filesystem::path plugin_dir(const LaunchOptions& launch) {
    return launch.install_dir / "ShooterGame" / "Binaries" / "Win64" / "ArkApi" / "Plugins" /
           "VelkorServerManagerHelper";
}

bool send_line(PipeStream& s, const json& j) {
    return s.write_all(j.dump() + "\n", Clock::now() + std::chrono::seconds(10)).ok();
}

// One line, without its line feed; false at the end of the stream or after the deadline.
bool read_line(PipeStream& s, std::string& line, Clock::time_point deadline) {
    // Reading single bytes leaves whatever follows the line feed in the stream. The deadline
    // covers the whole line, not each byte.
    line.clear();
    char c;
    for (;;) {
        auto got = s.read_some(&c, 1, deadline);
        if (!got.ok() || *got == 0) return false;
        if (c == '\n') return true;
        line.push_back(c);
    }
}

}  // namespace

PluginPipe::PluginPipe(const LaunchOptions& launch, Control& control, Game& game, Transcript& transcript,
                       const std::atomic<bool>& server_ready)
    : launch_(launch), control_(control), game_(game), transcript_(transcript), ready_(server_ready) {}

PluginPipe::~PluginPipe() {
    stop();
}

bool PluginPipe::start(std::string& error) {
    auto dir = plugin_dir(launch_);
    std::error_code ec;
    // False with an empty error means the plugin is not installed, which main() passes over
    // silently; a filled error gets logged.
    if (!std::filesystem::exists(dir / "VelkorServerManagerHelper.dll", ec)) return false;
    std::ifstream in(dir / "config.json", std::ios::binary);
    if (!in) return false;
    std::stringstream ss;
    ss << in.rdbuf();
    // Malformed JSON, a missing key and a value that is not a string all throw and end in the same
    // error.
    try {
        auto config = json::parse(ss.str());
        server_uuid_ = config.at("server_uuid").get<std::string>();
        token_ = config.at("token").get<std::string>();
    } catch (const std::exception& e) {
        error = std::string("config.json unreadable: ") + e.what();
        return false;
    }
    path_ = std::string(vam::platform::kPipePrefix) + "VelkorControl_" + server_uuid_;
    auto listener = PipeListener::create(path_);
    if (!listener.ok()) {
        error = listener.error();
        return false;
    }
    // The listener must be in place before the thread starts, as accept_loop() dereferences it at
    // once.
    listener_.emplace(std::move(listener).value());
    thread_ = std::thread([this] { accept_loop(); });
    transcript_.record("pipe-listen", {{"pipe", path_}});
    return true;
}

void PluginPipe::stop() {
    stop_ = true;
    // The accept loop sees the flag when its 100 ms wait runs out. Joining before the close keeps
    // the listener open while the loop still uses it.
    if (thread_.joinable()) thread_.join();
    if (listener_) listener_->close();
}

void PluginPipe::accept_loop() {
    auto& listener = *listener_;
    while (!stop_) {
        auto next = listener.accept(std::chrono::milliseconds(100));
        if (!next.ok() || !*next) continue;
        // The thread's lambda holds a share of the stream, which keeps it alive until serve()
        // returns.
        auto conn = std::make_shared<PipeStream>(std::move(**next));
        // Each connection has a thread of its own, as the plugin serves several pipe instances.
        std::thread([this, conn] { serve(*conn); }).detach();
    }
}

void PluginPipe::serve(PipeStream& s) {
    // One snapshot serves the whole connection; a knob changed meanwhile affects the pipe's
    // behaviour from the next connection on.
    Knobs k = control_.current();
    transcript_.record("pipe-connect");
    if (!k.plugin_no_greeting)
        send_line(s, {{"ok", true},
                      {"event", k.plugin_greeting_event},
                      {"proto", 1},
                      {"plugin", "VelkorServerManagerHelper"},
                      {"server_uuid", server_uuid_}});
    if (k.plugin_close_after_greeting) return;

    std::string line;
    if (!read_line(s, line, Clock::now() + std::chrono::seconds(30))) return;
    json request;
    try {
        request = json::parse(line);
    } catch (const std::exception&) {
        send_line(s, {{"ok", false}, {"error", "invalid request"}});
        return;
    }
    std::string op = request.value("op", "");
    std::string id = request.value("request_id", "");
    std::string message = request.value("message", "");
    bool token_ok = request.value("token", "") == token_;
    // Recorded before the hang, the delay and any refusal, so a request that gets no answer still
    // shows. The token is reduced to whether it matched.
    json entry = {{"op", op}, {"request_id", id}, {"token_ok", token_ok}};
    if (request.contains("message")) entry["message"] = message;
    transcript_.record("pipe", entry);

    if (k.plugin_hang) {
        // Hold the connection until the client gives up.
        char c;
        // An error, the end of the stream or 60 seconds of silence all count as 0 and end the
        // wait; each byte received starts a new 60 seconds.
        while (s.read_some(&c, 1, Clock::now() + std::chrono::seconds(60)).value_or(0) > 0) {
        }
        return;
    }
    if (k.plugin_reply_delay_ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(k.plugin_reply_delay_ms));

    json reply = {{"ok", true},
                  {"request_id", k.plugin_wrong_id ? "00000000-0000-4000-8000-000000000000" : id}};
    auto refuse = [&](const std::string& why) {
        reply["ok"] = false;
        reply["error"] = why;
    };
    bool ready = ready_.load();
    // The token comes first, then the failure knob, then the operation, so a refused request never
    // reaches the game. "ping" needs no branch body: the prepared reply is its answer.
    if (!token_ok) {
        refuse("invalid token");
    } else if (k.plugin_fail) {
        refuse(k.plugin_error);
    } else if (op == "ping") {
    } else if (op == "status") {
        reply["server_ready"] = ready;
    } else if (op == "heartbeat") {
        reply["starting"] = !ready;
        if (k.plugin_gc_ms > 0) {
            reply["gc_recent"] = true;
            reply["gc_duration_ms"] = k.plugin_gc_ms;
        }
    } else if (op == "players") {
        json players = json::array();
        // An array replaces the list outright, so an empty one reports no players even when
        // k.players has some.
        if (k.plugin_players.is_array())
            players = k.plugin_players;
        else
            for (const auto& p : k.players)
                players.push_back({{"eosid", p.id},
                                   {"character_name", p.name},
                                   {"account_name", p.name},
                                   {"level", 1},
                                   {"in_world", true}});
        reply["players"] = players;
    } else if (op == "saveworld") {
        // run() adds no "rcon" entry to the transcript. Its reply text is dropped, so "ok" stays
        // true whatever the game answers.
        game_.run("SaveWorld");
    } else if (op == "broadcast") {
        game_.run("Broadcast " + message);
    } else if (op == "serverchat") {
        game_.run("ServerChat " + message);
    } else if (op == "shutdown") {
        // The exit callback from main() waits at least 100 ms, which leaves time for the reply
        // below to go out.
        game_.run("DoExit");
    } else {
        refuse("unknown op: " + op);
    }
    send_line(s, reply);
}

}  // namespace fake
