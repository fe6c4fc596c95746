#pragma once
// The server profiles' commands: listing, saving an edited profile, rebuilding run.cmd, creating a
// profile with its configuration files, deleting one with every stored reference to it, and
// moving one to another install folder.
#include <string>
#include <vector>

#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "model/profile.hpp"

namespace vam::commands::profile_commands {

using Db = ipc::State<DbConn>;

// Every stored profile in load order, or the loader's error text. Also used by the listings of
// the automated restarts and shutdowns.
[[nodiscard]] awaitable<Result<std::vector<Profile>>> list_all_profiles(std::shared_ptr<DbConn> db);

struct InstallPathChange {
    std::string profile_uuid;
    std::string new_install_path;
    bool copy_configs = false;
    bool copy_entire_install = false;
    bool copy_plugins = false;
    bool install_arkapi = false;
};
[[nodiscard]] awaitable<Status> run_install_path_change(InstallPathChange change, std::shared_ptr<DbConn> db,
                                                        ipc::AppHandle app);

// "[PROFILE] [<name> (<uuid>)] ", the start of every log line about one profile.
std::string profile_prefix(const Profile& p);

}  // namespace vam::commands::profile_commands
