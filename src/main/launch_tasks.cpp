// The launch-time tasks, spawned in this order once every service is registered. Each waits its
// delay (counted from its own spawn), then runs; no task waits for another. One line per task; the
// body lives beside the service it starts.
#include "main/setup_app.hpp"
#include "services/log_cleanup_service.hpp"
#include "services/rcon_setup.hpp"

namespace vam {

using std::chrono::milliseconds;

const std::vector<LaunchTask>& launch_tasks() {
    static const std::vector<LaunchTask> table = {
        {"start_log_cleanup_at_launch", milliseconds(0), start_log_cleanup_at_launch},
        {"start_rcon_connectivity_at_launch", milliseconds(0), start_rcon_connectivity_at_launch},
        {"start_rcon_game_log_at_launch", milliseconds(0), start_rcon_game_log_at_launch},
    };
    return table;
}

}  // namespace vam
