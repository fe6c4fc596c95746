#pragma once
// The two tasks a successful launch leaves behind: one gives the server's process its priority class
// and CPU cores as soon as it shows up (and keeps re-applying the cores for a while), the other asks
// the status service to detect the server again if it still reads Starting some time after launch.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/runtime.hpp"

namespace vam {
class ServerStatusService;
}

namespace vam::commands::server_management {

struct AfterStartTimings {
    std::chrono::milliseconds pass_interval{1000};
    std::chrono::milliseconds reconcile_delay{30000};
};

[[nodiscard]] awaitable<void> apply_priority_and_affinity_after_start(
    std::string tracking_id, std::string install_path, std::string profile_name,
    std::optional<std::string> priority, std::optional<std::vector<std::uint32_t>> cores,
    AfterStartTimings timings = {});
[[nodiscard]] awaitable<void> reconcile_status_after_start(std::shared_ptr<ServerStatusService> status,
                                                           std::string tracking_id, std::string profile_name,
                                                           AfterStartTimings timings = {});

}  // namespace vam::commands::server_management
