#include "commands/local_bridge_commands.hpp"

#include <algorithm>
#include <charconv>
#include <filesystem>

#include "database/profiles.hpp"
#include "database/settings.hpp"
#include "logging/log.hpp"
#include "platform/os_error.hpp"
#include "services/local_bridge_client.hpp"
#include "services/local_bridge_config.hpp"
#include "services/local_bridge_release.hpp"
#include "services/profile_services.hpp"
#include "utils/atomic_write.hpp"

namespace vam::commands::local_bridge_commands {

namespace {

namespace fs = std::filesystem;
constexpr const char* kLocalBridgeCommandsLog = "commands::local_bridge_commands";

struct ProfileRef {
    std::string install_path;
    std::string name;
};

// The profile's installation (and name, for the log lines); the lock is held only for the lookup.
[[nodiscard]] awaitable<Result<ProfileRef>> find_profile(std::shared_ptr<DbConn> db, std::string uuid) {
    co_return co_await with_db(db, [uuid](database::Connection& c) -> Result<ProfileRef> {
        auto p = database::find_profile_by_uuid(c, uuid);
        if (!p) return err("Profile not found");
        return ProfileRef{p->install_path, database::get_profile_name(c, uuid)};
    });
}

std::string prefix(const ProfileRef& p, const std::string& uuid) {
    return "[LOCAL_BRIDGE] [" + p.name + " (" + uuid + ")] ";
}

std::string f64_text(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (r.ec != std::errc()) return std::to_string(v);
    return std::string(buf, r.ptr);
}

// "v" + the "Version" member of PluginInfo.json; none for anything but a text or a number.
std::optional<std::string> version_label(const Json& info) {
    if (!info.is_object()) return std::nullopt;
    auto it = info.find("Version");
    if (it == info.end()) return std::nullopt;
    if (it->is_string()) {
        const auto& s = it->get_ref<const std::string&>();
        return !s.empty() && s[0] == 'v' ? s : "v" + s;
    }
    if (it->is_number()) return "v" + f64_text(it->get<double>());
    return std::nullopt;
}

Result<std::optional<std::string>> read_plugin_version(const fs::path& install_path) {
    auto file = helper_plugin_dir(install_path) / kPluginInfoFile;
    std::error_code ec;
    if (!fs::exists(file, ec)) return std::optional<std::string>{};
    auto text = utils::read_file_utf8(file);
    if (!text.ok()) return err("Failed to read PluginInfo.json: " + text.error());
    auto doc = json_parse_value(*text);
    if (!doc.ok()) return err("Failed to parse PluginInfo.json: " + doc.error());
    return version_label(*doc);
}

[[nodiscard]] awaitable<std::string> api_base(std::shared_ptr<DbConn> db) {
    auto base = co_await with_db(
        db, [](database::Connection& c) -> Result<std::string> { return github_api_base(c); });
    co_return base.ok() ? *base : std::string(kDefaultGithubApiBase);
}

// ---- Status and configuration

}  // namespace

[[nodiscard]] awaitable<Result<bool>> test_local_bridge_connection(std::string profile_uuid,
                                                                   State<DbConn> db) {
    VAM_CO_TRY(auto p, co_await find_profile(db.ptr, profile_uuid));
    const auto pre = prefix(p, profile_uuid);
    VAM_LOG_INFO(kLocalBridgeCommandsLog, "{}Testing connection", pre);
    auto endpoint = bridge_endpoint_for(p.install_path, profile_uuid);
    if (!endpoint) co_return err("Local Bridge is not enabled for this profile");
    // The exchange blocks for up to its deadline: it runs on the blocking pool, not a worker.
    auto pinged = co_await blocking([ep = *endpoint] { return bridge_ping(ep); });
    if (!pinged.ok()) {
        VAM_LOG_WARN(kLocalBridgeCommandsLog, "{}Connection test failed: {}", pre, pinged.error());
        co_return false;
    }
    VAM_LOG_INFO(kLocalBridgeCommandsLog, "{}Connection test successful", pre);
    co_return true;
}

[[nodiscard]] awaitable<Result<bool>> check_local_bridge_plugin_installed(std::string profile_uuid,
                                                                          State<DbConn> db) {
    VAM_CO_TRY(auto p, co_await find_profile(db.ptr, profile_uuid));
    co_return is_helper_plugin_installed(p.install_path);
}

[[nodiscard]] awaitable<Result<Json>> get_local_bridge_status(std::string profile_uuid, State<DbConn> db) {
    VAM_CO_TRY(auto p, co_await find_profile(db.ptr, profile_uuid));
    auto config = load_bridge_plugin_config(p.install_path);
    Json out = Json::object();
    out["plugin_installed"] = is_helper_plugin_installed(p.install_path);
    out["enabled"] = config && config->server_uuid == profile_uuid;
    out["pipe_name"] = config ? Json(kBridgePipePrefix + config->server_uuid) : Json(nullptr);
    out["server_uuid"] = config ? Json(config->server_uuid) : Json(nullptr);
    co_return out;
}

[[nodiscard]] awaitable<Result<Json>> enable_local_bridge(std::string profile_uuid, State<DbConn> db) {
    VAM_CO_TRY(auto p, co_await find_profile(db.ptr, profile_uuid));
    VAM_LOG_INFO(kLocalBridgeCommandsLog, "{}Enabling Local Bridge", prefix(p, profile_uuid));
    if (!is_helper_plugin_installed(p.install_path))
        co_return err(
            "VelkorServerManagerHelper plugin is not installed. Please install the plugin DLL first.");
    auto loaded = load_bridge_plugin_config(p.install_path);
    PluginConfig config = !loaded ? new_plugin_config(profile_uuid)
                          : loaded->server_uuid != profile_uuid
                              ? regenerate_plugin_config(profile_uuid, *loaded)
                              : *loaded;
    VAM_CO_TRY_VOID(save_bridge_plugin_config(p.install_path, config));
    co_return plugin_config_public_json(config);
}

[[nodiscard]] awaitable<Result<void>> disable_local_bridge(std::string profile_uuid, State<DbConn> db) {
    VAM_CO_TRY(auto p, co_await find_profile(db.ptr, profile_uuid));
    VAM_LOG_INFO(kLocalBridgeCommandsLog, "{}Disabling Local Bridge", prefix(p, profile_uuid));
    co_return remove_bridge_plugin_config(p.install_path);
}

[[nodiscard]] awaitable<Result<Json>> get_local_bridge_config(std::string profile_uuid, State<DbConn> db) {
    VAM_CO_TRY(auto p, co_await find_profile(db.ptr, profile_uuid));
    auto config = load_bridge_plugin_config(p.install_path);
    co_return config ? plugin_config_public_json(*config) : Json(nullptr);
}

[[nodiscard]] awaitable<Result<std::optional<std::string>>> get_local_bridge_plugin_version(
    std::string profile_uuid, State<DbConn> db) {
    VAM_CO_TRY(auto p, co_await find_profile(db.ptr, profile_uuid));
    co_return read_plugin_version(p.install_path);
}

// Lower-cased for the sort: every code point, not only ASCII.
std::u32string lower_key(const std::string& s) {
    std::u32string out;
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        char32_t cp = c;
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        if (len > 1 && i + len <= s.size()) {
            cp = c & (0x7F >> len);
            for (std::size_t k = 1; k < len; ++k)
                cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        } else {
            len = 1;
        }
        out.push_back(static_cast<char32_t>(std::towlower(static_cast<wint_t>(cp))));
        i += len;
    }
    return out;
}

