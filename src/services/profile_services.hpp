#pragma once
// What the profile commands use of three other subsystems: the server status service, the
// installer of the plugin framework and the host's firewall rules. Each is looked up in the
// application's state under the interface type below, so the subsystem plugs in an adapter when it
// is there; while one is missing the commands skip its step and log that they did.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/db_conn.hpp"
#include "database/sqlite.hpp"
#include "model/server_status.hpp"
#include "runtime/result.hpp"
#include "runtime/runtime.hpp"

namespace vam::commands::profile_commands {

class ProfileStatusService {
  public:
    virtual ~ProfileStatusService() = default;
    // Puts the server in the status map as Offline (replacing an earlier entry) and watches it.
    virtual void register_server(const std::string& tracking_id, const std::string& profile_name,
                                 const std::string& install_path) = 0;
    // Forgets the server; an unknown id changes nothing.
    virtual void unregister_server(const std::string& tracking_id) = 0;
    // None when the id is not registered.
    virtual std::optional<ServerStatus> get_status(const std::string& tracking_id) = 0;
    virtual void update_install_path(const std::string& tracking_id, const std::string& install_path) = 0;
};

class ArkApiInstaller {
  public:
    virtual ~ArkApiInstaller() = default;
    // Downloads the latest release and writes it into the installation's Win64 folder. Off
    // update mode with no plugins to preserve is a fresh installation with the default plugins.
    [[nodiscard]] virtual awaitable<Status> download_and_install_arkapi(
        std::string install_path, std::vector<std::string> preserve_plugins, bool update_mode) = 0;
};

class FirewallRuleRemover {
  public:
    virtual ~FirewallRuleRemover() = default;
    // Removes the rules recorded in the profile's firewall_settings row (not the row itself); no
    // row is success. Called without the shared connection locked: it holds the lock only to read
    // the row, never while the firewall tool runs.
    [[nodiscard]] virtual awaitable<Status> delete_profile_firewall_rules(std::shared_ptr<DbConn> db,
                                                                          std::string profile_uuid) = 0;
};

}  // namespace vam::commands::profile_commands
