#pragma once
// The operations on the admin-list file server: start, stop, the state reads and the registry. The
// commands and the launch-time start run them; every "[WHITELIST]" log line is theirs.
#include <cstdint>
#include <memory>
#include <string>

#include "runtime/result.hpp"
#include "services/setup_context.hpp"
#include "services/whitelist_server.hpp"

namespace vam::commands::admin_list_server_commands {

using Stores = WhitelistServerStores;

// "Whitelist server started on port P" (P the bound port: the free one chosen for 0).
Result<std::string> start_whitelist_server(Stores& stores, std::uint16_t port);
// "Whitelist server stopped" as soon as the stop is sent; requests in progress still finish.
Result<std::string> stop_whitelist_server(Stores& stores);
// At the application's exit: stops the running server, refuses any later start and waits until
// every server started has ended and its threads are joined.
void shut_down_whitelist_server(Stores& stores);
WhitelistServerState read_whitelist_server_status(Stores& stores);
bool read_whitelist_server_running(Stores& stores);
std::uint16_t read_whitelist_server_port(Stores& stores);
void add_registered_server(Stores& stores, const std::string& uuid, const std::string& install_path);
void remove_registered_server(Stores& stores, const std::string& uuid);
void set_whitelist_database_path(Stores& stores, const std::string& path);

// The port setting's value: an unsigned 16-bit decimal with an optional leading "+"; anything else
// (missing, empty, negative, too large) gives 8080.
std::uint16_t admin_list_port_from_setting(const std::optional<std::string>& value);

// Registers the stores with the database path filled in.
void build_whitelist_server(SetupContext& ctx);
// At launch: starts the server when "admin_list_server_enabled" is "true", on the port of
// "admin_list_server_port".
[[nodiscard]] awaitable<void> auto_start_admin_list_server(SetupContext ctx);

}  // namespace vam::commands::admin_list_server_commands
