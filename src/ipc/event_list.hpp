#pragma once
// The one list of the events the back end pushes. Each row gives the event's code name, its name on
// the wire, its payload and the pages' type of that payload; from it come a typed emitter per
// event, `ipc::emit::<code name>(app, payload)`, the name as a constant, `ipc::event::<code name>`,
// for back-end listeners, and (written by the build's command generator) the pages' event map
// ui/src/shell/event-map.ts that types `listen`. An event is added here or nowhere.
//
// Payloads: a record of the model (keys in field order, absent optionals as null), `Text` (one JSON
// string), `Object` (an object built at the emit site, written with its keys in ascending byte
// order), `Raw` (JSON text the caller wrote, keys in ascending order like `Object`) or `Null`. The pages'
// type of a record payload is the record's own (the build's contract program writes it): its column
// is "-". For the other kinds the column is TypeScript; `R.` names come from ui/src/shell/records.ts.
#include <cstddef>
#include <string_view>
#include <utility>

#include "ipc/events.hpp"
#include "model/auto_update.hpp"
#include "model/bulk_operations.hpp"
#include "model/config_scheduler.hpp"
#include "model/event_scheduler.hpp"
#include "model/events.hpp"
#include "model/monitoring.hpp"
#include "model/server_status.hpp"
#include "model/server_wipe.hpp"
#include "model/shutdown_sessions.hpp"
#include "model/web_services.hpp"

namespace vam::ipc::event_payload {

struct Text {};
struct Object {};
struct Null {};
struct Raw {};

template <class Record>
struct Kind {
    using Arg = const Record&;
    static Status emit(const AppHandle& app, std::string_view name, const Record& r) {
        return emit_record_event(app, name, r);
    }
};
template <>
struct Kind<Text> {
    using Arg = std::string_view;
    static Status emit(const AppHandle& app, std::string_view name, std::string_view text) {
        return emit_text_event(app, name, text);
    }
};
template <>
struct Kind<Object> {
    using Arg = Json;
    static Status emit(const AppHandle& app, std::string_view name, Json object) {
        return emit_json_event(app, name, std::move(object));
    }
};
template <>
struct Kind<Null> {
    using Arg = std::nullptr_t;
    static Status emit(const AppHandle& app, std::string_view name, std::nullptr_t) {
        return emit_payload_text(app, name, "null");
    }
};

// JSON text written by the caller, for payloads made per line of a copy's output.
template <>
struct Kind<Raw> {
    using Arg = std::string;
    static Status emit(const AppHandle& app, std::string_view name, std::string text) {
        return emit_payload_text(app, name, std::move(text));
    }
};

}  // namespace vam::ipc::event_payload