[[nodiscard]] awaitable<Result<Json>> get_servers_with_local_bridge_plugin(std::string current_profile_uuid,
                                                                           State<DbConn> db,
                                                                           ipc::AppHandle app) {
    VAM_CO_TRY(auto profiles, co_await with_db(db.ptr, [](database::Connection& c) {
                   return database::get_all_profiles(c);
               }));
    auto status = app.state ? app.state->try_get<profile_commands::ProfileStatusService>() : nullptr;
    struct Row {
        std::u32string key;
        Json value;
    };
    std::vector<Row> rows;
    for (const auto& p : profiles) {
        if (p.uuid == current_profile_uuid || !is_helper_plugin_installed(p.install_path)) continue;
        auto version = read_plugin_version(p.install_path);
        std::optional<ServerStatus> st = status ? status->get_status(p.tracking_id) : std::nullopt;
        Json row = Json::object();
        row["profile_uuid"] = p.uuid;
        row["profile_name"] = p.name;
        row["install_path"] = p.install_path;
        row["server_status"] = to_json(st.value_or(ServerStatus::Offline));
        row["plugin_version"] = version.ok() && *version ? Json(**version) : Json(nullptr);
        rows.push_back({lower_key(p.name), std::move(row)});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.key < b.key; });
    Json out = Json::array();
    for (auto& r : rows) out.push_back(std::move(r.value));
    VAM_LOG_DEBUG(kLocalBridgeCommandsLog, "[LOCAL_BRIDGE] Found {} other servers with Local Bridge plugin",
                  out.size());
    co_return out;
}

