/*
 * Carries page requests to the shared status service and reads version and log text from a
 * server's install path. Commands that take a tracking id check it before the service is asked.
 * Plain lookups and edits run directly, while detecting a status again goes through blocking. The
 * version and log readers need just a path and don't use the service, so they also work for a
 * server that was not registered.
 */
#include "commands/server_status_commands.hpp"

#include <cstdio>
#include <filesystem>

#include "logging/log.hpp"
#include "utils/process_match.hpp"
#include "utils/shootergame_log_reader.hpp"

namespace vam::commands::server_status_commands {

using server_management::require_tracking_id;

namespace {

constexpr const char* kServerStatusCommandsLog = "commands::server_status_commands";

}  // namespace

[[nodiscard]] awaitable<Status> register_server_status(std::string tracking_id, std::string profile_name,
                                                       std::optional<std::string> install_path,
                                                       Service service) {
    VAM_CO_TRY_VOID(require_tracking_id(tracking_id));
    VAM_LOG_INFO(kServerStatusCommandsLog, "[SERVER-STATUS] [{} ({})] Registering for status tracking",
                 profile_name, tracking_id);
    // The id and name are passed without a move because the log line below still needs them;
    // install_path has its last use here.
    service->register_server(tracking_id, profile_name, std::move(install_path));
    VAM_LOG_INFO(kServerStatusCommandsLog, "[SERVER-STATUS] [{} ({})] Registered for status tracking",
                 profile_name, tracking_id);
    co_return Status{};
}

// Every server is checked before any is registered, so a refused batch changes nothing.
[[nodiscard]] awaitable<Status> register_server_statuses(std::vector<ServerStatusRegistration> servers,
                                                         Service service) {
    // The first refused id ends the batch with its error, and later ids are not looked at.
    for (const auto& s : servers) VAM_CO_TRY_VOID(require_tracking_id(s.tracking_id));
    // The loop variable is not const so that install_path can be moved out. An id listed twice is
    // registered twice, in list order.
    for (auto& s : servers)
        service->register_server(s.tracking_id, s.profile_name, std::move(s.install_path));
    // Moving the paths out left the vector's length alone, so the count is still right. An empty
    // batch logs 0 and succeeds.
    VAM_LOG_INFO(kServerStatusCommandsLog, "[SERVER-STATUS] Registered {} servers for status tracking",
                 servers.size());
    co_return Status{};
}

[[nodiscard]] awaitable<Status> unregister_server_status(std::string tracking_id, Service service) {
    VAM_CO_TRY_VOID(require_tracking_id(tracking_id));
    VAM_LOG_INFO(kServerStatusCommandsLog, "[SERVER-STATUS] [{}] Unregistering from status tracking",
                 tracking_id);
    // No answer from the service is looked at, so past the id check the command reports success.
    service->unregister_server(tracking_id);
    VAM_LOG_INFO(kServerStatusCommandsLog, "[SERVER-STATUS] [{}] Unregistered from status tracking",
                 tracking_id);
    co_return Status{};
}

[[nodiscard]] awaitable<Result<ServerStatus>> get_server_status_v2(std::string tracking_id, Service service) {
    VAM_CO_TRY_VOID(require_tracking_id(tracking_id));
    VAM_LOG_DEBUG(kServerStatusCommandsLog, "[SERVER-STATUS] [{}] Getting server status", tracking_id);
    auto status = service->get_status(tracking_id);
    // An id can pass the check above and still be unknown to the service. That is reported as an
    // error, so the page can't mistake it for a stopped server.
    if (!status) {
        VAM_LOG_WARN(kServerStatusCommandsLog, "[SERVER-STATUS] [{}] Server not found in status tracking",
                     tracking_id);
        co_return err("Server with tracking ID " + tracking_id + " not found");
    }
    VAM_LOG_DEBUG(kServerStatusCommandsLog, "[SERVER-STATUS] [{}] Status: {}", tracking_id,
                  enum_name(*status));
    co_return *status;
}

[[nodiscard]] awaitable<Result<std::map<std::string, ServerStatusInfo>>> get_all_server_statuses(
    Service service) {
    VAM_LOG_DEBUG(kServerStatusCommandsLog, "[SERVER-STATUS] Getting all server statuses");
    // One copy serves the log lines and the answer, so both describe the same moment even if the
    // service changes meanwhile.
    auto all = service->get_all_statuses();
    VAM_LOG_DEBUG(kServerStatusCommandsLog, "[SERVER-STATUS] Currently registered servers: {}", all.size());
    for (const auto& [id, info] : all)
        VAM_LOG_DEBUG(kServerStatusCommandsLog, "[SERVER-STATUS]   - {} ({}): {}", info.profile_name, id,
                      enum_name(info.status));
    co_return all;
}

// Sets a status by hand, without any detection here. Compare refresh_server_status, which has the
// service find the status out.
[[nodiscard]] awaitable<Status> update_server_status(std::string tracking_id, ServerStatus status,
                                                     Service service) {
    VAM_CO_TRY_VOID(require_tracking_id(tracking_id));
    VAM_LOG_INFO(kServerStatusCommandsLog, "[SERVER-STATUS] [{}] Manually updating status to: {}",
                 tracking_id, enum_name(status));
    auto updated = service->update_status(tracking_id, status);
    if (!updated.ok()) {
        VAM_LOG_ERROR(kServerStatusCommandsLog, "[SERVER-STATUS] [{}] Failed to update status: {}",
                      tracking_id, updated.error());
        // The service's own error is returned as it is, so the page gets the same text as the log.
        co_return updated;
    }
    VAM_LOG_INFO(kServerStatusCommandsLog, "[SERVER-STATUS] [{}] Status updated to: {}", tracking_id,
                 enum_name(status));
    co_return Status{};
}

[[nodiscard]] awaitable<Result<ServerStatus>> refresh_server_status(std::string tracking_id,
                                                                    Service service) {
    VAM_CO_TRY_VOID(require_tracking_id(tracking_id));
    VAM_LOG_DEBUG(kServerStatusCommandsLog, "[SERVER-STATUS] [{}] Force refreshing status", tracking_id);
    auto s = service.ptr;
    // The closure holds its own copies of the service pointer and the id, so it does not depend on
    // this coroutine's variables while it runs elsewhere.
    auto refreshed = co_await blocking([s, tracking_id] { return s->refresh_status(tracking_id); });
    if (!refreshed.ok()) {
        VAM_LOG_ERROR(kServerStatusCommandsLog, "[SERVER-STATUS] [{}] Failed to refresh status: {}",
                      tracking_id, refreshed.error());
        // The failed result already has the command's return type, so its error goes back without
        // rewording.
        co_return refreshed;
    }
    VAM_LOG_DEBUG(kServerStatusCommandsLog, "[SERVER-STATUS] [{}] Refreshed status: {}", tracking_id,
                  enum_name(*refreshed));
    co_return refreshed;
}

[[nodiscard]] awaitable<Status> refresh_all_server_statuses(Service service) {
    VAM_LOG_DEBUG(kServerStatusCommandsLog, "[SERVER-STATUS] Force refreshing all server statuses");
    // The ids are gathered before the first refresh, so no walk over the statuses is open across
    // an await. A server registered after this point is not part of the pass.
    std::vector<std::string> ids;
    for (const auto& [id, info] : service->get_all_statuses()) ids.push_back(id);
    auto s = service.ptr;
    for (const auto& id : ids) {
        // One server at a time: the next refresh starts when this one is done, so the whole pass
        // takes the sum of their times.
        auto refreshed = co_await blocking([s, id] { return s->refresh_status(id); });
        // A failure is written to stderr and the loop goes on, so one bad server does not keep the
        // rest from being refreshed. With ids a, b and c and a failure at b, c is still refreshed
        // and the command returns success.
        if (!refreshed.ok()) {
            // The line is put together first and written with one call, which keeps its pieces
            // from being split by other output between separate writes.
            const std::string line = "Failed to refresh status for " + id + ": " + refreshed.error() + "\n";
            std::fwrite(line.data(), 1, line.size(), stderr);
            std::fflush(stderr);
        }
    }
    VAM_LOG_DEBUG(kServerStatusCommandsLog, "[SERVER-STATUS] Successfully refreshed all server statuses");
    co_return Status{};
}

// The version depends on install_path alone; the name and uuid just label the log lines. A log
// without a version is a success holding nullopt, not an error.
[[nodiscard]] awaitable<Result<std::optional<std::string>>> get_server_version(std::string install_path,
                                                                               std::string profile_name,
                                                                               std::string profile_uuid) {
    VAM_LOG_DEBUG(kServerStatusCommandsLog, "[SERVER-STATUS] [{} ({})] Reading server version from log file",
                  profile_name, profile_uuid);
    auto version = co_await utils::read_ark_version(install_path);
    if (version) {
        VAM_LOG_DEBUG(kServerStatusCommandsLog, "[SERVER-STATUS] [{} ({})] Server version retrieved: {}",
                      profile_name, profile_uuid, *version);
    } else {
        VAM_LOG_DEBUG(kServerStatusCommandsLog,
                      "[SERVER-STATUS] [{} ({})] No server version found in log file", profile_name,
                      profile_uuid);
    }
    co_return version;
}

// Gives one entry per distinct path. For A, B, A the logs of A and B are read once each and the
// map has two entries. A path without a version keeps its entry, with nullopt.
[[nodiscard]] awaitable<Result<std::map<std::string, std::optional<std::string>>>> get_server_versions(
    std::vector<std::string> install_paths) {
    std::map<std::string, std::optional<std::string>> versions;
    for (const auto& path : install_paths) {
        // Checked before the read, because emplace alone would keep the first entry but only after
        // the log had been read a second time.
        if (versions.contains(path)) continue;
        versions.emplace(path, co_await utils::read_ark_version(path));
    }
    VAM_LOG_DEBUG(kServerStatusCommandsLog, "[SERVER-STATUS] Read the versions of {} install paths",
                  versions.size());
    co_return versions;
}

[[nodiscard]] awaitable<Result<std::string>> read_server_log(std::string install_path) {
    const auto path = utils::shootergame_log_path(install_path);
    std::error_code ec;
    // The error_code form reports a failed look instead of throwing, and such a failure is treated
    // like a missing file.
    if (!std::filesystem::exists(path, ec) || ec) co_return err("Log file not found: " + path.string());
    // The bound of 1024 keeps a long log from being sent whole. The file can vanish after the
    // check above, so a failed read has its own message.
    auto head = utils::read_log_head(path, 1024);
    if (!head.ok()) co_return err("Failed to read log file: " + head.error());
    co_return head;
}

}  // namespace vam::commands::server_status_commands
