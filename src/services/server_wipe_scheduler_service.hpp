#pragma once
// The wipe scheduler's shared state, registered at set-up so that the wipe commands can reach it:
// its running flag and the clock of the wipe feature. The loop that runs due schedules and
// confirmed sessions builds on it; when-to-run is services/server_wipe_scheduler_service/timing.hpp.
#include <chrono>
#include <cstdint>
#include <functional>

#include "markers/server_state.hpp"
#include "services/server_wipe_scheduler_service/timing.hpp"

namespace vam {

class ServerWipeSchedulerService {
  public:
    explicit ServerWipeSchedulerService(MarkerManager markers) : markers_(std::move(markers)) {}

    // The marker wipe_scheduler_running; false when its lock is broken.
    bool is_running() const { return MarkerManager::read_flag(markers_.wipe_scheduler_running); }
    // The clock in whole seconds since 1970-01-01 UTC.
    std::int64_t now_seconds() const {
        return std::chrono::duration_cast<std::chrono::seconds>(clock().time_since_epoch()).count();
    }

    const MarkerManager& markers() const { return markers_; }

    // Tests set the time.
    std::function<std::chrono::system_clock::time_point()> clock = [] {
        return std::chrono::system_clock::now();
    };

  private:
    MarkerManager markers_;
};

}  // namespace vam
