#pragma once
// The one list of the events the back end pushes. Each row gives the event's code name, its name on
// the wire and its payload; from it come a typed emitter per event, `ipc::emit::<code name>(app,
// payload)`, the name as a constant, `ipc::event::<code name>`, for back-end listeners, and (written
// by the build's contract program) the pages' event map ui/src/shell/event-map.ts that types
// `listen`, every payload typed from its C++ type. An event is added here or nowhere.
//
// Payloads:
// - a record of the model: written with its keys in field order, absent optionals as null;
// - `Sorted<R>`: the record R written as the object an emit site builds, the keys of every object in
//   ascending byte order;
// - `SortedText<R>`: the same, as JSON text the caller wrote, for payloads made per line of a copy's
//   output (the tests hold each writer's text to R's);
// - `TypedOrSorted<R>`: the record R, in field order or (where the caller says so) sorted;
// - `Text` (one JSON string), `Empty` ("{}") or `Null`.
#include <cstddef>
#include <string>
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
struct Null {};
struct Empty {};
template <class R>
struct Sorted {};
template <class R>
struct SortedText {};
template <class R>
struct TypedOrSorted {};

enum class KeyOrder { Fields, Ascending };

// A record and the order its keys are written in; a record alone is written in field order.
template <class R>
struct Ordered {
    Ordered(const R& r, KeyOrder o = KeyOrder::Fields) : record(r), order(o) {}
    const R& record;
    KeyOrder order;
};

