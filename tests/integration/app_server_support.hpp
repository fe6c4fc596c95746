#pragma once
// A fake game server for the running application to start: its settings staged where the start
// copies them from, and the processes the application left running ended by their marker.
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "../fakes/ark_server/fake_ark_install.hpp"
#include "platform/server_process.hpp"
#include "utils/install_paths.hpp"
#include "utils/process_match.hpp"

namespace vam::testing {

// The start copies the staged GameUserSettings.ini over the active one: staged, it keeps the
// fake's RCON port and password.
inline void stage_game_user_settings(const FakeArkServer& server) {
    const auto staged = utils::staging_configs_dir(server.install());
    std::filesystem::create_directories(staged);
    std::filesystem::copy_file(server.config_dir() / "WindowsServer" / "GameUserSettings.ini",
                               staged / "GameUserSettings.ini");
}

// At the end of its scope, ends the servers carrying the tracking id's marker: the application
// starts them detached, so they are nobody's children here.
struct ServerProcessCleanup {
    std::string tracking_id;
    ~ServerProcessCleanup() {
        namespace sm = commands::server_management;
        for (int i = 0; i < 5; ++i) {
            auto pid = sm::find_server_pid(tracking_id, sm::take_game_process_snapshot());
            if (!pid) break;
            platform::force_kill_process(*pid);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
};

}  // namespace vam::testing
