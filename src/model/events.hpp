#pragma once
// Payloads of pushed events that are no other record of the model. The first ones are written with
// their keys in field order, absent optionals as null; those from "Generic objects" on are the
// objects that services and commands build where they emit, written with the keys of every object in
// ascending byte order (their fields are declared in that order too, so that reading one shows the
// wire).
#include <cstdint>
#include <optional>
#include <string>

#include "model/backup_files.hpp"
#include "model/json.hpp"
#include "model/record.hpp"

namespace vam {

// A progress figure of the install and verification events: an integer, a float, or null for a
// computed figure that is not finite.
struct ProgressValue {
    Json value;
    bool operator==(const ProgressValue&) const = default;
};

template <>
struct JsonCodec<ProgressValue> {
    static Json write(const ProgressValue& p) { return p.value; }
    static Result<ProgressValue> read(const Json& v) {
        if (!v.is_number() && !v.is_null()) return json_invalid_type(v, "a number");
        return ProgressValue{v};
    }
};

// Payload of "steamcmd_status_changed".
struct SteamCmdInstallStatus {
    bool is_installed = false;
    bool is_installing = false;
    bool operator==(const SteamCmdInstallStatus&) const = default;
};

// Payload of "wipe_progress".
struct WipeProgressEvent {
    std::string profile_uuid;
    std::uint32_t progress_percentage = 0;
    std::string current_message;
    std::string current_stage;
    bool operator==(const WipeProgressEvent&) const = default;
};

// Payload of "player-data-updated".
struct PlayerDataEvent {
    std::string profile_uuid;
    std::string tracking_id;
    std::uint32_t current_players = 0;
    std::uint32_t max_players = 0;
    std::uint64_t timestamp = 0;
    bool success = false;
    std::optional<std::string> error_message;
    bool operator==(const PlayerDataEvent&) const = default;
};

// Payload of "rcon-status-updated".
struct RconStatusEvent {
    std::string profile_uuid;
    std::string tracking_id;
    bool is_connected = false;
    std::uint64_t timestamp = 0;
    std::optional<std::string> error_message;
    bool operator==(const RconStatusEvent&) const = default;
};

// Payload of "rcon-game-log": one game log line of a server, as stored.
struct RconGameLogEvent {
    std::string profile_uuid;
    std::string profile_name;
    std::string log_content;
    std::string log_type;
    std::int64_t timestamp = 0;
    bool operator==(const RconGameLogEvent&) const = default;
};

// Payload of "server-version-updated"; `version` is none when the server went offline.
struct ServerVersionEvent {
    std::string tracking_id;
    std::string profile_name;
    std::optional<std::string> version;
    bool operator==(const ServerVersionEvent&) const = default;
};

// ---- Generic objects

// Payload of "auto_update_completed".
struct AutoUpdateCompletedEvent {
    std::optional<std::string> error;
    std::string profile_uuid;
    bool success = false;
    bool operator==(const AutoUpdateCompletedEvent&) const = default;
};

// Payload of the services' "..._error" events.
struct ServiceErrorEvent {
    std::string error;
    bool operator==(const ServiceErrorEvent&) const = default;
};

// Payload of "automated_backup_started".
struct AutomatedBackupStartedEvent {
    std::string profile_name;
    std::string profile_uuid;
    bool operator==(const AutomatedBackupStartedEvent&) const = default;
};

// Payload of "automated_backup_completed".
struct AutomatedBackupCompletedEvent {
    BackupInfo backup_info;
    std::string profile_name;
    std::string profile_uuid;
    bool operator==(const AutomatedBackupCompletedEvent&) const = default;
};

// Payload of "automated_backup_failed": the last attempt's error.
struct AutomatedBackupFailedEvent {
    std::string error;
    std::string profile_name;
    std::string profile_uuid;
    std::uint8_t retry_count = 0;
    bool operator==(const AutomatedBackupFailedEvent&) const = default;
};

// Payload of "automated_backup_service_started"; times in Unix seconds.
struct AutomatedBackupServiceStartedEvent {
    std::uint64_t interval_minutes = 0;
    std::uint64_t next_backup_timestamp = 0;
    std::string schedule_type;
    bool operator==(const AutomatedBackupServiceStartedEvent&) const = default;
};

// Payload of "automated_backup_timing_heartbeat".
struct AutomatedBackupTimingHeartbeatEvent {
    std::uint64_t current_timestamp = 0;
    std::uint64_t next_backup_timestamp = 0;
    std::uint64_t seconds_until_next = 0;
    bool operator==(const AutomatedBackupTimingHeartbeatEvent&) const = default;
};

// Payload of "automated_backup_timing_update".
struct AutomatedBackupTimingUpdateEvent {
    std::uint64_t next_backup_timestamp = 0;
    std::string schedule_type;
    bool operator==(const AutomatedBackupTimingUpdateEvent&) const = default;
};

// Payload of "backup_cleanup_completed".
struct BackupCleanupCompletedEvent {
    std::uint32_t cleaned_count = 0;
    std::uint64_t cleaned_size_bytes = 0;
    std::uint32_t retention_days = 0;
    bool operator==(const BackupCleanupCompletedEvent&) const = default;
};

// Payload of "ban_command_executed"; `success` is always true, failures are not pushed.
struct BanCommandExecutedEvent {
    std::string command;
    std::string eosid;
    std::string server_uuid;
    bool success = true;
    bool operator==(const BanCommandExecutedEvent&) const = default;
};

// Payload of "banned_player_kicked".
struct BannedPlayerKickedEvent {
    std::optional<std::string> ban_reason;
    std::string eosid;
    std::string player_name;
    std::string server_uuid;
    bool operator==(const BannedPlayerKickedEvent&) const = default;
};

// Payload of "bulk_shutdown_started".
struct BulkShutdownStartedEvent {
    std::string mode;
    bool restart_after_shutdown = false;
    std::uint64_t total = 0;
    bool operator==(const BulkShutdownStartedEvent&) const = default;
};

// Payload of "bulk_start_started".
struct BulkStartStartedEvent {
    std::uint64_t total = 0;
    bool operator==(const BulkStartStartedEvent&) const = default;
};

// Payload of "expired_bans_cleaned".
struct ExpiredBansCleanedEvent {
    std::int32_t count = 0;
    bool operator==(const ExpiredBansCleanedEvent&) const = default;
};

// Payload of "installation_progress"; `install_path` is the folder being installed.
struct InstallationProgressEvent {
    std::string install_path;
    std::string message;
    ProgressValue progress;
    std::string step;
    bool operator==(const InstallationProgressEvent&) const = default;
};

// Payload of "log_cleanup_completed".
struct LogCleanupCompletedEvent {
    std::int32_t cleaned_count = 0;
    std::uint32_t retention_days = 0;
    bool operator==(const LogCleanupCompletedEvent&) const = default;
};

// Payload of "player-backup-created".
struct PlayerBackupCreatedEvent {
    std::string backup_type;
    std::string player_name;
    std::string profile_uuid;
    bool operator==(const PlayerBackupCreatedEvent&) const = default;
};

// Payload of "player-backup-error".
struct PlayerBackupErrorEvent {
    std::string backup_type;
    std::string error;
    std::string player_name;
    bool operator==(const PlayerBackupErrorEvent&) const = default;
};

// Payload of "server_installation_complete".
struct ServerInstallationCompleteEvent {
    std::string install_path;
    bool operator==(const ServerInstallationCompleteEvent&) const = default;
};

// Payload of "steamcmd_log_line"; `source` is "stdout" or "stderr".
struct SteamCmdLogLineEvent {
    std::string install_path;
    std::string line;
    std::string source;
    bool operator==(const SteamCmdLogLineEvent&) const = default;
};

// Payload of "verification_progress".
struct VerificationProgressEvent {
    std::string message;
    std::string profile_uuid;
    ProgressValue progress;
    std::string step;
    bool operator==(const VerificationProgressEvent&) const = default;
};

// Payload of "window-resized": the window's label.
struct WindowResizedEvent {
    std::string label;
    bool operator==(const WindowResizedEvent&) const = default;
};

}  // namespace vam