template <class Record>
struct Kind {
    using Arg = const Record&;
    static Status emit(const AppHandle& app, std::string_view name, const Record& r) {
        return emit_record_event(app, name, r);
    }
};
template <class R>
struct Kind<Sorted<R>> {
    using Arg = const R&;
    static Status emit(const AppHandle& app, std::string_view name, const R& r) {
        return emit_json_event(app, name, JsonCodec<R>::write(r));
    }
};
template <class R>
struct Kind<SortedText<R>> {
    using Arg = std::string;
    static Status emit(const AppHandle& app, std::string_view name, std::string text) {
        return emit_payload_text(app, name, std::move(text));
    }
};
template <class R>
struct Kind<TypedOrSorted<R>> {
    using Arg = Ordered<R>;
    static Status emit(const AppHandle& app, std::string_view name, Ordered<R> r) {
        if (r.order == KeyOrder::Ascending) return emit_json_event(app, name, JsonCodec<R>::write(r.record));
        return emit_record_event(app, name, r.record);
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
struct Kind<Empty> {
    using Arg = Empty;
    static Status emit(const AppHandle& app, std::string_view name, Empty) {
        return emit_payload_text(app, name, "{}");
    }
};
template <>
struct Kind<Null> {
    using Arg = std::nullptr_t;
    static Status emit(const AppHandle& app, std::string_view name, std::nullptr_t) {
        return emit_payload_text(app, name, "null");
    }
};

}  // namespace vam::ipc::event_payload

// One row per event, in name order: X(code name, "wire name", payload).
// clang-format off
#define VAM_EVENTS(X) \
    X(app_close_requested, "app-close-requested", Null) \
    X(auto_update_check_progress, "auto_update_check_progress", UpdateCheckProgress) \
    X(auto_update_completed, "auto_update_completed", Sorted<AutoUpdateCompletedEvent>) \
    X(auto_update_progress, "auto_update_progress", AutoUpdateProgress) \
    X(automated_backup_completed, "automated_backup_completed", Sorted<AutomatedBackupCompletedEvent>) \
    X(automated_backup_error, "automated_backup_error", Sorted<ServiceErrorEvent>) \
    X(automated_backup_failed, "automated_backup_failed", Sorted<AutomatedBackupFailedEvent>) \
    X(automated_backup_service_started, "automated_backup_service_started", Sorted<AutomatedBackupServiceStartedEvent>) \
    X(automated_backup_service_stopped, "automated_backup_service_stopped", Empty) \
    X(automated_backup_started, "automated_backup_started", Sorted<AutomatedBackupStartedEvent>) \
    X(automated_backup_timing_heartbeat, "automated_backup_timing_heartbeat", Sorted<AutomatedBackupTimingHeartbeatEvent>) \
    X(automated_backup_timing_update, "automated_backup_timing_update", Sorted<AutomatedBackupTimingUpdateEvent>) \
    X(backup_cleanup_completed, "backup_cleanup_completed", Sorted<BackupCleanupCompletedEvent>) \
    X(backup_cleanup_error, "backup_cleanup_error", Sorted<ServiceErrorEvent>) \
    X(backup_cleanup_service_started, "backup_cleanup_service_started", Empty) \
    X(backup_cleanup_service_stopped, "backup_cleanup_service_stopped", Empty) \
    X(ban_command_executed, "ban_command_executed", Sorted<BanCommandExecutedEvent>) \
    X(ban_service_started, "ban_service_started", Empty) \
    X(banned_player_kicked, "banned_player_kicked", Sorted<BannedPlayerKickedEvent>) \
    X(bulk_shutdown_completed, "bulk_shutdown_completed", BulkShutdownResult) \
    X(bulk_shutdown_progress, "bulk_shutdown_progress", BulkProgress) \
    X(bulk_shutdown_started, "bulk_shutdown_started", Sorted<BulkShutdownStartedEvent>) \
    X(bulk_start_completed, "bulk_start_completed", BulkStartResult) \
    X(bulk_start_progress, "bulk_start_progress", BulkProgress) \
    X(bulk_start_started, "bulk_start_started", Sorted<BulkStartStartedEvent>) \
    X(config_change_event, "config_change_event", ConfigChangeEvent) \
    X(event_scheduler_action, "event-scheduler-action", EventSchedulerActionPayload) \
    X(expired_bans_cleaned, "expired_bans_cleaned", Sorted<ExpiredBansCleanedEvent>) \
    X(installation_progress, "installation_progress", SortedText<InstallationProgressEvent>) \
    X(interrupted_work_changed, "interrupted_work_changed", Empty) \
    X(log_cleanup_completed, "log_cleanup_completed", Sorted<LogCleanupCompletedEvent>) \
    X(log_cleanup_error, "log_cleanup_error", Sorted<ServiceErrorEvent>) \
    X(log_cleanup_service_started, "log_cleanup_service_started", Empty) \
    X(log_cleanup_service_stopped, "log_cleanup_service_stopped", Empty) \
    X(player_backup_created, "player-backup-created", Sorted<PlayerBackupCreatedEvent>) \
    X(player_backup_error, "player-backup-error", Sorted<PlayerBackupErrorEvent>) \
    X(player_data_updated, "player-data-updated", PlayerDataEvent) \
    X(player_management_service_started, "player_management_service_started", Empty) \
    X(rcon_connectivity_service_started, "rcon_connectivity_service_started", Empty) \
    X(rcon_game_log, "rcon-game-log", TypedOrSorted<RconGameLogEvent>) \
    X(rcon_game_log_service_started, "rcon_game_log_service_started", Empty) \
    X(rcon_status_updated, "rcon-status-updated", RconStatusEvent) \
    X(restart_failed, "restart_failed", Text) \
    X(server_installation_complete, "server_installation_complete", Sorted<ServerInstallationCompleteEvent>) \
    X(server_resource_usage, "server-resource-usage", ServerResourceUsage) \
    X(server_status_changed, "server-status-changed", ServerStatusEvent) \
    X(server_version_updated, "server-version-updated", ServerVersionEvent) \
    X(shutdown_cancelled, "shutdown_cancelled", Text) \
    X(shutdown_complete, "shutdown_complete", Text) \
    X(shutdown_failed, "shutdown_failed", Text) \
    X(shutdown_progress, "shutdown_progress", commands::server_management::ShutdownProgress) \
    X(sponsor_partner_updated, "sponsor_partner_updated", SponsorPartnerData) \
    X(steamcmd_log_line, "steamcmd_log_line", SortedText<SteamCmdLogLineEvent>) \
    X(steamcmd_status_changed, "steamcmd_status_changed", SteamCmdInstallStatus) \
    X(supporters_updated, "supporters_updated", SupportersData) \
    X(system_stats, "system-stats", SystemStats) \
    X(verification_progress, "verification_progress", Sorted<VerificationProgressEvent>) \
    X(window_resized, "window-resized", Sorted<WindowResizedEvent>) \
    X(wipe_cancelled, "wipe_cancelled", Text) \
    X(wipe_completed, "wipe_completed", ServerWipeSession) \
    X(wipe_confirmed, "wipe_confirmed", Text) \
    X(wipe_failed, "wipe_failed", Text) \
    X(wipe_progress, "wipe_progress", WipeProgressEvent) \
    X(wipe_started, "wipe_started", ServerWipeSession)
// clang-format on

namespace vam::ipc {

namespace event {
#define VAM_EVENT_NAME(id, name, Payload) inline constexpr std::string_view id = name;
VAM_EVENTS(VAM_EVENT_NAME)
#undef VAM_EVENT_NAME
}  // namespace event

namespace emit {
using event_payload::Empty;
using event_payload::KeyOrder;
using event_payload::Kind;
using event_payload::Null;
using event_payload::Sorted;
using event_payload::SortedText;
using event_payload::Text;
using event_payload::TypedOrSorted;
#define VAM_EVENT_EMITTER(id, name, Payload)                                              \
    inline Status id(const AppHandle& app, Kind<Payload>::Arg payload) {                  \
        return Kind<Payload>::emit(app, name, std::forward<Kind<Payload>::Arg>(payload)); \
    }
VAM_EVENTS(VAM_EVENT_EMITTER)
#undef VAM_EVENT_EMITTER
}  // namespace emit

}  // namespace vam::ipc
