#include "commands/server_management/shutdown_env.hpp"

#include "logging/log.hpp"
#include "services/rcon_endpoint.hpp"
#include "services/rcon_pool.hpp"

namespace vam::commands::server_management {

namespace {

constexpr const char* kModule = "commands::server_management::graceful_shutdown";

// One console command over a connection of its own.
Result<std::string> rcon_command(const std::string& install_path, const std::string& command) {
    VAM_TRY(auto config, read_rcon_config(install_path));
    VAM_TRY(auto client, create_rcon_client(config));
    return client->execute(command);
}

ShutdownPeers default_peers() {
    ShutdownPeers p;
    p.find_server_pid = [](const std::string&) -> std::optional<std::uint32_t> { return std::nullopt; };
    p.find_loose_server_pid = [](const std::string&) -> std::optional<std::uint32_t> { return std::nullopt; };
    p.server_processes = [](const std::string&) { return std::vector<ServerProcessEntry>{}; };
    p.kill_process = [](std::uint32_t) { return false; };
    p.broadcast_to_players =
        [](std::string install, std::string, std::string message,
           std::shared_ptr<database::DatabaseManager>) -> awaitable<Result<std::string>> {
        VAM_LOG_DEBUG(kModule, "[RCON] Sending broadcast via RCON");
        auto reply =
            co_await blocking([install, message] { return rcon_command(install, "ServerChat " + message); });
        if (!reply.ok()) co_return err("Failed to send message: " + reply.error());
        co_return reply;
    };
    p.send_save_world = [](std::string install, std::string) -> awaitable<Status> {
        VAM_LOG_DEBUG(kModule, "[RCON] Sending SaveWorld via RCON");
        auto reply = co_await blocking([install] { return rcon_command(install, "SaveWorld"); });
        if (!reply.ok()) co_return err("RCON SaveWorld failed: " + reply.error());
        co_return Status{};
    };
    p.send_do_exit = [](std::string install, std::string) -> awaitable<Status> {
        VAM_LOG_DEBUG(kModule, "[RCON] Sending DoExit via RCON");
        auto reply = co_await blocking([install] { return rcon_command(install, "DoExit"); });
        if (!reply.ok()) co_return err("RCON DoExit failed: " + reply.error());
        co_return Status{};
    };
    p.count_players = [](std::string install, std::string) -> awaitable<Result<std::uint32_t>> {
        VAM_LOG_DEBUG("commands::player_management_commands", "[PLAYER-MGMT] Getting player count via RCON");
        co_return co_await blocking([install] { return get_player_count_via_rcon(install); });
    };
    p.update_status = [](const ipc::AppHandle&, const std::string& tracking_id, ServerStatus) -> Status {
        return err("Server with tracking ID " + tracking_id + " not registered");
    };
    p.get_all_statuses = [](const ipc::AppHandle&) { return std::map<std::string, ServerStatus>{}; };
    p.mark_user_shutdown = [](const ipc::AppHandle&, const std::string&) {};
    p.mark_server_started = [](const ipc::AppHandle&, const std::string&) {};
    p.start_server = [](ipc::AppHandle, std::string) -> awaitable<Status> {
        co_return err("Server start is not available");
    };
    p.immediate_shutdown = [](ipc::AppHandle, std::string, bool, bool) -> awaitable<Status> {
        co_return err("Immediate shutdown is not available");
    };
    p.kill_and_restart = [](ipc::AppHandle, std::string, bool, bool) -> awaitable<Status> {
        co_return err("Kill is not available");
    };
    return p;
}

template <class F>
void keep_or_default(F& mine, const F& fallback) {
    if (!mine) mine = fallback;
}

}  // namespace

ShutdownTiming shutdown_timing(const ipc::AppHandle& app) {
    ShutdownTiming t;
    if (app.state)
        if (auto registered = app.state->try_get<ShutdownTiming>()) t = *registered;
    if (!t.now) t.now = [] { return std::chrono::steady_clock::now(); };
    if (!t.sleep) t.sleep = [](std::chrono::steady_clock::duration d) { return sleep_for(d); };
    return t;
}

ShutdownPeers shutdown_peers(const ipc::AppHandle& app) {
    static const ShutdownPeers defaults = default_peers();
    ShutdownPeers p;
    if (app.state)
        if (auto registered = app.state->try_get<ShutdownPeers>()) p = *registered;
    keep_or_default(p.find_server_pid, defaults.find_server_pid);
    keep_or_default(p.find_loose_server_pid, defaults.find_loose_server_pid);
    keep_or_default(p.server_processes, defaults.server_processes);
    keep_or_default(p.kill_process, defaults.kill_process);
    keep_or_default(p.broadcast_to_players, defaults.broadcast_to_players);
    keep_or_default(p.send_save_world, defaults.send_save_world);
    keep_or_default(p.send_do_exit, defaults.send_do_exit);
    keep_or_default(p.count_players, defaults.count_players);
    keep_or_default(p.update_status, defaults.update_status);
    keep_or_default(p.get_all_statuses, defaults.get_all_statuses);
    keep_or_default(p.mark_user_shutdown, defaults.mark_user_shutdown);
    keep_or_default(p.mark_server_started, defaults.mark_server_started);
    keep_or_default(p.start_server, defaults.start_server);
    keep_or_default(p.immediate_shutdown, defaults.immediate_shutdown);
    keep_or_default(p.kill_and_restart, defaults.kill_and_restart);
    return p;
}

}  // namespace vam::commands::server_management
