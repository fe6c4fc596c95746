#pragma once
// The game's own log, ShooterGame/Saved/Logs/ShooterGame.log: written line by line and flushed at
// once, because the manager reads it while the server runs.
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

namespace fake {

class ServerLog {
  public:
    explicit ServerLog(const std::filesystem::path& file);  // starts a new, empty log
    void line(const std::string& text);                     // "[date-time:ms][frame]text"

  private:
    std::mutex m_;
    std::ofstream out_;
    long frame_ = 0;
};

// The game's wall-clock stamp in its log style: 2024.01.15-12.34.56:789
std::string log_clock();
// The stamp of game-log and chat lines: 2024.01.15_12.34.56
std::string game_clock();

}  // namespace fake
