#include "services/automated_backup_service.hpp"
#include "services/backup_archive.hpp"

namespace vam {

[[nodiscard]] awaitable<Result<BackupInfo>> write_automated_backup(
    AutomatedBackupJob job, std::shared_ptr<LaunchOptionsFile> launch_options) {
    CreateBackupRequest request{job.profile_uuid, job.profile_name, job.install_path, "Automated backup"};
    co_return co_await backups::create_backup(
        std::move(request), job.backups_directory, job.compression_enabled,
        {job.config_files, job.saved_arks, job.save_games}, std::move(launch_options), job.work);
}

}  // namespace vam
