#pragma once
// The companion plugin's side of the local pipe, served when the plugin's DLL and config.json are in
// the installation: a greeting on connect, then one request line and one reply line per connection.
// The token must match config.json; replies echo the request_id. Knobs (control.hpp) make it answer
// with a wrong id, ok:false, not at all, or close after the greeting.
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "control.hpp"
#include "game.hpp"
#include "options.hpp"
#include "platform/named_pipe.hpp"
#include "transcript.hpp"

namespace fake {

class PluginPipe {
  public:
    PluginPipe(const LaunchOptions& launch, Control& control, Game& game, Transcript& transcript,
               const std::atomic<bool>& server_ready);
    ~PluginPipe();

    // Starts listening when the plugin is installed and configured; false (with the reason, empty
    // when the plugin is simply absent) otherwise.
    bool start(std::string& error);
    void stop();
    const std::string& pipe_path() const { return path_; }

  private:
    void accept_loop();
    void serve(vam::platform::PipeStream& s);

    const LaunchOptions& launch_;
    Control& control_;
    Game& game_;
    Transcript& transcript_;
    const std::atomic<bool>& ready_;
    std::string server_uuid_;
    std::string token_;
    std::string path_;
    std::optional<vam::platform::PipeListener> listener_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace fake
