#pragma once
// The game's side of the console: what each RCON command does and answers. The game log and the
// chat hand out each line once, stamped with the game's clock when it first became due.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "control.hpp"
#include "server_log.hpp"
#include "transcript.hpp"

namespace fake {

inline constexpr const char* kNoResponse = "Server received. But no response!!";

class Game {
  public:
    Game(Control& control, ServerLog& log, Transcript& transcript,
         std::function<void(int delay_ms)> request_exit);

    // The reply to one console command (the body of the RCON response).
    std::string execute(const std::string& command);
    // The same without the transcript line (the plugin's pipe records its own).
    std::string run(const std::string& command);

  private:
    std::string list_players(const Knobs& k);
    // Lines of `source` past `handed_out`, stamped now unless they carry the game's stamp already.
    std::string take_new_lines(const std::vector<std::string>& source, size_t& handed_out,
                               std::vector<std::string>& extra);

    Control& control_;
    ServerLog& log_;
    Transcript& transcript_;
    std::function<void(int)> request_exit_;
    std::mutex m_;
    size_t game_log_out_ = 0;
    size_t chat_out_ = 0;
    std::vector<std::string> server_chat_;  // messages sent with ServerChat, due in the next GetChat
};

}  // namespace fake
