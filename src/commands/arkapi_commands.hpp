#pragma once
// The pages' commands of the server plugin framework inside a server installation: whether it is
// there and which version, its latest release, and its installation, update and removal.
#include <optional>
#include <string>
#include <vector>

#include "commands/arkapi_commands/framework.hpp"
#include "ipc/command.hpp"

namespace vam::commands::arkapi_commands {

using ipc::State;
using Framework = State<ArkApiFramework>;

awaitable<Result<ArkApiStatus>> check_arkapi_status(std::string install_path);
awaitable<Result<std::optional<ArkApiRelease>>> check_arkapi_update(std::string install_path,
                                                                    Framework framework);
awaitable<Result<ArkApiRelease>> get_latest_arkapi_release(Framework framework);
awaitable<Status> install_arkapi(std::string install_path, std::vector<std::string> preserve_plugins,
                                 Framework framework);
awaitable<Status> update_arkapi(std::string install_path, Framework framework);
awaitable<Status> uninstall_arkapi(std::string install_path, bool delete_plugins, Framework framework);

}  // namespace vam::commands::arkapi_commands