// ---- Release, install, update, removal

[[nodiscard]] awaitable<Result<Json>> get_latest_local_bridge_release(State<HttpClient> http,
                                                                      State<DbConn> db) {
    auto base = co_await api_base(db.ptr);
    VAM_CO_TRY(auto release, co_await fetch_latest_bridge_release(*http, base));
    co_return local_bridge_release_json(release);
}

[[nodiscard]] awaitable<Result<void>> install_local_bridge_plugin(std::string profile_uuid, State<DbConn> db,
                                                                  State<HttpClient> http) {
    VAM_CO_TRY(auto p, co_await find_profile(db.ptr, profile_uuid));
    VAM_LOG_INFO(kLocalBridgeCommandsLog, "[LOCAL_BRIDGE] Installing plugin for profile: {}", profile_uuid);
    auto base = co_await api_base(db.ptr);
    VAM_CO_TRY(auto release, co_await fetch_latest_bridge_release(*http, base));
    VAM_LOG_INFO(kLocalBridgeCommandsLog, "[LOCAL_BRIDGE] Downloading plugin version: {}", release.tag_name);
    auto archive = co_await download_bridge_plugin(*http, release.download_url);
    if (!archive.ok()) {
        VAM_LOG_ERROR(kLocalBridgeCommandsLog, "[LOCAL_BRIDGE] {}", archive.error());
        co_return err(archive.take_error());
    }
    auto dir = helper_plugin_dir(p.install_path);
    VAM_CO_TRY_VOID(
        co_await blocking([&] { return unpack_bridge_plugin(archive->path(), dir, UnpackOptions{}); }));
    VAM_LOG_INFO(kLocalBridgeCommandsLog, "[LOCAL_BRIDGE] Plugin installed successfully - Version: {}",
                 release.tag_name);
    co_return Status{};
}

