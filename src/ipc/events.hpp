#pragma once
// Events pushed to the pages: every emit is a broadcast of a name and a compact JSON payload to
// every connected page and to every back-end listener of that name. Nothing is stored: a page that
// connects later never sees an earlier event.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/command.hpp"
#include "model/record.hpp"
#include "runtime/result.hpp"

namespace vam::ipc {

// Letters, digits, '-', '/', ':' and '_'; anything else fails the emit before it is sent.
Status check_event_name(std::string_view event);

class EventHub {
  public:
    // Hands one event to a page; must not block. `frame` is {"event":<name>,"payload":<payload>},
    // shared by every page of the emit.
    using PageSink = std::function<Status(const std::shared_ptr<const std::string>& frame)>;
    // A back-end listener; runs on the emitting thread before the emit returns.
    using Listener = std::function<void(const std::string& payload)>;

    std::uint64_t add_page(PageSink sink);
    void remove_page(std::uint64_t id);
    std::size_t page_count() const;

    std::uint64_t listen(std::string event, Listener listener);
    void unlisten(std::uint64_t id);

    // `payload` is compact JSON text. Every page and every listener of the name receives it, also
    // when handing it to one page fails; the first such failure is then returned and that page is
    // removed (a sink fails only for a page that is gone). A listener that throws is logged and
    // skipped.
    Status emit(std::string_view event, std::string payload);

  private:
    mutable std::mutex pages_m_;
    std::map<std::uint64_t, PageSink> pages_;
    std::mutex listeners_m_;
    std::multimap<std::string, std::pair<std::uint64_t, std::shared_ptr<Listener>>, std::less<>> listeners_;
    std::atomic<std::uint64_t> next_id_{1};
};

// The application handle over `state`, with a new event hub registered in it (so services can
// also reach the hub by type).
AppHandle make_app_handle(std::shared_ptr<AppState> state);

// ---- Emit operations. Each takes the application handle first and fails with the hub's error.

// A generic object built at the emit site: written with its keys in ascending byte order.
Status emit_json_event(const AppHandle& app, std::string_view event, Json payload);
// One JSON string.
Status emit_text_event(const AppHandle& app, std::string_view event, std::string_view text);
// A typed record: keys in the record's field order, absent optionals as null.
Status emit_payload_text(const AppHandle& app, std::string_view event, std::string payload);
template <class T>
Status emit_record_event(const AppHandle& app, std::string_view event, const T& record) {
    return emit_payload_text(app, event, json_write(to_json(record)));
}

// Payload of "bulk_start_progress" and "bulk_shutdown_progress".
struct BulkProgress {
    std::uint64_t total = 0;
    std::uint64_t completed = 0;
    std::optional<std::string> currentProfileUuid;
    std::optional<std::string> currentProfileName;
    std::string currentStatus;  // "starting", "skipped", "completed" or "failed"
};

// Payload of "wipe_progress".
struct WipeProgressEvent {
    std::string profile_uuid;
    std::uint32_t progress_percentage = 0;
    std::string current_message;
    std::string current_stage;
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
};

// Payload of "rcon-status-updated".
struct RconStatusEvent {
    std::string profile_uuid;
    std::string tracking_id;
    bool is_connected = false;
    std::uint64_t timestamp = 0;
    std::optional<std::string> error_message;
};

// Payload of "server-version-updated"; `version` is none when the server went offline.
struct ServerVersionEvent {
    std::string tracking_id;
    std::string profile_name;
    std::optional<std::string> version;
};

Status emit_bulk_start_progress(const AppHandle& app, BulkProgress progress);
Status emit_bulk_shutdown_progress(const AppHandle& app, BulkProgress progress);
Status emit_wipe_progress(const AppHandle& app, const WipeProgressEvent& progress);
Status emit_server_version_updated(const AppHandle& app, const ServerVersionEvent& event);
Status emit_player_data_updated(const AppHandle& app, const PlayerDataEvent& event);
Status emit_rcon_status_updated(const AppHandle& app, const RconStatusEvent& event);

// The payload records of these belong to their own subsystems; any record with a JSON description
// fits.
template <class AutoUpdateProgressRecord>
Status emit_auto_update_progress(const AppHandle& app, const AutoUpdateProgressRecord& progress) {
    return emit_record_event(app, "auto_update_progress", progress);
}
template <class ShutdownProgressRecord>
Status emit_shutdown_progress(const AppHandle& app, const ShutdownProgressRecord& progress) {
    return emit_record_event(app, "shutdown_progress", progress);
}
template <class UpdateCheckProgressRecord>
Status emit_auto_update_check_progress(const AppHandle& app, UpdateCheckProgressRecord progress) {
    return emit_record_event(app, "auto_update_check_progress", progress);
}
template <class ServerStatusEventRecord>
Status emit_server_status_changed(const AppHandle& app, const ServerStatusEventRecord& event) {
    return emit_record_event(app, "server-status-changed", event);
}
// "wipe_started" or "wipe_completed", with the wipe session record.
template <class ServerWipeSessionRecord>
Status emit_wipe_session_event(const AppHandle& app, std::string_view event,
                               const ServerWipeSessionRecord& session) {
    return emit_record_event(app, event, session);
}

}  // namespace vam::ipc

