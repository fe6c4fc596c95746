#pragma once
// Two aids of the wipe page while the operator fills in a MySQL database of a wipe: a test of the
// entered connection and the list of its tables. Neither changes anything anywhere. The MySQL work
// runs on the runtime's MySQL pool, one connection per call, its host name resolved within the
// connect limit (by the application's registered mysql::HostResolver when there is one); the
// password is never logged.
#include <cstdint>
#include <string>
#include <vector>

#include "ipc/command.hpp"

namespace vam::commands::database_wipe_commands {

// "Connection successful! MySQL version: {version}", or "Failed to create connection: {e}".
[[nodiscard]] awaitable<Result<std::string>> test_database_connection(std::string host, std::string user,
                                                                      std::string password,
                                                                      std::string database,
                                                                      std::uint16_t port, ipc::AppHandle app);
// The table names in the server's order.
[[nodiscard]] awaitable<Result<std::vector<std::string>>> get_database_tables(
    std::string host, std::string user, std::string password, std::string database, std::uint16_t port,
    ipc::AppHandle app);

}  // namespace vam::commands::database_wipe_commands
