#pragma once
// run.cmd, the launch script of one server installation: a `start` line with the window title,
// the priority switch, the CPU affinity, the executable and the server's arguments ending with
// the "-as" marker of the server's tracking id, by which its process is recognised later.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/db_conn.hpp"
#include "model/profile.hpp"
#include "runtime/result.hpp"

namespace vam::commands {

// The tracking id of an installation that no profile owns: SipHash-1-3 (zero keys) of the path's
// UTF-8 bytes followed by 0xFF, as 32 lower-case hex digits (the first 16 always 0).
std::string fallback_tracking_id(std::string_view install_path);

// The last component of a path ("ARK Server" when there is none).
std::string server_display_name(std::string_view path);
// "/low", "/belownormal", "/normal", "/abovenormal" or "/high" for a stored priority.
std::string priority_switch(const std::optional<std::string>& stored);

// Arguments the start line can carry: outside double quotes "&", "|", "<", ">" and "^" would end the
// command or redirect it, and every double quote must be closed; no line breaks. The editors of the
// launch arguments run the same check, so a saved argument never makes run.cmd unwritable.
Status check_run_cmd_arguments(std::string_view args);

// The file's text. Refuses a title, executable path or arguments that would end the start line
// or add a command to the batch file; a "%" is written as "%%" (a literal percent sign).
Result<std::string> run_cmd_text(std::string_view title, std::string_view priority, std::string_view exe_path,
                                 std::string_view arguments, const std::vector<std::uint32_t>& affinity);

// Composes and writes the file; with database access the stored affinity and priority of the
// tracking id are used, without it "/normal" and no affinity.
Status write_run_cmd(const std::string& install_path, const std::string& title,
                     const std::string& tracking_id, DbConn* db);
// Uses only the record's install path, name and tracking id.
Status rebuild_profile_run_cmd(const Profile& profile, DbConn* db);
Status rebuild_run_cmd_with_fallback_id(const std::string& install_path, const std::string& title);
Status rebuild_run_cmd_for_install_path(const std::string& install_path, DbConn& db);
Status rebuild_run_cmd_for_uuid(const std::string& uuid, DbConn& db);

}  // namespace vam::commands
