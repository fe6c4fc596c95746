#pragma once
// What the server status service needs of the alert queue: hand over one status alert, and forget a
// server's de-duplication memory. The alert queue implements it; the status service holds it as a
// shared handle (none: no alerts are queued), so it can be tested with a recording sink.
#include <cstdint>
#include <string>

#include "model/server_status.hpp"

namespace vam {

// One status alert waiting for delivery or being delivered.
struct QueuedAlert {
    std::string tracking_id;
    std::string server_name;
    ServerStatus status = ServerStatus::Offline;
    std::uint8_t attempts = 1;
};

class AlertSink {
  public:
    virtual ~AlertSink() = default;
    // Never fails towards the caller; repeats inside the de-duplication window are dropped inside.
    virtual void enqueue(QueuedAlert alert) = 0;
    // Removes every de-duplication entry of this tracking id, so its next alert is never suppressed.
    virtual void clear_dedup(const std::string& tracking_id) = 0;
};

}  // namespace vam
