#include "services/player_profile_backup_service.hpp"

#include "database/backup_settings.hpp"
#include "model/error_text.hpp"
#include "utils/install_paths.hpp"

namespace vam {

PlayerProfileBackupService::PlayerProfileBackupService(std::shared_ptr<DbConn> db, ipc::AppHandle app,
                                                       std::shared_ptr<LaunchOptionsFile> launch_options,
                                                       std::shared_ptr<OnlinePlayers> online_players)
    : db_(std::move(db)),
      app_(std::move(app)),
      launch_options_(std::move(launch_options)),
      online_players_(std::move(online_players)) {}

Result<PlayerBackupJob> PlayerProfileBackupService::prepare_job(
    const std::string& profile_uuid, const std::string& player_name, const std::string& backup_type,
    const std::optional<std::string>& player_eosid) {
    PlayerBackupJob job;
    job.caller = PlayerBackupCaller::Service;
    job.profile_uuid = profile_uuid;
    job.player_name = player_name;
    job.backup_type = backup_type;
    std::string install_path;
    {
        VAM_TRY(auto guard, db_->lock_db());
        VAM_TRY(auto profile, database::get_backup_profile(*guard, profile_uuid));
        install_path = std::move(profile.install_path);
    }
    std::optional<std::string> eosid = player_eosid ? normalize_eosid(*player_eosid) : std::nullopt;
    if (!eosid) {
        VAM_TRY(auto guard, db_->lock_db());
        VAM_TRY(auto stored, database::find_stored_player_eosid(*guard, player_name, profile_uuid));
        eosid = normalize_eosid(stored);
        if (!eosid) return invalid_eosid_error(stored, player_name);
    }
    job.player_eosid = std::move(*eosid);
    {
        VAM_TRY(auto guard, db_->lock_db());
        auto dir = database::read_backups_directory(*guard);
        if (!dir.ok()) return prefixed("Failed to get backups directory: ", dir.error());
        job.backups_directory = std::move(*dir);
    }
    if (launch_options_) {
        if (auto map = launch_options_->map_name(install_path); map.ok()) job.map_name = std::move(*map);
    }
    job.saved_arks = utils::saved_arks_dir(install_path);
    return job;
}

awaitable<Status> PlayerProfileBackupService::create_player_backup(std::string profile_uuid,
                                                                   std::string player_name,
                                                                   std::string backup_type,
                                                                   std::optional<std::string> player_eosid) {
    auto self = shared_from_this();
    co_return co_await blocking([self, profile_uuid, player_name, backup_type, player_eosid]() -> Status {
        VAM_TRY(auto job, self->prepare_job(profile_uuid, player_name, backup_type, player_eosid));
        VAM_TRY(auto archive, write_player_backup_archive(job));
        VAM_TRY_VOID(save_player_backup_record(*self->db_, job, archive));
        return {};
    });
}

void build_player_profile_backup_service(SetupContext& ctx) {
    auto db =
        ctx.open_background_connection("Failed to initialize player profile backup database connection");
    ctx.manage(std::make_shared<PlayerProfileBackupService>(
        std::move(db), ctx.app, ctx.get<LaunchOptionsFile>(), ctx.get<OnlinePlayers>()));
}

[[nodiscard]] awaitable<void> start_player_profile_backups_at_launch(SetupContext ctx) {
    ctx.get<PlayerProfileBackupService>()->start();
    co_return;
}

}  // namespace vam
