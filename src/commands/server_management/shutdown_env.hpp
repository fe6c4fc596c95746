#pragma once
// What the shutdown paths use of the rest of the system, gathered in one place: the clock and the
// exit-check limit (so a ten-minute countdown can be run in seconds), and the calls into process
// matching, the server command channel, the status service, crash detection and the start sequence.
// Each call defaults to the system's own implementation; a handle may register a ShutdownTiming
// or a ShutdownPeers of its own, whose empty members keep the defaults.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/db_manager.hpp"
#include "ipc/command.hpp"
#include "model/server_status.hpp"
#include "runtime/clock.hpp"
#include "runtime/result.hpp"
#include "runtime/runtime.hpp"

namespace vam::commands::server_management {

struct ShutdownTiming {
    Clock clock;
    std::function<awaitable<void>(std::chrono::steady_clock::duration)> sleep;
    // Exit checks, one a second, that a server gets after the exit command.
    std::uint32_t exit_check_limit = 120;
};
// The registered timing with real time for what it leaves empty.
ShutdownTiming shutdown_timing(const ipc::AppHandle& app);

struct ServerProcessEntry {
    std::uint32_t pid = 0;
    std::string name;
};

struct ShutdownPeers {
    using Text = std::string;
    // A fresh look at the process table for the server of a tracking id.
    std::function<std::optional<std::uint32_t>(const Text& tracking_id)> find_server_pid;
    // Every process of the server (the loader too), in the table's order.
    std::function<std::vector<ServerProcessEntry>(const Text& tracking_id)> server_processes;
    // The first process whose name has "shooter" or "ark" in it and whose arguments carry the
    // tracking id's marker (the override that ends a session at once).
    std::function<std::optional<std::uint32_t>(const Text& tracking_id)> find_loose_server_pid;
    // The process reader's forced kill; false when it is gone or the kill was refused.
    std::function<bool(std::uint32_t pid)> kill_process;
    // Its short name in the kill lines.
    std::string kill_process_reader = "procfs";

    std::function<awaitable<Result<Text>>(Text install_path, Text profile_uuid, Text message,
                                          std::shared_ptr<database::DatabaseManager> db)>
        broadcast_to_players;
    std::function<awaitable<Status>(Text install_path, Text profile_uuid)> send_save_world;
    std::function<awaitable<Status>(Text install_path, Text profile_uuid)> send_do_exit;
    // Players online: the plugin's bridge first, RCON when that fails.
    std::function<awaitable<Result<std::uint32_t>>(Text install_path, Text profile_uuid)> count_players;

    std::function<Status(const ipc::AppHandle& app, const Text& tracking_id, ServerStatus status)>
        update_status;
    std::function<std::map<Text, ServerStatus>(const ipc::AppHandle& app)> get_all_statuses;

    // Crash detection's marks; skipped when crash detection is not there.
    std::function<void(const ipc::AppHandle& app, const Text& tracking_id)> mark_user_shutdown;
    std::function<void(const ipc::AppHandle& app, const Text& profile_uuid)> mark_server_started;

    // The one start sequence every restart uses.
    std::function<awaitable<Status>(ipc::AppHandle app, Text profile_uuid)> start_server;
    // The single-server operations of bulk shutdown.
    std::function<awaitable<Status>(ipc::AppHandle app, Text profile_uuid, bool restart,
                                    bool check_for_updates)>
        immediate_shutdown;
    std::function<awaitable<Status>(ipc::AppHandle app, Text profile_uuid, bool restart,
                                    bool check_for_updates)>
        kill_and_restart;
    // The scheduled commands of a countdown's progress; left empty when no scheduler is registered.
    std::function<awaitable<Status>(ipc::AppHandle app, Text profile_uuid, Text session_id, float progress,
                                    bool early_termination)>
        shutdown_progress;
};
// The registered peers with the defaults for what they leave empty.
ShutdownPeers shutdown_peers(const ipc::AppHandle& app);

}  // namespace vam::commands::server_management