VAM_RECORD(vam::ipc::BulkProgress, "BulkProgress", vam::field("total", &vam::ipc::BulkProgress::total),
           vam::field("completed", &vam::ipc::BulkProgress::completed),
           vam::field("currentProfileUuid", &vam::ipc::BulkProgress::currentProfileUuid),
           vam::field("currentProfileName", &vam::ipc::BulkProgress::currentProfileName),
           vam::field("currentStatus", &vam::ipc::BulkProgress::currentStatus));
VAM_RECORD(vam::ipc::WipeProgressEvent, "WipeProgressEvent",
           vam::field("profile_uuid", &vam::ipc::WipeProgressEvent::profile_uuid),
           vam::field("progress_percentage", &vam::ipc::WipeProgressEvent::progress_percentage),
           vam::field("current_message", &vam::ipc::WipeProgressEvent::current_message),
           vam::field("current_stage", &vam::ipc::WipeProgressEvent::current_stage));
VAM_RECORD(vam::ipc::PlayerDataEvent, "PlayerDataEvent",
           vam::field("profile_uuid", &vam::ipc::PlayerDataEvent::profile_uuid),
           vam::field("tracking_id", &vam::ipc::PlayerDataEvent::tracking_id),
           vam::field("current_players", &vam::ipc::PlayerDataEvent::current_players),
           vam::field("max_players", &vam::ipc::PlayerDataEvent::max_players),
           vam::field("timestamp", &vam::ipc::PlayerDataEvent::timestamp),
           vam::field("success", &vam::ipc::PlayerDataEvent::success),
           vam::field("error_message", &vam::ipc::PlayerDataEvent::error_message));
VAM_RECORD(vam::ipc::RconStatusEvent, "RconStatusEvent",
           vam::field("profile_uuid", &vam::ipc::RconStatusEvent::profile_uuid),
           vam::field("tracking_id", &vam::ipc::RconStatusEvent::tracking_id),
           vam::field("is_connected", &vam::ipc::RconStatusEvent::is_connected),
           vam::field("timestamp", &vam::ipc::RconStatusEvent::timestamp),
           vam::field("error_message", &vam::ipc::RconStatusEvent::error_message));
VAM_RECORD(vam::ipc::ServerVersionEvent, "ServerVersionEvent",
           vam::field("tracking_id", &vam::ipc::ServerVersionEvent::tracking_id),
           vam::field("profile_name", &vam::ipc::ServerVersionEvent::profile_name),
           vam::field("version", &vam::ipc::ServerVersionEvent::version));