VAM_RECORD(vam::SteamCmdInstallStatus, "SteamCmdInstallStatus", VAM_FIELD(is_installed),
           VAM_FIELD(is_installing));
VAM_RECORD(vam::WipeProgressEvent, "WipeProgressEvent", VAM_FIELD(profile_uuid),
           VAM_FIELD(progress_percentage), VAM_FIELD(current_message), VAM_FIELD(current_stage));
VAM_RECORD(vam::PlayerDataEvent, "PlayerDataEvent", VAM_FIELD(profile_uuid), VAM_FIELD(tracking_id),
           VAM_FIELD(current_players), VAM_FIELD(max_players), VAM_FIELD(timestamp), VAM_FIELD(success),
           VAM_FIELD(error_message));
VAM_RECORD(vam::RconStatusEvent, "RconStatusEvent", VAM_FIELD(profile_uuid), VAM_FIELD(tracking_id),
           VAM_FIELD(is_connected), VAM_FIELD(timestamp), VAM_FIELD(error_message));
VAM_RECORD(vam::RconGameLogEvent, "RconGameLogEvent", VAM_FIELD(profile_uuid), VAM_FIELD(profile_name),
           VAM_FIELD(log_content), VAM_FIELD(log_type), VAM_FIELD(timestamp));
VAM_RECORD(vam::ServerVersionEvent, "ServerVersionEvent", VAM_FIELD(tracking_id), VAM_FIELD(profile_name),
           VAM_FIELD(version));

