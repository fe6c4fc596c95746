#include "services/setup_context.hpp"

#include <chrono>
#include <thread>

#include "database/closing.hpp"
#include "database/schema.hpp"
#include "logging/log.hpp"
#include "runtime/app_state.hpp"
#include "services/server_status_service.hpp"

namespace vam {

namespace {
constexpr const char* kSetupContextLog = "services::setup_context";
constexpr std::chrono::milliseconds kBusyRetryPause{200};
}  // namespace

std::shared_ptr<DbConn> SetupContext::open_background_connection(const std::string& fatal_message) const {
    for (;;) {
        auto conn = database::open_initialised_database(database_path);
        if (conn) {
            auto shared = std::make_shared<DbConn>(std::move(conn).value());
            database::close_under_lock_at_exit(shared);
            return shared;
        }
        if (!database::is_busy_error(conn.error())) fatal(fatal_message + ": " + conn.error());
        // Other connections held the file for longer than the busy timeout: they are at work, and
        // the service's connection is opened once they let go.
        VAM_LOG_WARN(kSetupContextLog, "The database is busy ({}); opening a service's connection again",
                     conn.error());
        std::this_thread::sleep_for(kBusyRetryPause);
    }
}

ServerStatusLookup server_status_lookup(const SetupContext& ctx) {
    if (auto status = ctx.app.state->try_get<ServerStatusService>()) return status->lookup();
    return [](const std::string&) -> std::optional<ServerStatus> { return std::nullopt; };
}

}  // namespace vam
