#include <chrono>

#include "commands/admin_list_server_commands/support.hpp"
#include "database/settings.hpp"
#include "logging/log.hpp"
#include "runtime/runtime.hpp"
#include "utils/console.hpp"

namespace vam::commands::admin_list_server_commands {

namespace {

constexpr const char* kAdminListServerCommandsOperationsLog = "commands::admin_list_server_commands";

// Joins the stopped servers that have already ended, so that starts and stops do not pile up
// finished threads; the others keep their place until they end. Under the state lock.
void join_ended_servers(Stores& stores) {
    std::erase_if(stores.stopped, [](const std::shared_ptr<WhitelistHttpServer>& server) {
        return server->ended() && server->join();
    });
}

}  // namespace

Result<std::string> start_whitelist_server(Stores& stores, std::uint16_t port) {
    VAM_LOG_INFO(kAdminListServerCommandsOperationsLog, "[WHITELIST] Starting whitelist server on port {}",
                 port);
    std::lock_guard state_lock(stores.state_mutex);
    if (stores.closed) return err("The application is exiting");
    join_ended_servers(stores);
    if (stores.state.running) {
        VAM_LOG_WARN(kAdminListServerCommandsOperationsLog,
                     "[WHITELIST] Whitelist server is already running on port {}", stores.state.port);
        return err("Whitelist server is already running on port " + std::to_string(stores.state.port));
    }
    print_line_out("Starting whitelist server on port " + std::to_string(port));
    ServerConfig config{stores.registry, stores.database_path};
    auto server = WhitelistHttpServer::start(
        port, std::move(config),
        [](std::optional<std::string> failure) {
            if (failure) print_line_err("Whitelist server error: " + *failure);
            print_line_out("Whitelist server stopped");
        },
        stores.settings);
    if (!server.ok()) {
        VAM_LOG_ERROR(kAdminListServerCommandsOperationsLog,
                      "[WHITELIST] Failed to start whitelist server on port {}: {}", port, server.error());
        return err(server.take_error());
    }
    const std::uint16_t bound = (*server)->port();
    {
        std::lock_guard handle_lock(stores.handle_mutex);
        stores.handle = std::move(server).value();
    }
    stores.state.running = true;
    stores.state.port = bound;
    VAM_LOG_INFO(kAdminListServerCommandsOperationsLog,
                 "[WHITELIST] Whitelist server started successfully on port {}", bound);
    return "Whitelist server started on port " + std::to_string(bound);
}

Result<std::string> stop_whitelist_server(Stores& stores) {
    VAM_LOG_INFO(kAdminListServerCommandsOperationsLog, "[WHITELIST] Stopping whitelist server");
    std::lock_guard state_lock(stores.state_mutex);
    if (!stores.state.running) {
        VAM_LOG_WARN(kAdminListServerCommandsOperationsLog,
                     "[WHITELIST] Cannot stop - Whitelist server is not running");
        return err("Whitelist server is not running");
    }
    std::shared_ptr<WhitelistHttpServer> handle;
    {
        std::lock_guard handle_lock(stores.handle_mutex);
        handle = std::move(stores.handle);
        stores.handle.reset();
    }
    if (!handle) {
        VAM_LOG_ERROR(kAdminListServerCommandsOperationsLog,
                      "[WHITELIST] Failed to stop whitelist server: No running whitelist server to stop");
        return err("No running whitelist server to stop");
    }
    // Written before the stop, which cannot fail: the server's own "Whitelist server stopped" comes
    // from its thread once it ends, and printed after the stop it could come first.
    print_line_out("Whitelist server stop signal sent");
    handle->stop();
    join_ended_servers(stores);
    stores.stopped.push_back(std::move(handle));
    stores.state.running = false;
    VAM_LOG_INFO(kAdminListServerCommandsOperationsLog, "[WHITELIST] Whitelist server stopped successfully");
    return std::string("Whitelist server stopped");
}

void shut_down_whitelist_server(Stores& stores) {
    std::vector<std::shared_ptr<WhitelistHttpServer>> servers;
    {
        std::lock_guard state_lock(stores.state_mutex);
        stores.closed = true;
        std::lock_guard handle_lock(stores.handle_mutex);
        if (stores.handle) {
            stores.handle->stop();
            stores.stopped.push_back(std::move(stores.handle));
            stores.handle.reset();
            stores.state.running = false;
        }
        servers.swap(stores.stopped);
    }
    for (const auto& server : servers) server->join();
}

WhitelistServerState read_whitelist_server_status(Stores& stores) {
    std::lock_guard l(stores.state_mutex);
    VAM_LOG_DEBUG(kAdminListServerCommandsOperationsLog, "[WHITELIST] Status check - Running: {}, Port: {}",
                  stores.state.running, stores.state.port);
    return stores.state;
}

bool read_whitelist_server_running(Stores& stores) {
    std::lock_guard l(stores.state_mutex);
    VAM_LOG_DEBUG(kAdminListServerCommandsOperationsLog, "[WHITELIST] Status check - Running: {}",
                  stores.state.running);
    return stores.state.running;
}

std::uint16_t read_whitelist_server_port(Stores& stores) {
    std::lock_guard l(stores.state_mutex);
    VAM_LOG_DEBUG(kAdminListServerCommandsOperationsLog, "[WHITELIST] Port check - Current port: {}",
                  stores.state.port);
    return stores.state.port;
}

void add_registered_server(Stores& stores, const std::string& uuid, const std::string& install_path) {
    VAM_LOG_INFO(kAdminListServerCommandsOperationsLog,
                 "[WHITELIST] Registering server: {} with install path: {}", uuid, install_path);
    {
        std::lock_guard l(stores.registry->m);
        stores.registry->folders[uuid] = install_path;
    }
    VAM_LOG_INFO(kAdminListServerCommandsOperationsLog, "[WHITELIST] Server registered successfully: {}",
                 uuid);
}

void remove_registered_server(Stores& stores, const std::string& uuid) {
    VAM_LOG_INFO(kAdminListServerCommandsOperationsLog, "[WHITELIST] Unregistering server: {}", uuid);
    {
        std::lock_guard l(stores.registry->m);
        stores.registry->folders.erase(uuid);
    }
    VAM_LOG_INFO(kAdminListServerCommandsOperationsLog, "[WHITELIST] Server unregistered successfully: {}",
                 uuid);
}

void set_whitelist_database_path(Stores& stores, const std::string& path) {
    std::lock_guard l(stores.database_path->m);
    stores.database_path->path = path;
    stores.database_path->lookups.clear();  // answers of the former database
}

std::uint16_t admin_list_port_from_setting(const std::optional<std::string>& value) {
    constexpr std::uint16_t kDefault = 8080;
    if (!value) return kDefault;
    std::string_view v = *value;
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    if (v.empty() || v.size() > 5) return kDefault;
    unsigned n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return kDefault;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    return n > 65535 ? kDefault : static_cast<std::uint16_t>(n);
}

void build_whitelist_server(SetupContext& ctx) {
    auto stores = std::make_shared<Stores>();
    set_whitelist_database_path(*stores, ctx.database_path);
    ctx.manage(std::move(stores));
}

[[nodiscard]] awaitable<void> auto_start_admin_list_server(SetupContext ctx) {
    auto stores = ctx.get<Stores>();
    auto db = ctx.app.state->try_get<DbConn>();
    if (!stores || !db) co_return;
    struct Wanted {
        bool enabled = false;
        std::uint16_t port = 8080;
    };
    auto wanted = co_await with_db(db, [](database::Connection& conn) -> Result<Wanted> {
        auto enabled = database::read_setting(conn, "admin_list_server_enabled");
        auto port = database::read_setting(conn, "admin_list_server_port");
        Wanted w;
        w.enabled = enabled.ok() && *enabled && (*enabled)->value == "true";
        std::optional<std::string> port_text;
        if (port.ok() && *port) port_text = (*port)->value;
        w.port = admin_list_port_from_setting(port_text);
        return w;
    });
    if (!wanted.ok() || !wanted->enabled) co_return;
    const std::uint16_t port = wanted->port;
    auto started = co_await blocking([stores, port] { return start_whitelist_server(*stores, port); });
    if (started.ok())
        print_line_out("Admin List Server auto-started on port " +
                       std::to_string(read_whitelist_server_port(*stores)));
    else
        print_line_err("Failed to auto-start Admin List Server: " + started.error());
}

}  // namespace vam::commands::admin_list_server_commands
