#include "services/discord/actions.hpp"

#include <algorithm>
#include <cctype>

#include "database/db_conn.hpp"
#include "database/profiles.hpp"
#include "logging/log.hpp"
#include "services/discord/panel.hpp"
#include "services/server_control.hpp"
#include "services/server_status_service.hpp"

namespace vam::discord {

namespace {

constexpr const char* kDiscordActionsLog = "services::discord::actions";

bool is_online(const StatusCopy& statuses, const std::string& tracking_id) {
    auto it = statuses.find(tracking_id);
    return it != statuses.end() && it->second == ServerStatus::Online;
}

// A key comes from a click as it was sent: only its letter case is let go, never a blank or a line
// end around it.
std::string lowered_key(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The first profile in name order whose uuid, name or tracking id is the identifier.
const Profile* find_profile(const std::vector<Profile>& profiles, const std::string& identifier) {
    const std::string key = lowered_key(identifier);
    for (const auto& p : profiles)
        if (lowered_key(p.uuid) == key || lowered_key(p.name) == key || lowered_key(p.tracking_id) == key)
            return &p;
    return nullptr;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) {
        if (!out.empty()) out += '\n';
        out += line;
    }
    return out;
}

[[nodiscard]] awaitable<Status> stop_one(ServerStopper& stopper, BulkStopKind kind, std::string uuid,
                                         bool restart, bool check_for_updates) {
    switch (kind) {
        case BulkStopKind::ForceKill:
            co_return co_await stopper.kill_server(std::move(uuid), restart, check_for_updates);
        case BulkStopKind::SafeStop:
            co_return co_await stopper.immediate_shutdown(std::move(uuid), restart, check_for_updates);
        case BulkStopKind::GracefulShutdown: {
            auto begun =
                co_await stopper.begin_graceful_shutdown(std::move(uuid), restart, check_for_updates);
            if (!begun.ok()) co_return err(begun.take_error());
            co_return Status{};
        }
    }
    co_return Status{};
}

std::shared_ptr<ServerStopper> stopper_of(const ipc::AppHandle& app) {
    auto stopper = app.state->try_get<ServerStopper>();
    if (!stopper)
        VAM_LOG_ERROR(kDiscordActionsLog, "[DISCORD] Server stop is not available; nothing was stopped");
    return stopper;
}

// Servers that went down by other means before the task reached them are skipped; the stop paths
// log their own outcome.
[[nodiscard]] awaitable<void> run_bulk_stop(ipc::AppHandle app, BulkStopKind kind, bool restart,
                                            bool check_for_updates) {
    auto stopper = stopper_of(app);
    if (!stopper) co_return;
    for (const auto& p : co_await profiles_in_name_order(app)) {
        if (!is_online(status_copy(app), p.tracking_id)) continue;
        (void)co_await stop_one(*stopper, kind, p.uuid, restart, check_for_updates);
    }
}

[[nodiscard]] awaitable<void> run_bulk_start(ipc::AppHandle app, std::vector<std::string> uuids) {
    auto starter = app.state->try_get<BulkServerStarter>();
    if (!starter) {
        VAM_LOG_ERROR(kDiscordActionsLog, "[DISCORD] Bulk start failed: the bulk start is not available");
        co_return;
    }
    auto result = co_await starter->start_servers(std::move(uuids));
    if (!result.ok()) {
        VAM_LOG_ERROR(kDiscordActionsLog, "[DISCORD] Bulk start failed: {}", result.error());
        co_return;
    }
    VAM_LOG_INFO(kDiscordActionsLog, "[DISCORD] Bulk start completed: {} started, {} skipped, {} failed",
                 result->started, result->skipped, result->failed);
}

[[nodiscard]] awaitable<void> run_single_stop(ipc::AppHandle app, std::string uuid, bool restart,
                                              bool check_for_updates) {
    if (auto stopper = stopper_of(app))
        (void)co_await stopper->immediate_shutdown(std::move(uuid), restart, check_for_updates);
}

[[nodiscard]] awaitable<void> run_single_start(ipc::AppHandle app, std::string uuid) {
    auto starter = app.state->try_get<ServerStarter>();
    Status started =
        starter ? co_await starter->restart_server(uuid) : err("the server start is not available");
    if (!started.ok())
        VAM_LOG_ERROR(kDiscordActionsLog, "[DISCORD] Background start failed for '{}': {}", uuid,
                      started.error());
}

}  // namespace

[[nodiscard]] awaitable<std::vector<Profile>> profiles_in_name_order(ipc::AppHandle app) {
    auto db = app.state->try_get<DbConn>();
    if (!db) co_return std::vector<Profile>{};
    auto read =
        co_await with_db(db, [](database::Connection& c) { return database::list_profiles_sorted(c); });
    if (!read.ok()) co_return std::vector<Profile>{};
    co_return std::move(read).value();
}

StatusCopy status_copy(const ipc::AppHandle& app) {
    StatusCopy out;
    if (auto service = app.state->try_get<ServerStatusService>())
        for (auto& [tracking_id, info] : service->get_all_statuses()) out.emplace(tracking_id, info.status);
    return out;
}

bool counts_as_offline(const StatusCopy& statuses, const std::string& tracking_id) {
    auto it = statuses.find(tracking_id);
    return it == statuses.end() || it->second == ServerStatus::Offline;
}

std::string stop_label(BulkStopKind kind, bool restart, bool check_for_updates) {
    std::string label = kind == BulkStopKind::ForceKill          ? "force kill"
                        : kind == BulkStopKind::GracefulShutdown ? "graceful shutdown"
                                                                 : "shutdown";
    if (check_for_updates) label += " + update";
    if (restart) label += " + restart";
    return label + " initiated";
}

[[nodiscard]] awaitable<std::string> bulk_stop(ipc::AppHandle app, BulkStopKind kind, bool restart,
                                               bool check_for_updates) {
    const auto profiles = co_await profiles_in_name_order(app);
    // One copy for the whole reply, taken before the task can change anything: the lines tell the
    // moment of the click.
    const StatusCopy statuses = status_copy(app);
    spawn(run_bulk_stop(app, kind, restart, check_for_updates), "discord bulk stop");
    const std::string label = stop_label(kind, restart, check_for_updates);
    std::vector<std::string> lines;
    for (const auto& p : profiles)
        lines.push_back(p.name + ": " + (is_online(statuses, p.tracking_id) ? label : "already offline"));
    co_return joined(lines);
}

[[nodiscard]] awaitable<std::string> bulk_start_from_discord(ipc::AppHandle app) {
    const auto profiles = co_await profiles_in_name_order(app);
    const StatusCopy statuses = status_copy(app);
    std::vector<std::string> uuids;
    std::vector<std::string> lines;
    for (const auto& p : profiles) {
        if (!counts_as_offline(statuses, p.tracking_id) || !server_exe_path(p.install_path)) continue;
        uuids.push_back(p.uuid);
        lines.push_back(p.name + ": start initiated");
    }
    if (uuids.empty()) co_return std::string("No offline installed servers to start.");
    spawn(run_bulk_start(app, std::move(uuids)), "discord bulk start");
    co_return joined(lines);
}

[[nodiscard]] awaitable<ActionReply> safe_stop_server(ipc::AppHandle app, std::string identifier,
                                                      bool restart, bool check_for_updates) {
    const auto profiles = co_await profiles_in_name_order(app);
    const Profile* p = find_profile(profiles, identifier);
    if (!p) co_return ActionReply{false, "Profile not found: " + identifier};
    if (!is_online(status_copy(app), p->tracking_id))
        co_return ActionReply{false, "Server '" + p->name + "' is already offline."};
    spawn(run_single_stop(app, p->uuid, restart, check_for_updates), "discord server stop");
    co_return ActionReply{true,
                          p->name + ": " + stop_label(BulkStopKind::SafeStop, restart, check_for_updates)};
}

[[nodiscard]] awaitable<ActionReply> start_server_from_discord(ipc::AppHandle app, std::string uuid) {
    const auto profiles = co_await profiles_in_name_order(app);
    const auto found =
        std::find_if(profiles.begin(), profiles.end(), [&](const Profile& p) { return p.uuid == uuid; });
    if (found == profiles.end()) co_return ActionReply{false, "Profile not found: " + uuid};
    const Profile* p = &*found;
    if (!server_exe_path(p->install_path))
        co_return ActionReply{false, "Server '" + p->name + "' is not installed."};
    if (is_online(status_copy(app), p->tracking_id))
        co_return ActionReply{false, "Server '" + p->name + "' is already running."};
    spawn(run_single_start(app, p->uuid), "discord server start");
    co_return ActionReply{true, p->name + ": start initiated"};
}

}  // namespace vam::discord
