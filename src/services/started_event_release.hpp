#pragma once
// What a scheduled event has put on its servers when it stops being scheduled before its end
// (disabled or deleted after it started): the event scheduler takes it back and registers itself
// under this interface; the event commands call it before they change the row, holding no database
// lock, and change only the row while it is not registered.
#include "model/event_scheduler.hpp"
#include "runtime/result.hpp"
#include "runtime/runtime.hpp"

namespace vam {

class StartedEventRelease {
  public:
    virtual ~StartedEventRelease() = default;
    // A failure keeps the row as it was, so the operator can try again.
    [[nodiscard]] virtual awaitable<Status> release_started_event(ScheduledEvent event) = 0;
};

}  // namespace vam
