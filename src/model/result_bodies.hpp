#pragma once
// Reply records shared by several command modules, written exactly as the pages read them. A
// handler returns one of these (or a text, a list of texts, any described record); the router
// writes it as compact JSON, absent optionals as null. They keep the namespace of the router that
// writes them, so the handlers name them as before.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/record.hpp"

namespace vam::ipc {

// The answer of the RCON console commands.
struct RconCommandResponse {
    bool success = false;
    std::string message;
    std::string response_body;
    bool operator==(const RconCommandResponse&) const = default;
};

// The answer of the RCON connectivity commands.
struct RconConnectivityResponse {
    bool success = false;
    bool is_connected = false;
    std::string message;
    bool operator==(const RconConnectivityResponse&) const = default;
};

// One row of rcon_game_logs, as the pages receive it (the database module's RconGameLogRow).
struct RconGameLogEntry {
    std::int64_t id = 0;
    std::string profile_uuid;
    std::string log_content;
    std::string log_type;
    std::string source;
    std::int64_t timestamp = 0;
    std::int64_t created_at = 0;
    bool operator==(const RconGameLogEntry&) const = default;
};

// The answer of the game-log commands; `data` none is written null, an empty page "[]".
struct RconGameLogResponse {
    bool success = false;
    std::optional<std::vector<RconGameLogEntry>> data;
    std::string message;
    bool operator==(const RconGameLogResponse&) const = default;
};

// The answer of the RCON manager commands, with each command's own payload in `data`: a record or
// plain value, `SortedKeys` of one, `NoData` where the command has none, or JSON the handler builds
// itself (the default), whose type the pages then take from the catalogue.
template <class Data = Json>
struct RconManagerResponse {
    bool success = false;
    std::string message;
    std::optional<Data> data;
    bool operator==(const RconManagerResponse&) const = default;
};

// The `data` of an RCON manager reply that carries none: always null.
struct NoData {
    bool operator==(const NoData&) const = default;
};

// A value written with the keys of every object in it in ascending byte order, as the RCON
// manager's lists have always been written; read as a `T`.
template <class T>
struct SortedKeys {
    T value;
    bool operator==(const SortedKeys&) const = default;
};
template <class T>
using SortedList = SortedKeys<std::vector<T>>;

// The RCON scheduler's state.
struct RconSchedulerStatus {
    bool is_running = false;
    bool operator==(const RconSchedulerStatus&) const = default;
};

// A profile as the RCON manager's server list gives it.
struct RconServerProfile {
    std::string uuid;
    std::string name;
    std::string install_path;
    bool operator==(const RconServerProfile&) const = default;
};

// The answer of the export commands.
struct ExportResult {
    bool success = false;
    std::string message;
    std::optional<std::string> file_path;
    std::optional<std::uint64_t> record_count;
    bool operator==(const ExportResult&) const = default;
};

// The answer of the commands that read a whitelist or dynamic-configuration file.
struct FileContentResult {
    std::string content;
    bool exists = false;
    bool operator==(const FileContentResult&) const = default;
};

// Storage used by one player's profile backups; written as the array
// [player_eosid, player_name, total_size_bytes, backup_count].
struct PlayerBackupStorageUsage {
    std::string player_eosid;
    std::string player_name;
    std::int64_t total_size_bytes = 0;
    std::int64_t backup_count = 0;
};

enum class ComponentStatus {
    operational,
    degraded_performance,
    partial_outage,
    major_outage,
    under_maintenance,
    unknown
};

struct AffectedComponent {
    std::string name;
    ComponentStatus status = ComponentStatus::unknown;
    bool operator==(const AffectedComponent&) const = default;
};

// The cached status of the game's online-services component.
struct EosServiceStatus {
    ComponentStatus status = ComponentStatus::unknown;
    std::optional<std::string> updated_at;
    std::string last_checked;
    std::optional<std::string> fetch_error;
    std::vector<AffectedComponent> affected_components;
    bool operator==(const EosServiceStatus&) const = default;
};

}  // namespace vam::ipc

template <>
struct vam::JsonCodec<vam::ipc::PlayerBackupStorageUsage> {
    static Json write(const vam::ipc::PlayerBackupStorageUsage& u) {
        return Json::array({u.player_eosid, u.player_name, u.total_size_bytes, u.backup_count});
    }
    static Result<vam::ipc::PlayerBackupStorageUsage> read(const Json& v);
};

VAM_RECORD(vam::ipc::RconCommandResponse, "RconCommandResponse",
           vam::field("success", &vam::ipc::RconCommandResponse::success),
           vam::field("message", &vam::ipc::RconCommandResponse::message),
           vam::field("response_body", &vam::ipc::RconCommandResponse::response_body));
VAM_RECORD(vam::ipc::RconConnectivityResponse, "RconConnectivityResponse",
           vam::field("success", &vam::ipc::RconConnectivityResponse::success),
           vam::field("is_connected", &vam::ipc::RconConnectivityResponse::is_connected),
           vam::field("message", &vam::ipc::RconConnectivityResponse::message));