VAM_RECORD(vam::AutoUpdateCompletedEvent, "AutoUpdateCompletedEvent", VAM_FIELD(error),
           VAM_FIELD(profile_uuid), VAM_FIELD(success));
VAM_RECORD(vam::ServiceErrorEvent, "ServiceErrorEvent", VAM_FIELD(error));
VAM_RECORD(vam::AutomatedBackupStartedEvent, "AutomatedBackupStartedEvent", VAM_FIELD(profile_name),
           VAM_FIELD(profile_uuid));
VAM_RECORD(vam::AutomatedBackupCompletedEvent, "AutomatedBackupCompletedEvent", VAM_FIELD(backup_info),
           VAM_FIELD(profile_name), VAM_FIELD(profile_uuid));
VAM_RECORD(vam::AutomatedBackupFailedEvent, "AutomatedBackupFailedEvent", VAM_FIELD(error),
           VAM_FIELD(profile_name), VAM_FIELD(profile_uuid), VAM_FIELD(retry_count));
VAM_RECORD(vam::AutomatedBackupServiceStartedEvent, "AutomatedBackupServiceStartedEvent",
           VAM_FIELD(interval_minutes), VAM_FIELD(next_backup_timestamp), VAM_FIELD(schedule_type));
VAM_RECORD(vam::AutomatedBackupTimingHeartbeatEvent, "AutomatedBackupTimingHeartbeatEvent",
           VAM_FIELD(current_timestamp), VAM_FIELD(next_backup_timestamp), VAM_FIELD(seconds_until_next));
VAM_RECORD(vam::AutomatedBackupTimingUpdateEvent, "AutomatedBackupTimingUpdateEvent",
           VAM_FIELD(next_backup_timestamp), VAM_FIELD(schedule_type));
VAM_RECORD(vam::BackupCleanupCompletedEvent, "BackupCleanupCompletedEvent", VAM_FIELD(cleaned_count),
           VAM_FIELD(cleaned_size_bytes), VAM_FIELD(retention_days));
VAM_RECORD(vam::BanCommandExecutedEvent, "BanCommandExecutedEvent", VAM_FIELD(command), VAM_FIELD(eosid),
           VAM_FIELD(server_uuid), VAM_FIELD(success));
VAM_RECORD(vam::BannedPlayerKickedEvent, "BannedPlayerKickedEvent", VAM_FIELD(ban_reason), VAM_FIELD(eosid),
           VAM_FIELD(player_name), VAM_FIELD(server_uuid));
