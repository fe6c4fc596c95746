#pragma once
// One shutdown mode applied to several servers in turn; only servers that are Online are acted on.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "model/bulk_operations.hpp"
#include "model/record.hpp"
#include "model/requests.hpp"
#include "runtime/runtime.hpp"

namespace vam::commands::server_management {

[[nodiscard]] awaitable<Result<BulkShutdownResult>> run_bulk_shutdown(ipc::AppHandle app,
                                                                      BulkShutdownOptions options,
                                                                      std::shared_ptr<DbConn> db);

}  // namespace vam::commands::server_management