VAM_RECORD(vam::ipc::RconGameLogEntry, "RconGameLogEntry", vam::field("id", &vam::ipc::RconGameLogEntry::id),
           vam::field("profile_uuid", &vam::ipc::RconGameLogEntry::profile_uuid),
           vam::field("log_content", &vam::ipc::RconGameLogEntry::log_content),
           vam::field("log_type", &vam::ipc::RconGameLogEntry::log_type),
           vam::field("source", &vam::ipc::RconGameLogEntry::source),
           vam::field("timestamp", &vam::ipc::RconGameLogEntry::timestamp),
           vam::field("created_at", &vam::ipc::RconGameLogEntry::created_at));
VAM_RECORD(vam::ipc::RconGameLogResponse, "RconGameLogResponse",
           vam::field("success", &vam::ipc::RconGameLogResponse::success),
           vam::field("data", &vam::ipc::RconGameLogResponse::data),
           vam::field("message", &vam::ipc::RconGameLogResponse::message));
// One description for every kind of data; the contract writes it as a generic type of its data.
template <class Data>
struct vam::RecordInfo<vam::ipc::RconManagerResponse<Data>> {
    static constexpr const char* name = "RconManagerResponse";
    static constexpr bool generic = true;
    template <class Self = vam::ipc::RconManagerResponse<Data>>
    static const auto& fields() {
        // Never destroyed, like every record's field list
        static const auto& f =
            *new auto(std::make_tuple(VAM_FIELD(success), VAM_FIELD(message), VAM_FIELD(data)));
        return f;
    }
};
template <class Data>
struct vam::JsonCodec<vam::ipc::RconManagerResponse<Data>>
    : vam::RecordCodec<vam::ipc::RconManagerResponse<Data>> {};
template <>
struct vam::JsonCodec<vam::ipc::NoData> {
    static Json write(const vam::ipc::NoData&) { return nullptr; }
    static Result<vam::ipc::NoData> read(const Json& v) {
        if (!v.is_null()) return json_invalid_type(v, "unit");
        return vam::ipc::NoData{};
    }
};
template <class T>
struct vam::JsonCodec<vam::ipc::SortedKeys<T>> {
    static Json write(const vam::ipc::SortedKeys<T>& s) { return json_sorted(to_json(s.value)); }
    static Result<vam::ipc::SortedKeys<T>> read(const Json& v) {
        VAM_TRY(T value, from_json<T>(v));
        return vam::ipc::SortedKeys<T>{std::move(value)};
    }
};
VAM_RECORD(vam::ipc::RconSchedulerStatus, "RconSchedulerStatus", VAM_FIELD(is_running));
VAM_RECORD(vam::ipc::RconServerProfile, "RconServerProfile", VAM_FIELD(uuid), VAM_FIELD(name),
           VAM_FIELD(install_path));
VAM_RECORD(vam::ipc::ExportResult, "ExportResult", vam::field("success", &vam::ipc::ExportResult::success),
           vam::field("message", &vam::ipc::ExportResult::message),
           vam::field("file_path", &vam::ipc::ExportResult::file_path),
           vam::field("record_count", &vam::ipc::ExportResult::record_count));
VAM_RECORD(vam::ipc::FileContentResult, "FileContentResult",
           vam::field("content", &vam::ipc::FileContentResult::content),
           vam::field("exists", &vam::ipc::FileContentResult::exists));
VAM_ENUM(vam::ipc::ComponentStatus, "operational", "degraded_performance", "partial_outage", "major_outage",
         "under_maintenance", "unknown");
VAM_RECORD(vam::ipc::AffectedComponent, "AffectedComponent",
           vam::field("name", &vam::ipc::AffectedComponent::name),
           vam::field("status", &vam::ipc::AffectedComponent::status));
VAM_RECORD(vam::ipc::EosServiceStatus, "EosServiceStatus",
           vam::field("status", &vam::ipc::EosServiceStatus::status),
           vam::field("updated_at", &vam::ipc::EosServiceStatus::updated_at),
           vam::field("last_checked", &vam::ipc::EosServiceStatus::last_checked),
           vam::field("fetch_error", &vam::ipc::EosServiceStatus::fetch_error),
           vam::field("affected_components", &vam::ipc::EosServiceStatus::affected_components));

// The records of this file; their codecs are compiled once, in result_bodies.cpp.
// clang-format off
#define VAM_RESULT_BODY_RECORDS(X) \
    X(vam::ipc::RconCommandResponse) \
    X(vam::ipc::RconConnectivityResponse) \
    X(vam::ipc::RconGameLogEntry) \
    X(vam::ipc::RconGameLogResponse) \
    X(vam::ipc::RconManagerResponse<>) \
    X(vam::ipc::RconSchedulerStatus) \
    X(vam::ipc::RconServerProfile) \
    X(vam::ipc::ExportResult) \
    X(vam::ipc::FileContentResult) \
    X(vam::ipc::AffectedComponent) \
    X(vam::ipc::EosServiceStatus)
// clang-format on
VAM_RESULT_BODY_RECORDS(VAM_RECORD_EXTERN)
