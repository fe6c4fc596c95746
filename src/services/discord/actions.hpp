#pragma once
// What the bot's server buttons do once a click has passed its gate and its confirmation: start one
// server, stop or restart one safely, start every offline installed server, and stop every running
// server by force kill, safe stop or graceful shutdown. Each action picks its servers from the profile
// list and a copy of the statuses, hands the work to the server control in a background task and
// returns at once with the text shown to the clicking user; the outcome of the work is logged there.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ipc/command.hpp"
#include "model/profile.hpp"
#include "model/server_status.hpp"
#include "runtime/runtime.hpp"

namespace vam::discord {

// What an action answers; `started` is true only when work was handed over.
struct ActionReply {
    bool started = false;
    std::string text;
};

using StatusCopy = std::map<std::string, ServerStatus>;
// The profiles in name order, read under one hold of the shared connection; a failed read gives none.
[[nodiscard]] awaitable<std::vector<Profile>> profiles_in_name_order(ipc::AppHandle app);
// A copy of the statuses by tracking id; none without the status service.
StatusCopy status_copy(const ipc::AppHandle& app);
// Offline, or no entry at all.
bool counts_as_offline(const StatusCopy& statuses, const std::string& tracking_id);

enum class BulkStopKind { ForceKill, SafeStop, GracefulShutdown };

// "force kill initiated", "shutdown + update + restart initiated", ...
std::string stop_label(BulkStopKind kind, bool restart, bool check_for_updates);

// One line per profile in name order: running (Online) servers with the label, every other
// "already offline". The background task decides anew per server when it reaches it, and takes the
// servers down one after another (a graceful shutdown returns once its countdown has begun).
[[nodiscard]] awaitable<std::string> bulk_stop(ipc::AppHandle app, BulkStopKind kind, bool restart,
                                               bool check_for_updates);
[[nodiscard]] inline awaitable<std::string> bulk_force_kill(ipc::AppHandle app, bool restart,
                                                            bool check_for_updates) {
    return bulk_stop(std::move(app), BulkStopKind::ForceKill, restart, check_for_updates);
}
[[nodiscard]] inline awaitable<std::string> bulk_safe_stop(ipc::AppHandle app, bool restart,
                                                           bool check_for_updates) {
    return bulk_stop(std::move(app), BulkStopKind::SafeStop, restart, check_for_updates);
}
[[nodiscard]] inline awaitable<std::string> bulk_graceful_stop(ipc::AppHandle app, bool restart,
                                                               bool check_for_updates) {
    return bulk_stop(std::move(app), BulkStopKind::GracefulShutdown, restart, check_for_updates);
}

// Starts, one after another, every installed profile that is Offline or has no status entry.
[[nodiscard]] awaitable<std::string> bulk_start_from_discord(ipc::AppHandle app);

// One server by uuid, name or tracking id (in any letter case, but not trimmed: the key is taken as
// the click sent it; the first profile in name order that matches). Only an Online server is stopped.
[[nodiscard]] awaitable<ActionReply> safe_stop_server(ipc::AppHandle app, std::string identifier,
                                                      bool restart, bool check_for_updates);
[[nodiscard]] inline awaitable<ActionReply> restart_server_from_discord(ipc::AppHandle app,
                                                                        std::string identifier) {
    return safe_stop_server(std::move(app), std::move(identifier), true, false);
}
// One installed server by its exact uuid; refused when Online.
[[nodiscard]] awaitable<ActionReply> start_server_from_discord(ipc::AppHandle app, std::string uuid);

}  // namespace vam::discord
