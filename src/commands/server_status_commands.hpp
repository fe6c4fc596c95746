#pragma once
// The pages' hold on the status service: register and unregister servers, read and force statuses,
// detect them again, and read a server's version and the head of its log. The batch forms serve a
// page that shows every server at once.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ipc/command.hpp"
#include "model/server_status.hpp"
#include "services/server_status_service.hpp"

namespace vam::commands::server_status_commands {

using ipc::State;
using Service = State<ServerStatusService>;

[[nodiscard]] awaitable<Result<std::map<std::string, ServerStatusInfo>>> get_all_server_statuses(
    Service service);
[[nodiscard]] awaitable<Result<ServerStatus>> get_server_status_v2(std::string tracking_id, Service service);
[[nodiscard]] awaitable<Result<std::optional<std::string>>> get_server_version(std::string install_path,
                                                                               std::string profile_name,
                                                                               std::string profile_uuid);
[[nodiscard]] awaitable<Result<std::map<std::string, std::optional<std::string>>>> get_server_versions(
    std::vector<std::string> install_paths);
[[nodiscard]] awaitable<Result<std::string>> read_server_log(std::string install_path);
[[nodiscard]] awaitable<Status> refresh_all_server_statuses(Service service);
[[nodiscard]] awaitable<Result<ServerStatus>> refresh_server_status(std::string tracking_id, Service service);
[[nodiscard]] awaitable<Status> register_server_status(std::string tracking_id, std::string profile_name,
                                                       std::optional<std::string> install_path,
                                                       Service service);
[[nodiscard]] awaitable<Status> register_server_statuses(std::vector<ServerStatusRegistration> servers,
                                                         Service service);
[[nodiscard]] awaitable<Status> unregister_server_status(std::string tracking_id, Service service);
[[nodiscard]] awaitable<Status> update_server_status(std::string tracking_id, ServerStatus status,
                                                     Service service);

}  // namespace vam::commands::server_status_commands
