#pragma once
// Starting servers in bulk: several named servers strictly one after another (bulk start), or every
// server not excluded and not already up when the pages come up (auto start).
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "commands/server_management/start.hpp"
#include "model/auto_update.hpp"
#include "model/bulk_operations.hpp"
#include "model/requests.hpp"

namespace vam::commands::server_management {

using vam::AutoStartResult;
using vam::BulkStartOptions;

[[nodiscard]] awaitable<Result<BulkStartResult>> run_bulk_start(ipc::AppHandle app,
                                                                std::vector<std::string> profile_uuids,
                                                                StartObjects objects);

// The bulk start for the services, on the registered objects (registered as their BulkServerStarter).
class BulkStartPath : public BulkServerStarter {
  public:
    explicit BulkStartPath(ipc::AppHandle app) : app_(std::move(app)) {}
    [[nodiscard]] awaitable<Result<BulkStartResult>> start_servers(
        std::vector<std::string> profile_uuids) override;

  private:
    ipc::AppHandle app_;
};

// The pause after each auto start attempt; tests shorten it.
[[nodiscard]] awaitable<Result<AutoStartResult>> run_auto_start(
    ipc::AppHandle app, StartObjects objects, std::chrono::milliseconds pause = std::chrono::seconds(1));

}  // namespace vam::commands::server_management
