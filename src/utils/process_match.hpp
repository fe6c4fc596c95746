#pragma once
// How a managed server's process is recognised in the process table. Every server process carries
// "-as" followed by its profile's tracking id on its command line (run.cmd puts it there), so the
// servers of different profiles, which run the same executable, are told apart. Each rule below is
// one named predicate, judged on processes read in the same pass. A caller may remember which process
// it matched (the crash watcher keeps each server's process id and start time from its last pass),
// but reads that process again and judges it by these rules before it counts; no table is reused.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process_snapshot.hpp"
#include "runtime/result.hpp"

namespace vam::commands::server_management {

using platform::ProcessInfo;
using platform::ProcessSnapshot;

// The command line's words joined with single blanks.
std::string joined_command_line(const ProcessInfo& p);

// "arkascendedserver" or "asaapi" (the plugin framework's loader) in the name, in any letter case.
bool has_server_process_name(std::string_view name);
// "shooter" or "ark" in the name, in any letter case: the wider test of the listings.
bool has_game_process_name(std::string_view name);
// "arkascendedserver" or "shootergame" in the name: the game itself rather than a helper.
bool is_main_server_name(std::string_view name);
inline constexpr const char* kEmptyTrackingIdError = "Tracking ID must not be empty";
// Empty, or blanks only.
bool is_blank_tracking_id(std::string_view tracking_id);
// Every command that takes a tracking id refuses a blank one with kEmptyTrackingIdError before it
// looks at any process.
Status require_tracking_id(std::string_view tracking_id);
// "-as" directly followed by the tracking id as one word of the command line (it begins at the
// start, a blank or a quote and ends at the end, a blank or a quote); letter case counts. Never for
// a blank id.
bool carries_tracking_marker(const ProcessInfo& p, std::string_view tracking_id);
// "-as" anywhere on the command line.
bool carries_any_marker(const ProcessInfo& p);
// `path` is `folder` or lies below it, compared by whole components in any letter case, with "/"
// and "\" alike (so /srv/ark1 does not hold /srv/ark10/...). An empty folder holds nothing.
bool path_is_within(std::string_view path, std::string_view folder);

// The profile's server process: a server process name and the tracking marker.
bool is_server_process_of(const ProcessInfo& p, std::string_view tracking_id);
// A process that looks like a managed dedicated server (the running-server listing).
bool is_listed_server_process(const ProcessInfo& p);
// The process of one tracking id as the process-info query finds it.
bool is_process_info_match(const ProcessInfo& p, std::string_view tracking_id);
// A process of the profile as the after-start task sees it: a game name and either the marker or
// an executable inside the installation.
bool is_after_start_candidate(const ProcessInfo& p, std::string_view tracking_id,
                              std::string_view install_path);

// The first server process of the tracking id in the snapshot's order.
std::optional<std::uint32_t> find_server_pid(std::string_view tracking_id, const ProcessSnapshot& snapshot);
// A fresh snapshot of the processes whose names any rule above can accept; empty when the process
// table cannot be read.
ProcessSnapshot take_game_process_snapshot();
bool is_server_process_running(std::string_view tracking_id);

}  // namespace vam::commands::server_management
