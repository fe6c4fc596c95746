#pragma once
// One shutdown mode applied to several servers in turn; only servers that are Online are acted on.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "model/record.hpp"
#include "model/requests.hpp"
#include "runtime/runtime.hpp"

namespace vam::commands::server_management {

struct BulkShutdownResult {
    std::uint64_t stopped = 0;
    std::uint64_t skipped = 0;
    std::uint64_t failed = 0;
    std::vector<std::string> errors;
    bool operator==(const BulkShutdownResult&) const = default;
};

awaitable<Result<BulkShutdownResult>> run_bulk_shutdown(ipc::AppHandle app, BulkShutdownOptions options,
                                                        std::shared_ptr<DbConn> db);

}  // namespace vam::commands::server_management

VAM_RECORD(vam::commands::server_management::BulkShutdownResult, "BulkShutdownResult", VAM_FIELD(stopped),
           VAM_FIELD(skipped), VAM_FIELD(failed), VAM_FIELD(errors));
VAM_RECORD_EXTERN(vam::commands::server_management::BulkShutdownResult)