VAM_RECORD(vam::BulkShutdownStartedEvent, "BulkShutdownStartedEvent", VAM_FIELD(mode),
           vam::field("restartAfterShutdown", &vam::BulkShutdownStartedEvent::restart_after_shutdown),
           VAM_FIELD(total));
VAM_RECORD(vam::BulkStartStartedEvent, "BulkStartStartedEvent", VAM_FIELD(total));
VAM_RECORD(vam::ExpiredBansCleanedEvent, "ExpiredBansCleanedEvent", VAM_FIELD(count));
VAM_RECORD(vam::InstallationProgressEvent, "InstallationProgressEvent",
           vam::field("installPath", &vam::InstallationProgressEvent::install_path), VAM_FIELD(message),
           VAM_FIELD(progress), VAM_FIELD(step));
VAM_RECORD(vam::LogCleanupCompletedEvent, "LogCleanupCompletedEvent", VAM_FIELD(cleaned_count),
           VAM_FIELD(retention_days));
VAM_RECORD(vam::PlayerBackupCreatedEvent, "PlayerBackupCreatedEvent", VAM_FIELD(backup_type),
           VAM_FIELD(player_name), VAM_FIELD(profile_uuid));
VAM_RECORD(vam::PlayerBackupErrorEvent, "PlayerBackupErrorEvent", VAM_FIELD(backup_type), VAM_FIELD(error),
           VAM_FIELD(player_name));
VAM_RECORD(vam::ServerInstallationCompleteEvent, "ServerInstallationCompleteEvent",
           vam::field("installPath", &vam::ServerInstallationCompleteEvent::install_path));
VAM_RECORD(vam::SteamCmdLogLineEvent, "SteamCmdLogLineEvent",
           vam::field("installPath", &vam::SteamCmdLogLineEvent::install_path), VAM_FIELD(line),
           VAM_FIELD(source));
VAM_RECORD(vam::VerificationProgressEvent, "VerificationProgressEvent", VAM_FIELD(message),
           vam::field("profileUuid", &vam::VerificationProgressEvent::profile_uuid), VAM_FIELD(progress),
           VAM_FIELD(step));
VAM_RECORD(vam::WindowResizedEvent, "WindowResizedEvent", VAM_FIELD(label));

// The records of this file; their codecs are compiled once, in events.cpp.
// clang-format off
#define VAM_EVENT_RECORDS(X) \
    X(vam::SteamCmdInstallStatus) \
    X(vam::WipeProgressEvent) \
    X(vam::PlayerDataEvent) \
    X(vam::RconStatusEvent) \
    X(vam::RconGameLogEvent) \
    X(vam::ServerVersionEvent) \
    X(vam::AutoUpdateCompletedEvent) \
    X(vam::ServiceErrorEvent) \
    X(vam::AutomatedBackupStartedEvent) \
    X(vam::AutomatedBackupCompletedEvent) \
    X(vam::AutomatedBackupFailedEvent) \
    X(vam::AutomatedBackupServiceStartedEvent) \
    X(vam::AutomatedBackupTimingHeartbeatEvent) \
    X(vam::AutomatedBackupTimingUpdateEvent) \
    X(vam::BackupCleanupCompletedEvent) \
    X(vam::BanCommandExecutedEvent) \
    X(vam::BannedPlayerKickedEvent) \
    X(vam::BulkShutdownStartedEvent) \
    X(vam::BulkStartStartedEvent) \
    X(vam::ExpiredBansCleanedEvent) \
    X(vam::InstallationProgressEvent) \
    X(vam::LogCleanupCompletedEvent) \
    X(vam::PlayerBackupCreatedEvent) \
    X(vam::PlayerBackupErrorEvent) \
    X(vam::ServerInstallationCompleteEvent) \
    X(vam::SteamCmdLogLineEvent) \
    X(vam::VerificationProgressEvent) \
    X(vam::WindowResizedEvent)
// clang-format on
VAM_EVENT_RECORDS(VAM_RECORD_EXTERN)