[[nodiscard]] awaitable<Result<Json>> update_local_bridge_plugin_multi(
    std::vector<std::string> profile_uuids, std::vector<std::string> use_arkapi_for_uuids, State<DbConn> db,
    State<HttpClient> http, ipc::HeldWork work) {
    VAM_LOG_INFO(kLocalBridgeCommandsLog, "[LOCAL_BRIDGE] Multi-server update: {} servers ({} with .arkapi)",
                 profile_uuids.size(), use_arkapi_for_uuids.size());
    struct Listing {
        std::vector<Profile> profiles;
        std::string base;
    };
    VAM_CO_TRY(auto listing, co_await with_db(db.ptr, [](database::Connection& c) -> Result<Listing> {
                   VAM_TRY(auto all, database::get_all_profiles(c));
                   return Listing{std::move(all), github_api_base(c)};
               }));
    VAM_CO_TRY(auto release, co_await fetch_latest_bridge_release(*http, listing.base));
    // One download serves every server of the call.
    VAM_CO_TRY(auto archive, co_await download_bridge_plugin(*http, release.download_url));

    Json results = Json::array();
    std::size_t succeeded = 0, failed = 0;
    for (std::size_t i = 0; i < profile_uuids.size(); ++i) {
        const std::string& uuid = profile_uuids[i];
        auto it = std::find_if(listing.profiles.begin(), listing.profiles.end(),
                               [&](const Profile& p) { return p.uuid == uuid; });
        Json r = Json::object();
        r["profile_uuid"] = uuid;
        if (it == listing.profiles.end()) {
            r["profile_name"] = "Unknown";
            r["success"] = false;
            r["error"] = "Profile not found";
            r["used_arkapi_extension"] = false;
            results.push_back(std::move(r));
            ++failed;
            continue;
        }
        bool arkapi = std::find(use_arkapi_for_uuids.begin(), use_arkapi_for_uuids.end(), uuid) !=
                      use_arkapi_for_uuids.end();
        UnpackOptions options;
        options.log_config_skip = false;
        options.folder_error_names_path = false;
        options.log_open_failure = false;
        options.arkapi_names = arkapi;
        auto dir = helper_plugin_dir(it->install_path);
        auto unpacked = co_await blocking([&] { return unpack_bridge_plugin(archive.path(), dir, options); });
        r["profile_name"] = it->name;
        r["success"] = unpacked.ok();
        r["error"] = unpacked.ok() ? Json(nullptr) : Json(unpacked.error());
        r["used_arkapi_extension"] = arkapi;
        if (unpacked.ok()) {
            VAM_LOG_INFO(kLocalBridgeCommandsLog, "[LOCAL_BRIDGE] Updated plugin on server '{}' (arkapi: {})",
                         it->name, arkapi ? "true" : "false");
            work.finish_owner(uuid);
            ++succeeded;
        } else {
            ++failed;
        }
        results.push_back(std::move(r));
    }
    VAM_LOG_INFO(kLocalBridgeCommandsLog,
                 "[LOCAL_BRIDGE] Multi-server update complete: {} succeeded, {} failed", succeeded, failed);
    co_return results;
}

[[nodiscard]] awaitable<Result<void>> uninstall_local_bridge_plugin(std::string profile_uuid,
                                                                    State<DbConn> db) {
    VAM_CO_TRY(auto p, co_await find_profile(db.ptr, profile_uuid));
    const auto pre = prefix(p, profile_uuid);
    VAM_LOG_INFO(kLocalBridgeCommandsLog, "{}Uninstalling plugin", pre);
    auto dir = helper_plugin_dir(p.install_path);
    std::error_code ec;
    if (!fs::exists(dir, ec) || ec) {
        VAM_LOG_WARN(kLocalBridgeCommandsLog, "[LOCAL_BRIDGE] Plugin folder does not exist: {}",
                     dir.string());
        co_return Status{};
    }
    auto removed = co_await blocking([dir] {
        std::error_code e;
        fs::remove_all(dir, e);
        return e;
    });
    if (removed) {
        auto text = platform::os_error_text(removed);
        VAM_LOG_ERROR(kLocalBridgeCommandsLog, "[LOCAL_BRIDGE] Failed to remove plugin folder: {}", text);
        co_return err("Failed to remove plugin folder: " + text);
    }
    VAM_LOG_INFO(kLocalBridgeCommandsLog, "{}Plugin uninstalled successfully", pre);
    co_return Status{};
}

}  // namespace vam::commands::local_bridge_commands
