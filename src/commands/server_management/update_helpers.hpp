#pragma once
// The update check that follows a shutdown asked for with its check-for-updates option: the
// automatic update service updates game and mods while the server is down, before any restart.
#include <string>

#include "ipc/command.hpp"
#include "runtime/result.hpp"
#include "runtime/runtime.hpp"

namespace vam::commands::server_management {

// What the check needs of the automatic update service; that service registers itself under this
// type. Without it the check logs that it is not available and does nothing.
class ShutdownUpdateService {
  public:
    virtual ~ShutdownUpdateService() = default;
    // The profile is in an automatic update cycle now.
    virtual bool has_active_session(const std::string& profile_uuid) = 0;
    // true when a game or mod update was applied.
    virtual awaitable<Result<bool>> run_pre_start_update(std::string profile_uuid,
                                                         std::string trigger_source) = 0;
    // The profile's files are being replaced now (a start must wait).
    virtual bool files_being_updated(const std::string& profile_uuid) = 0;
    // The latest pre-start copy failed after replacing files: the installation holds two builds.
    virtual bool installation_left_mixed(const std::string& profile_uuid) = 0;
    // An update was interrupted while it copied files into the installation: its files are to be
    // verified before the next start.
    virtual bool needs_verification(const std::string& profile_uuid) = 0;
    // A verification of the profile's files succeeded.
    virtual void files_verified(const std::string& profile_uuid) = 0;
};

// Never fails: every outcome is a log line (none at all when not asked).
awaitable<void> run_shutdown_update_check(std::string profile_uuid, ipc::AppHandle app,
                                          bool check_for_updates, bool restart_on_complete);
// The same as a detached task, asked with check_for_updates true.
void run_shutdown_update_check_task(ipc::AppHandle app, std::string profile_uuid, bool restart_on_complete);

}  // namespace vam::commands::server_management
