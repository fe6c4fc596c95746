#pragma once
// Everything the fake received, one JSON object per line, for the tests to read back:
// {"seq":N,"time_ms":T,"channel":"...", ...}. Written and flushed line by line.
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

namespace fake {

class Transcript {
  public:
    explicit Transcript(const std::filesystem::path& file);
    // Channels: "start" (command line), "rcon-connect", "rcon-auth" (ok), "rcon" (command), "exit".
    void record(const std::string& channel, nlohmann::json fields = nlohmann::json::object());

  private:
    std::mutex m_;
    std::ofstream out_;
    long seq_ = 0;
};

}  // namespace fake