// One row per event, in name order: X(code name, "wire name", payload, "pages' type" or "-").
// clang-format off
#define VAM_EVENTS(X) \
    X(app_close_requested, "app-close-requested", Null, "null") \
    X(auto_update_check_progress, "auto_update_check_progress", UpdateCheckProgress, "-") \
    X(auto_update_completed, "auto_update_completed", Object, "{ profile_uuid: string; success: boolean; error?: string | null }") \
    X(auto_update_progress, "auto_update_progress", AutoUpdateProgress, "-") \
    X(automated_backup_completed, "automated_backup_completed", Object, "Record<string, unknown>") \
    X(automated_backup_error, "automated_backup_error", Object, "{ error: string }") \
    X(automated_backup_failed, "automated_backup_failed", Object, "Record<string, unknown>") \
    X(automated_backup_service_started, "automated_backup_service_started", Object, "Record<string, unknown>") \
    X(automated_backup_service_stopped, "automated_backup_service_stopped", Object, "Record<string, never>") \
    X(automated_backup_started, "automated_backup_started", Object, "{ profile_name: string; profile_uuid: string }") \
    X(automated_backup_timing_heartbeat, "automated_backup_timing_heartbeat", Object, "{ current_timestamp: number; next_backup_timestamp: number; seconds_until_next: number }") \
    X(automated_backup_timing_update, "automated_backup_timing_update", Object, "{ next_backup_timestamp: number; schedule_type: string }") \
    X(backup_cleanup_completed, "backup_cleanup_completed", Object, "Record<string, unknown>") \
    X(backup_cleanup_error, "backup_cleanup_error", Object, "{ error: string }") \
    X(backup_cleanup_service_started, "backup_cleanup_service_started", Object, "Record<string, never>") \
    X(backup_cleanup_service_stopped, "backup_cleanup_service_stopped", Object, "Record<string, never>") \
    X(ban_command_executed, "ban_command_executed", Object, "Record<string, unknown>") \
    X(ban_service_started, "ban_service_started", Object, "Record<string, never>") \
    X(banned_player_kicked, "banned_player_kicked", Object, "{ player_name?: string } | null") \
    X(bulk_shutdown_completed, "bulk_shutdown_completed", BulkShutdownResult, "-") \
    X(bulk_shutdown_progress, "bulk_shutdown_progress", BulkProgress, "-") \
    X(bulk_shutdown_started, "bulk_shutdown_started", Object, "{ total: number }") \
    X(bulk_start_completed, "bulk_start_completed", BulkStartResult, "-") \
    X(bulk_start_progress, "bulk_start_progress", BulkProgress, "-") \
    X(bulk_start_started, "bulk_start_started", Object, "{ total: number }") \
    X(config_change_event, "config_change_event", ConfigChangeEvent, "-") \
    X(event_scheduler_action, "event-scheduler-action", EventSchedulerActionPayload, "-") \
    X(expired_bans_cleaned, "expired_bans_cleaned", Object, "{ count?: number } | null") \
    X(installation_progress, "installation_progress", Raw, "R.InstallationProgressEvent") \
    X(log_cleanup_completed, "log_cleanup_completed", Object, "{ cleaned_count: number; retention_days: number }") \
    X(log_cleanup_error, "log_cleanup_error", Object, "{ error: string }") \
    X(log_cleanup_service_started, "log_cleanup_service_started", Object, "Record<string, never>") \
    X(log_cleanup_service_stopped, "log_cleanup_service_stopped", Object, "Record<string, never>") \
    X(player_backup_created, "player-backup-created", Object, "{ backup_type: string; player_name: string; profile_uuid: string }") \
    X(player_backup_error, "player-backup-error", Object, "{ backup_type: string; error: string; player_name: string }") \
    X(player_data_updated, "player-data-updated", PlayerDataEvent, "-") \
    X(player_management_service_started, "player_management_service_started", Object, "Record<string, never>") \
    X(rcon_connectivity_service_started, "rcon_connectivity_service_started", Object, "Record<string, never>") \
    X(rcon_game_log, "rcon-game-log", Raw, "R.GameLogEvent") \
    X(rcon_game_log_service_started, "rcon_game_log_service_started", Object, "Record<string, never>") \
    X(rcon_status_updated, "rcon-status-updated", RconStatusEvent, "-") \
    X(restart_failed, "restart_failed", Text, "string") \
    X(server_installation_complete, "server_installation_complete", Object, "{ installPath?: string }") \
    X(server_resource_usage, "server-resource-usage", ServerResourceUsage, "-") \
    X(server_status_changed, "server-status-changed", ServerStatusEvent, "-") \
    X(server_version_updated, "server-version-updated", ServerVersionEvent, "-") \
    X(shutdown_cancelled, "shutdown_cancelled", Text, "string") \
    X(shutdown_complete, "shutdown_complete", Text, "string") \
    X(shutdown_failed, "shutdown_failed", Text, "string") \
    X(shutdown_progress, "shutdown_progress", commands::server_management::ShutdownProgress, "-") \
    X(sponsor_partner_updated, "sponsor_partner_updated", SponsorPartnerData, "-") \
    X(steamcmd_log_line, "steamcmd_log_line", Raw, "R.SteamCmdLogLineEvent") \
    X(steamcmd_status_changed, "steamcmd_status_changed", SteamCmdInstallStatus, "-") \
    X(supporters_updated, "supporters_updated", SupportersData, "-") \
    X(system_stats, "system-stats", SystemStats, "-") \
    X(verification_progress, "verification_progress", Object, "R.VerificationProgress") \
    X(window_resized, "window-resized", Object, "{ label?: string }") \
    X(wipe_cancelled, "wipe_cancelled", Text, "string") \
    X(wipe_completed, "wipe_completed", ServerWipeSession, "-") \
    X(wipe_confirmed, "wipe_confirmed", Text, "string") \
    X(wipe_failed, "wipe_failed", Text, "string") \
    X(wipe_progress, "wipe_progress", WipeProgressEvent, "-") \
    X(wipe_started, "wipe_started", ServerWipeSession, "-")
// clang-format on

namespace vam::ipc {

namespace event {
#define VAM_EVENT_NAME(id, name, Payload, ts) inline constexpr std::string_view id = name;
VAM_EVENTS(VAM_EVENT_NAME)
#undef VAM_EVENT_NAME
}  // namespace event

namespace emit {
using event_payload::Kind;
using event_payload::Null;
using event_payload::Object;
using event_payload::Raw;
using event_payload::Text;
#define VAM_EVENT_EMITTER(id, name, Payload, ts)                                          \
    inline Status id(const AppHandle& app, Kind<Payload>::Arg payload) {                  \
        return Kind<Payload>::emit(app, name, std::forward<Kind<Payload>::Arg>(payload)); \
    }
VAM_EVENTS(VAM_EVENT_EMITTER)
#undef VAM_EVENT_EMITTER
}  // namespace emit

}  // namespace vam::ipc
