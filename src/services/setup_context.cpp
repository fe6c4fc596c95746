#include "services/setup_context.hpp"

#include "database/schema.hpp"
#include "runtime/app_state.hpp"
#include "services/server_status_service.hpp"

namespace vam {

std::shared_ptr<DbConn> SetupContext::open_background_connection(const std::string& fatal_message) const {
    auto conn = database::init_database(database_path);
    if (!conn) fatal(fatal_message + ": " + conn.error());
    return std::make_shared<DbConn>(std::move(conn).value());
}

ServerStatusLookup server_status_lookup(const SetupContext& ctx) {
    if (auto status = ctx.app.state->try_get<ServerStatusService>()) return status->lookup();
    return [](const std::string&) -> std::optional<ServerStatus> { return std::nullopt; };
}

}  // namespace vam
