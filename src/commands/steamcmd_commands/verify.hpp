#pragma once
// Verifying and repairing a profile's server files with SteamCMD, with one automatic recovery when
// SteamCMD finds the installation's state corrupted.
#include <memory>
#include <string>

#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "runtime/result.hpp"
#include "services/server_control.hpp"
#include "services/server_status_service.hpp"

namespace vam::commands::steamcmd_commands {

// One verification attempt.
[[nodiscard]] awaitable<Status> run_server_verification(ipc::AppHandle app, std::string profile_uuid,
                                                        std::shared_ptr<DbConn> db,
                                                        std::shared_ptr<ServerStatusService> status);

// A verification with its recovery; refused while the server runs or the profile is being verified
// or updated.
[[nodiscard]] awaitable<Status> verify_server_files_impl(ipc::AppHandle app, std::string profile_uuid,
                                                         std::shared_ptr<DbConn> db,
                                                         std::shared_ptr<ServerStatusService> status);

// The verification for the services, on the registered objects (registered as their
// ServerFileVerifier).
class FileVerification : public ServerFileVerifier {
  public:
    explicit FileVerification(ipc::AppHandle app) : app_(std::move(app)) {}
    [[nodiscard]] awaitable<Status> verify_server_files(std::string profile_uuid) override;

  private:
    ipc::AppHandle app_;
};

inline constexpr const char* kServerRunningText = "Cannot verify server files while the server is running";
inline constexpr const char* kVerificationBusyText = "Verification already in progress for this profile";

}  // namespace vam::commands::steamcmd_commands
