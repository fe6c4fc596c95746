/*
 * Answers console commands with text. execute() records the command and passes it to run(), which
 * takes one snapshot of the knobs, prefers a configured reply and otherwise acts on the lowercased
 * first word. The pipe's threads call run() too, so m_ guards the hand-out counters and the
 * pending chat messages.
 */
#include "game.hpp"

#include <algorithm>
#include <cctype>

namespace fake {

namespace {

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// "2024.01.15_12.34.56: ..." — the game's own prefix.
bool has_game_stamp(const std::string& line) {
    // The stamp takes indexes 0 to 18 and the colon index 19, so a shorter line is refused before
    // line[19] is read.
    if (line.size() < 20 || line[19] != ':') return false;
    for (size_t i = 0; i < 19; ++i) {
        char c = line[i];
        bool ok = (i == 4 || i == 7)     ? c == '.'
                  : i == 10              ? c == '_'
                  : (i == 13 || i == 16) ? c == '.'
                                         : std::isdigit(static_cast<unsigned char>(c)) != 0;
        if (!ok) return false;
    }
    return true;
}

}  // namespace

Game::Game(Control& control, ServerLog& log, Transcript& transcript, std::function<void(int)> request_exit)
    : control_(control), log_(log), transcript_(transcript), request_exit_(std::move(request_exit)) {}

std::string Game::list_players(const Knobs& k) {
    if (k.players.empty()) return "No Players Connected";
    std::string out;
    for (size_t i = 0; i < k.players.size(); ++i) {
        const auto& p = k.players[i];
        if (k.player_format == "steamid")
            out += p.name + ", SteamID: " + p.id + "\n";
        else
            out += std::to_string(i) + ". " + p.name + ", " + p.id + "\n";
    }
    return out;
}

std::string Game::take_new_lines(const std::vector<std::string>& source, size_t& handed_out,
                                 std::vector<std::string>& extra) {
    std::string out;
    // A control file rewritten with fewer lines starts the count again.
    if (handed_out > source.size()) handed_out = 0;
    auto now = game_clock();
    for (; handed_out < source.size(); ++handed_out) {
        const auto& line = source[handed_out];
        out += has_game_stamp(line) ? line : now + ": " + line;
        out += "\n";
    }
    for (const auto& line : extra) out += now + ": " + line + "\n";
    extra.clear();
    return out.empty() ? std::string(kNoResponse) : out;
}

std::string Game::execute(const std::string& command) {
    transcript_.record("rcon", {{"command", command}});
    return run(command);
}

std::string Game::run(const std::string& command) {
    Knobs k = control_.current();

    // Configured replies match case-sensitively, first on the whole command, then on its first
    // word. They return before any side effect, so a reply set for "DoExit" requests no exit.
    if (auto it = k.responses.find(command); it != k.responses.end()) return it->second;
    auto space = command.find(' ');
    std::string word = command.substr(0, space);
    std::string rest = space == std::string::npos ? "" : command.substr(space + 1);
    if (auto it = k.responses.find(word); it != k.responses.end()) return it->second;

    std::string verb = lower(word);
    std::lock_guard l(m_);
    if (verb == "listplayers") return list_players(k);
    if (verb == "getgamelog") {
        std::vector<std::string> none;
        return take_new_lines(k.game_log, game_log_out_, none);
    }
    if (verb == "getchat") return take_new_lines(k.chat, chat_out_, server_chat_);
    if (verb == "serverchat") {
        server_chat_.push_back("SERVER: " + rest);
        return kNoResponse;
    }
    if (verb == "broadcast") return kNoResponse;
    if (verb == "saveworld") {
        log_.line("World Saved");
        return "World Saved";
    }
    if (verb == "doexit") {
        log_.line("Server received DoExit, shutting down");
        log_.line("LogExit: Closing by request");
        // The callback must return promptly and end the process later, since the reply is still to
        // be sent and m_ is held here.
        if (k.exit_on_doexit) request_exit_(k.exit_delay_ms);
        return "Exiting...";
    }
    return kNoResponse;
}

}  // namespace fake
