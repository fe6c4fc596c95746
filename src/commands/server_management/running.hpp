#pragma once
// The server processes that run on the machine as the process table shows them: every process that
// looks like a managed dedicated server, and the process of one tracking id.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "database/db_conn.hpp"
#include "model/server_processes.hpp"
#include "platform/process_snapshot.hpp"

namespace vam::commands::server_management {

using vam::ServerProcessInfo;

// The state's name in the listing ("Run", "Sleep", "Zombie", ...).
std::string process_state_name(const std::string& reader_state);
ServerProcessInfo server_process_info(const platform::ProcessInfo& p);

// The tracking ids of this database's profiles, each with its profile's name: a process whose
// marker is none of them belongs to another installation on the machine.
Result<std::map<std::string, std::string>> managed_tracking_ids(DbConn& db);

// The server processes of the given tracking ids. Logs its own lines, so every caller gets them.
std::vector<ServerProcessInfo> list_running_servers(const std::map<std::string, std::string>& managed);
std::optional<ServerProcessInfo> get_server_process_info(const std::string& tracking_id);

}  // namespace vam::commands::server_management
