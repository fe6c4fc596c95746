#pragma once
// The destructive part of a wipe: the folders the options select are copied into the wipe's
// backup folder (when the schedule keeps backups) and emptied, the MySQL databases of the options
// dumped and wiped, the progress stored in the session row and pushed as "wipe_progress", and one
// wipe log written to the application log. Runs from start to end on the caller's thread.
//
// A database entry that fails never stops the run: the run goes on, its summary reads "Completed
// with errors", and the failures ("{label}: {error}", joined with "; ") are kept as the session's
// `error_message` and returned, so the caller still restarts the server and completes the session.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "database/sqlite.hpp"
#include "ipc/command.hpp"
#include "model/profile.hpp"
#include "model/server_wipe.hpp"
#include "runtime/result.hpp"
#include "services/long_work.hpp"
#include "services/server_wipe_scheduler_service.hpp"

namespace vam::wipe_operations {

inline constexpr const char* kLogModule = "services::server_wipe_scheduler_service";

struct WipeRun {
    const ServerWipeSchedulerService& service;  // its markers (database locks) and clock
    ipc::AppHandle app;                         // where "wipe_progress" goes
    const Profile& profile;
    const ServerWipeSchedule& schedule;
    database::Connection& conn;  // the wipe scheduler's own connection
    std::string wipe_id;
    std::int64_t session_id = 0;
    // The wipe's piece of long work, when it has one: a cut stops the wipe before its next step, and
    // its backup folder takes its own name only while the end has not cut it.
    const LongWorkRegistry::Guard* work = nullptr;
};

struct WipeOutcome {
    // The failed database entries, "{label}: {error}" joined with "; "; none when all went well.
    std::optional<std::string> database_errors;
};

// The backup folder of the wipe is written as "<wipe id>.incomplete" and takes its own name only
// once every copy is whole and every dump written; a run that fails or is killed leaves it
// marked. The backup folder and every folder and file in it are for the owner only.
Result<WipeOutcome> execute_wipe_operations(const WipeRun& run);
// "<folder>.incomplete": the name of a wipe's backup folder until it is complete.
std::filesystem::path incomplete_backup_folder(const std::filesystem::path& backup_folder);

// The folder that the ClusterDirOverride launch argument names in the installation's
// CommandLineArgs.json (current or older layout); none when it names none.
std::optional<std::string> find_cluster_dir_override(const std::string& install_path);

// Whether a cluster folder may be emptied: an absolute path that is no root and holds neither the
// installation nor the backup folder.
bool usable_cluster_folder(const std::filesystem::path& cluster, const std::filesystem::path& install_path,
                           const std::optional<std::filesystem::path>& backup_folder);

}  // namespace vam::wipe_operations
