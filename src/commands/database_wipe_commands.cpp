#include "commands/database_wipe_commands.hpp"

#include <chrono>

#include "logging/log.hpp"
#include "runtime/deadline.hpp"
#include "services/database_wipe/mysql_client.hpp"
#include "services/database_wipe/mysql_wipe.hpp"

namespace vam::commands::database_wipe_commands {

namespace {

using database_wipe::kLogModule;

// Past the client's own limits (connect, then one read), the page is answered all the same.
constexpr auto kCallLimit = std::chrono::seconds(75);
constexpr const char* kNoAnswer = "the server did not answer in time";

// On the MySQL connections' own pool: calls to a server or a host name that does not answer hold
// none of the threads of the database and the other commands.
template <class T, class F>
[[nodiscard]] awaitable<Result<T>> off_the_io_threads(F fn) {
    auto done = co_await blocking_with_deadline_on(Runtime::get().mysql_pool(), std::move(fn), kCallLimit);
    if (!done) co_return err(std::string("Failed to create connection: ") + kNoAnswer);
    co_return std::move(*done);
}

mysql::Limits limits_of(const ipc::AppHandle& app) {
    mysql::Limits limits;
    if (auto stand_in = app.state ? app.state->try_get<mysql::HostResolver>() : nullptr)
        limits.resolve = stand_in->resolve;
    return limits;
}

Result<mysql::Connection> open_connection(const mysql::ConnectParams& params, const mysql::Limits& limits) {
    auto conn = mysql::Connection::open(params, limits);
    if (!conn.ok()) {
        VAM_LOG_ERROR(kLogModule, "[DB_WIPE] Failed to create connection pool: {}", conn.error());
        return err("Failed to create connection: " + conn.error());
    }
    return conn;
}

}  // namespace

[[nodiscard]] awaitable<Result<std::string>> test_database_connection(std::string host, std::string user,
                                                                      std::string password,
                                                                      std::string database,
                                                                      std::uint16_t port,
                                                                      ipc::AppHandle app) {
    VAM_LOG_INFO(kLogModule, "[DB_WIPE] Testing database connection to {}:{}/{}", host, port, database);
    mysql::ConnectParams params{host, port, user, password, database};
    co_return co_await off_the_io_threads<std::string>(
        [params = std::move(params), limits = limits_of(app)]() -> Result<std::string> {
            VAM_TRY(auto conn, open_connection(params, limits));
            auto version = conn.query_first_column("SELECT VERSION()");
            if (!version.ok()) {
                VAM_LOG_ERROR(kLogModule, "[DB_WIPE] Failed to query database: {}", version.error());
                return err("Connection established but query failed: " + version.error());
            }
            if (version->empty()) return std::string("Connection successful!");
            VAM_LOG_INFO(kLogModule, "[DB_WIPE] Successfully connected to database. MySQL version: {}",
                         version->front());
            return "Connection successful! MySQL version: " + version->front();
        });
}

[[nodiscard]] awaitable<Result<std::vector<std::string>>> get_database_tables(
    std::string host, std::string user, std::string password, std::string database, std::uint16_t port,
    ipc::AppHandle app) {
    VAM_LOG_INFO(kLogModule, "[DB_WIPE] Fetching table list from {}:{}/{}", host, port, database);
    mysql::ConnectParams params{host, port, user, password, database};
    using Tables = std::vector<std::string>;
    co_return co_await off_the_io_threads<Tables>([params = std::move(params),
                                                   limits = limits_of(app)]() -> Result<Tables> {
        VAM_TRY(auto conn, open_connection(params, limits));
        auto tables = conn.query_first_column("SHOW TABLES");
        if (!tables.ok()) {
            VAM_LOG_ERROR(kLogModule, "[DB_WIPE] Failed to fetch tables: {}", tables.error());
            return err("Failed to fetch tables: " + tables.error());
        }
        VAM_LOG_INFO(kLogModule, "[DB_WIPE] Found {} tables in database {}", tables->size(), params.database);
        return tables;
    });
}

}  // namespace vam::commands::database_wipe_commands
