// Writing one player profile backup archive and its row.
#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "logging/log.hpp"
#include "model/error_text.hpp"
#include "platform/local_time.hpp"
#include "platform/os_error.hpp"
#include "platform/utf8.hpp"
#include "services/player_profile_backup_service.hpp"
#include "utils/time.hpp"
#include "utils/zip_writer.hpp"

namespace vam {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPlayerProfileBackupServiceArchiveLog = kPlayerBackupCommandTarget;
constexpr int kMaxNameSuffix = 1000;

std::string metadata_text(const PlayerBackupJob& job, const std::string& entry_name,
                          std::chrono::system_clock::time_point now) {
    // nlohmann::json keeps its members sorted byte-wise, which is the document's key order.
    nlohmann::json doc;
    doc["arkprofile_filename"] = entry_name;
    doc["backup_type"] = job.backup_type;
    doc["backup_version"] = "1.0";
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    doc["created_at"] = format_rfc3339(now, platform::utc_offset_minutes(secs));
    doc["map_name"] = job.map_name ? nlohmann::json(*job.map_name) : nlohmann::json(nullptr);
    doc["player_eosid"] = job.player_eosid;
    doc["player_name"] = job.player_name;
    doc["profile_uuid"] = job.profile_uuid;
    return doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Claims a new file for the archive: "<type>_<stamp>.zip", or with "_2", "_3", ... when taken.
Result<fs::path> claim_archive_path(const PlayerBackupJob& job, const fs::path& folder,
                                    const std::string& stamp) {
    const bool logs = job.caller == PlayerBackupCaller::Command;
    const std::string base = job.backup_type + "_" + stamp;
    for (int n = 1;; ++n) {
        const fs::path path = folder / (n == 1 ? base + ".zip" : base + "_" + std::to_string(n) + ".zip");
        if (std::FILE* f = std::fopen(path.c_str(), "wbx")) {
            std::fclose(f);
            if (logs)
                VAM_LOG_INFO(kPlayerProfileBackupServiceArchiveLog,
                             "[PLAYER_BACKUP] {} Creating backup archive: {}", job.label, path.string());
            return path;
        }
        const int e = errno;
        if (e == EEXIST && n < kMaxNameSuffix) continue;
        const std::string text = platform::os_error_text(e);
        if (logs)
            VAM_LOG_ERROR(kPlayerProfileBackupServiceArchiveLog,
                          "[PLAYER_BACKUP] {} Failed to create backup file at {}: {}", job.label,
                          path.string(), text);
        return err("Failed to create backup file: " + text);
    }
}

// Writes the claimed archive; the caller removes it on failure.
Status fill_archive(const PlayerBackupJob& job, const fs::path& archive, const fs::path& profile,
                    const std::string& entry_name, std::chrono::system_clock::time_point now) {
    const bool logs = job.caller == PlayerBackupCaller::Command;
    auto created = utils::ZipWriter::create(archive, false);
    if (!created.ok()) {
        if (logs)
            VAM_LOG_ERROR(kPlayerProfileBackupServiceArchiveLog,
                          "[PLAYER_BACKUP] {} Failed to create backup file at {}: {}", job.label,
                          archive.string(), created.error());
        return err("Failed to create backup file: " + created.error());
    }
    utils::ZipWriter zip = std::move(*created);

    VAM_TRY(auto opened, open_player_profile_file(profile, job.caller));
    std::shared_ptr<platform::SharedReadFile> file = std::move(opened);
    const char* read_prefix = logs ? "Failed to read profile file: " : "Failed to read profile: ";
    auto size = file->size();
    if (!size.ok()) return err(read_prefix + size.error());
    auto added = zip.add_entry(entry_name, *size, [file, read_prefix]() -> Result<utils::ZipEntryReader> {
        return utils::ZipEntryReader([file, read_prefix](char* buf, std::size_t n) -> Result<std::size_t> {
            auto got = file->read(buf, n);
            if (!got.ok()) return err(read_prefix + got.error());
            return *got;
        });
    });
    if (!added.ok()) {
        if (logs) return player_backup_zip_entry_error(job.label, added.error());
        return prefixed(kFailedToStartZipEntry, added.error());
    }
    if (auto meta = zip.add_bytes("backup_metadata.json", metadata_text(job, entry_name, now)); !meta.ok())
        return prefixed(kFailedToAddMetadata, meta.error());
    if (auto failed = zip.finish()) {
        if (failed->from_source) return err(failed->text);
        return prefixed(kFailedToFinalizeBackup, failed->text);
    }
    return {};
}

void remove_archive(const fs::path& archive, PlayerBackupCaller caller) {
    std::error_code ec;
    fs::remove(archive, ec);
    if (ec && caller == PlayerBackupCaller::Command)
        VAM_LOG_ERROR(kPlayerProfileBackupServiceArchiveLog,
                      "[PLAYER_BACKUP] Failed to clean up partial backup file {}: {}", archive.string(),
                      platform::os_error_text(ec));
}

}  // namespace

Result<PlayerBackupArchive> write_player_backup_archive(const PlayerBackupJob& job) {
    const bool logs = job.caller == PlayerBackupCaller::Command;
    VAM_TRY(auto profile, find_player_profile_file(job.saved_arks, job.map_name, job.player_eosid,
                                                   job.player_name, job.caller, job.reread_map));
    const std::string entry_name = platform::decode_utf8_lossy(profile.filename().string());
    if (logs)
        VAM_LOG_INFO(kPlayerProfileBackupServiceArchiveLog,
                     "[PLAYER_BACKUP] {} Found player profile file: {}", job.label, entry_name);

    if (logs && job.backups_directory.empty()) {
        VAM_LOG_ERROR(kPlayerProfileBackupServiceArchiveLog,
                      "[PLAYER_BACKUP] Backups directory not configured");
        return err("Backups directory not configured. Please set a backups directory in settings.");
    }
    const fs::path folder =
        fs::path(job.backups_directory) / "player_profiles" / job.profile_uuid / job.player_eosid;
    std::error_code ec;
    if (!fs::exists(folder, ec)) {
        if (logs)
            VAM_LOG_DEBUG(kPlayerProfileBackupServiceArchiveLog,
                          "[PLAYER_BACKUP] Creating player backup directory: {}", folder.string());
        fs::create_directories(folder, ec);
        if (ec) {
            const std::string text = platform::os_error_text(ec);
            if (!logs) return err("Failed to create backup directory: " + text);
            VAM_LOG_ERROR(kPlayerProfileBackupServiceArchiveLog,
                          "[PLAYER_BACKUP] Failed to create player backup directory {}: {}", folder.string(),
                          text);
            return err("Failed to create player backup directory: " + text);
        }
    }

    const auto now = std::chrono::system_clock::now();
    const std::string stamp = platform::format_tm(platform::to_local_tm(now), "%Y-%m-%d_%H-%M-%S");
    VAM_TRY(auto archive, claim_archive_path(job, folder, stamp));
    if (auto filled = fill_archive(job, archive, profile, entry_name, now); !filled.ok()) {
        remove_archive(archive, job.caller);
        return err(filled.take_error());
    }
    const auto size = fs::file_size(archive, ec);
    if (ec) {
        remove_archive(archive, job.caller);
        const std::string text = platform::os_error_text(ec);
        return prefixed(logs ? kFailedToGetBackupFileSize : kFailedToGetFileSize, text);
    }
    return PlayerBackupArchive{archive, entry_name, static_cast<std::int64_t>(size)};
}

Result<database::PlayerProfileBackup> save_player_backup_record(DbConn& db, const PlayerBackupJob& job,
                                                                const PlayerBackupArchive& archive) {
    const database::NewPlayerProfileBackup row{job.profile_uuid, job.player_eosid,   job.player_name,
                                               job.backup_type,  archive.entry_name, archive.path.string(),
                                               job.map_name,     std::nullopt,       archive.size_bytes};
    auto saved = [&]() -> Result<std::int64_t> {
        VAM_TRY(auto guard, db.lock_db());
        return with_prefix(database::insert_player_profile_backup(*guard, row), kFailedToSaveBackupRecord);
    }();
    if (!saved.ok()) {
        remove_archive(archive.path, job.caller);
        return err(saved.take_error());
    }
    // The record as inserted, with its own reading of the clock right after the insert.
    return database::PlayerProfileBackup{
        *saved,          row.profile_uuid,        row.player_eosid, row.player_name,
        row.backup_type, row.arkprofile_filename, row.backup_path,  row.backup_size_bytes,
        row.map_name,    unix_seconds_now(),      std::nullopt,     std::nullopt};
}

}  // namespace vam
