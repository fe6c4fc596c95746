#include "commands/rcon_commands.hpp"

#include <algorithm>
#include <chrono>
#include <string_view>

#include "commands/cmdline_commands.hpp"
#include "database/mods.hpp"
#include "database/profiles.hpp"
#include "database/rcon_game_logs.hpp"
#include "ipc/event_list.hpp"
#include "ipc/events.hpp"
#include "logging/log.hpp"
#include "services/rcon_pool.hpp"
#include "utils/console.hpp"
#include "utils/rcon_text.hpp"

namespace vam::commands {

namespace {

constexpr const char* kRconCommandsLog = "commands::rcon_commands";
constexpr const char* kNoResponseText = "Server received. But no response!!";

std::string prefix(const std::string& name, const std::string& uuid) {
    return "[RCON] [" + name + " (" + uuid + ")] ";
}

std::int64_t unix_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

Result<std::string> profile_name(DbConn& db, const std::string& uuid) {
    VAM_TRY(auto guard, db.lock_db());
    return database::get_profile_name(*guard, uuid);
}

// The lock, a failure logged with what it was wanted for ("while getting profile").
Result<DbConn::Guard> lock_for(DbConn& db, std::string_view wanted_for) {
    return db.lock_db([wanted_for](const std::string& e) {
        VAM_LOG_ERROR(kRconCommandsLog, "[RCON] Database lock error {}: {}", wanted_for, lock_cause(e));
    });
}

struct LogRow {
    std::string content;
    std::string type;
    std::int64_t timestamp;
};

void push_row(const ipc::AppHandle& app, const std::string& uuid, const std::string& name,
              const LogRow& row) {
    // These pushes write the keys in ascending order, the log service's in field order.
    (void)ipc::emit::rcon_game_log(app, {RconGameLogEvent{uuid, name, row.content, row.type, row.timestamp},
                                         ipc::emit::KeyOrder::Ascending});
}

// Writes the rows under one hold of the lock; a row that cannot be written is passed over.
// The events go out inside the hold or after it, as the caller asks.
Status record_rows(const ipc::AppHandle& app, DbConn& db, const std::string& uuid, const std::string& name,
                   const std::vector<LogRow>& rows, bool push_inside, const char* lock_context) {
    {
        VAM_TRY(auto guard, lock_for(db, std::string("while ") + lock_context));
        for (const auto& row : rows) {
            (void)database::insert_rcon_game_log(*guard, uuid, row.content, row.type, "Manual",
                                                 row.timestamp);
            if (push_inside) push_row(app, uuid, name, row);
        }
    }
    if (!push_inside)
        for (const auto& row : rows) push_row(app, uuid, name, row);
    return {};
}

std::string profile_install_path(const std::vector<Profile>& profiles, const std::string& uuid, bool& found) {
    for (const auto& p : profiles)
        if (p.uuid == uuid) {
            found = true;
            return p.install_path;
        }
    found = false;
    return {};
}

}  // namespace

std::optional<std::string> detect_multihome_ip(const std::string& install_path) {
    auto config = load_cmdline_config(install_path);
    if (!config.ok()) return std::nullopt;
    for (const auto& arg : config->arguments) {
        if (arg.name != "MULTIHOME" || !arg.enabled) continue;
        if (!arg.value) return std::nullopt;
        auto value = rcon_text::trim(*arg.value);
        if (value.empty() || !is_valid_ipv4(value)) return std::nullopt;
        return std::string(value);
    }
    return std::nullopt;
}

Result<RconConfig> resolve_rcon_config(const std::string& profile_uuid, DbConn& db) {
    Profile profile;
    {
        VAM_TRY(auto guard, lock_for(db, "while getting profile"));
        VAM_TRY(auto profiles, database::get_all_profiles(*guard));
        auto it = std::find_if(profiles.begin(), profiles.end(),
                               [&](const Profile& p) { return p.uuid == profile_uuid; });
        if (it == profiles.end()) {
            VAM_LOG_ERROR(kRconCommandsLog, "[RCON] Profile with UUID {} not found", profile_uuid);
            return err("Profile with UUID " + profile_uuid + " not found");
        }
        profile = *it;
    }
    auto pre = prefix(profile.name, profile.uuid);
    VAM_LOG_DEBUG(kRconCommandsLog, "{}Getting RCON configuration", pre);

    RconSettingsScan scan;
    if (auto failure = read_game_user_settings(profile.install_path, scan)) {
        if (failure->kind == RconSettingsFailure::NotFound)
            VAM_LOG_ERROR(kRconCommandsLog, "{}GameUserSettings.ini not found at: {}", pre, failure->path);
        else
            VAM_LOG_ERROR(kRconCommandsLog, "{}Failed to read GameUserSettings.ini from {}: {}", pre,
                          failure->path, failure->cause);
        return err(failure->text());
    }
    if (scan.password.empty()) {
        VAM_LOG_ERROR(kRconCommandsLog, "{}ServerAdminPassword not found in GameUserSettings.ini", pre);
        return err("ServerAdminPassword not found in GameUserSettings.ini. Please set an admin password.");
    }
    RconConfig config;
    config.port = scan.port;
    config.password = std::move(scan.password);
    config.host = detect_multihome_ip(profile.install_path).value_or("127.0.0.1");
    VAM_LOG_DEBUG(kRconCommandsLog, "RCON Config - Host: {}, Port: {}, Password length: {}", config.host,
                  config.port, config.password.size());
    VAM_LOG_INFO(kRconCommandsLog, "{}RCON config retrieved - Host: {}, Port: {}", pre, config.host,
                 config.port);
    return config;
}

Result<RconConfig> get_rcon_config_for_profile(const std::string& profile_uuid, DbConn& db) {
    std::string install;
    {
        VAM_TRY(auto guard, db.lock_db());
        VAM_TRY(auto profiles, database::get_all_profiles(*guard));
        bool found = false;
        install = profile_install_path(profiles, profile_uuid, found);
        if (!found) return err("Profile with UUID " + profile_uuid + " not found");
    }
    return read_rcon_config(install);
}

Result<std::optional<bool>> use_broadcast_command(database::Connection& conn,
                                                  const std::string& profile_uuid) {
    return database::get_use_broadcast_command(conn, profile_uuid);
}

Result<RconCommandResult> execute_rcon_command_logged(const ipc::AppHandle& app, DbConn& db,
                                                      const std::string& profile_uuid,
                                                      const std::string& command, bool log_to_database) {
    VAM_TRY(auto name, profile_name(db, profile_uuid));
    auto pre = prefix(name, profile_uuid);
    VAM_LOG_INFO(kRconCommandsLog, "{}Executing RCON command: {} (logging: {})", pre, command,
                 log_to_database);
    VAM_TRY(auto config, resolve_rcon_config(profile_uuid, db));
    const std::int64_t t = unix_now();

    // The connection closes whatever the outcome.
    auto [connected, reply] = rcon_pool_of(app)->exchange(config, command, RconLines::Console);
    if (!connected) {
        const auto& e = reply.error();
        VAM_LOG_ERROR(kRconCommandsLog, "{}RCON connection error: {}", pre, e);
        if (log_to_database)
            VAM_TRY_VOID(record_rows(app, db, profile_uuid, name,
                                     {{"CONNECTION ERROR: " + e, "command_error", t}}, true,
                                     "logging connection error"));
        return RconCommandResult{false, e, ""};
    }

    if (!reply.ok()) {
        auto message = "Failed to execute command '" + command + "': " + reply.error();
        VAM_LOG_ERROR(kRconCommandsLog, "{}{}", pre, message);
        if (log_to_database)
            VAM_TRY_VOID(record_rows(
                app, db, profile_uuid, name,
                {{"COMMAND: " + command, "command", t}, {"ERROR: " + reply.error(), "command_error", t + 1}},
                true, "logging command error"));
        return RconCommandResult{false, message, ""};
    }
    VAM_LOG_INFO(kRconCommandsLog, "{}Command '{}' executed successfully", pre, command);
    if (log_to_database) {
        std::string shown = rcon_text::is_blank(*reply) ? std::string(kNoResponseText) : *reply;
        VAM_TRY_VOID(record_rows(
            app, db, profile_uuid, name,
            {{"COMMAND: " + command, "command", t}, {"RESPONSE: " + shown, "command_response", t + 1}}, false,
            "logging command"));
    }
    return RconCommandResult{true, "Command executed successfully", std::move(reply).value()};
}

Result<RconCommandResult> execute_rcon_for_profile(const ipc::AppHandle& app, DbConn& db,
                                                   const std::string& profile_uuid,
                                                   const std::string& command) {
    VAM_TRY(auto name, profile_name(db, profile_uuid));
    VAM_LOG_INFO(kRconCommandsLog, "{}rcon_execute_command called: {}", prefix(name, profile_uuid), command);
    return execute_rcon_command_logged(app, db, profile_uuid, command, true);
}

Result<ipc::RconCommandResponse> RconCommandConsole::send_for_profile(const std::string& profile_uuid,
                                                                      const std::string& command) {
    auto db = app_.state->try_get<DbConn>();
    if (!db) return err("Database connection not available");
    return execute_rcon_for_profile(app_, *db, profile_uuid, command);
}

Result<ipc::RconCommandResponse> RconCommandConsole::send_logged(const std::string& profile_uuid,
                                                                 const std::string& command) {
    auto db = app_.state->try_get<DbConn>();
    if (!db) return err("Database connection not available");
    return execute_rcon_command_logged(app_, *db, profile_uuid, command, true);
}

RconPlayerListResult player_list_from_reply(const std::string& reply) {
    RconPlayerListResult out;
    out.success = true;
    if (reply.find("No Players Connected") != std::string::npos || rcon_text::is_blank(reply)) return out;
    // "SteamID" lines are named as the console always named them; numbered "N. name, id" lines,
    // the main format of current servers, are counted and listed by their name.
    for (auto raw : rcon_text::split_lines(reply)) {
        if (raw.find("SteamID") != std::string_view::npos) {
            PlayerListLines one(raw);
            out.players.push_back(*one.next());
            continue;
        }
        auto entries = parse_player_entries(rcon_text::trim(raw));
        if (entries.size() == 1 && raw.find('.') != std::string_view::npos)
            out.players.push_back(*entries[0].account_name);
    }
    out.player_count = static_cast<std::uint32_t>(out.players.size());
    return out;
}

namespace {

using ipc::AppHandle;
using ipc::State;

// Runs a console command off the runtime's workers; the exchange blocks for up to its time-outs.
[[nodiscard]] awaitable<Result<RconCommandResult>> send_logged(AppHandle app, State<DbConn> db,
                                                               std::string uuid, std::string text,
                                                               const char* note, bool info) {
    co_return co_await blocking([app, db, uuid, text, note, info]() -> Result<RconCommandResult> {
        VAM_TRY(auto name, profile_name(*db, uuid));
        if (info)
            VAM_LOG_INFO(kRconCommandsLog, "{}{}", prefix(name, uuid), note);
        else
            VAM_LOG_DEBUG(kRconCommandsLog, "{}{}", prefix(name, uuid), note);
        return execute_rcon_for_profile(app, *db, uuid, text);
    });
}

}  // namespace

namespace rcon_commands {

[[nodiscard]] awaitable<Result<RconCommandResult>> rcon_execute_command(std::string profile_uuid,
                                                                        std::string command, AppHandle app,
                                                                        State<DbConn> db) {
    co_return co_await blocking([=]() -> Result<RconCommandResult> {
        return execute_rcon_for_profile(app, *db, profile_uuid, command);
    });
}

[[nodiscard]] awaitable<Result<RconPlayerListResult>> rcon_list_players(std::string profile_uuid,
                                                                        AppHandle app, State<DbConn> db) {
    co_return co_await blocking([=]() -> Result<RconPlayerListResult> {
        VAM_TRY(auto name, profile_name(*db, profile_uuid));
        auto pre = prefix(name, profile_uuid);
        VAM_LOG_DEBUG(kRconCommandsLog, "{}Listing players", pre);
        VAM_TRY(auto result, execute_rcon_for_profile(app, *db, profile_uuid, "ListPlayers"));
        if (!result.success) {
            VAM_LOG_WARN(kRconCommandsLog, "{}Failed to list players", pre);
            return RconPlayerListResult{false, 0, {}};
        }
        auto list = player_list_from_reply(result.response_body);
        VAM_LOG_INFO(kRconCommandsLog, "{}Listed {} players", pre, list.player_count);
        return list;
    });
}

[[nodiscard]] awaitable<Result<RconCommandResult>> rcon_get_chat(std::string profile_uuid, AppHandle app,
                                                                 State<DbConn> db) {
    return send_logged(std::move(app), std::move(db), std::move(profile_uuid), "GetChat", "Getting chat log",
                       false);
}

[[nodiscard]] awaitable<Result<RconCommandResult>> rcon_get_game_log(std::string profile_uuid, AppHandle app,
                                                                     State<DbConn> db) {
    return send_logged(std::move(app), std::move(db), std::move(profile_uuid), "GetGameLog",
                       "Getting game log", false);
}

[[nodiscard]] awaitable<Result<RconCommandResult>> rcon_save_world(std::string profile_uuid, AppHandle app,
                                                                   State<DbConn> db) {
    return send_logged(std::move(app), std::move(db), std::move(profile_uuid), "SaveWorld", "Saving world",
                       true);
}

[[nodiscard]] awaitable<Result<RconCommandResult>> rcon_shutdown_server(std::string profile_uuid,
                                                                        AppHandle app, State<DbConn> db) {
    return send_logged(std::move(app), std::move(db), std::move(profile_uuid), "DoExit",
                       "Shutting down server", true);
}

[[nodiscard]] awaitable<Result<RconCommandResult>> rcon_server_chat(std::string profile_uuid,
                                                                    std::string message, AppHandle app,
                                                                    State<DbConn> db) {
    co_return co_await blocking([=]() -> Result<RconCommandResult> {
        VAM_TRY(auto name, profile_name(*db, profile_uuid));
        auto pre = prefix(name, profile_uuid);
        VAM_LOG_INFO(kRconCommandsLog, "{}Sending server chat message: {}", pre, message);
        bool broadcast = false;
        if (auto guard = db->lock_db(); guard.ok()) {
            auto setting = use_broadcast_command(**guard, profile_uuid);
            if (!setting.ok())
                print_line_out("Error checking ArkAPI broadcast setting: " + setting.error());
            else
                broadcast = setting->value_or(false);
        }
        VAM_LOG_DEBUG(kRconCommandsLog, "{}{}", pre,
                      broadcast ? "Using Broadcast command" : "Using ServerChat command");
        return execute_rcon_for_profile(app, *db, profile_uuid,
                                        (broadcast ? "Broadcast " : "ServerChat ") + message);
    });
}

// ---- Diagnostics: none of these sends a console command or writes to the game log.

Result<RconCommandResult> connection_test(const std::string& profile_uuid, DbConn& db) {
    VAM_TRY(auto name, profile_name(db, profile_uuid));
    VAM_LOG_INFO(kRconCommandsLog, "{}Testing RCON connection", prefix(name, profile_uuid));
    VAM_TRY(auto config, resolve_rcon_config(profile_uuid, db));
    auto endpoint = config.key();
    print_line_err("Testing RCON connection to " + endpoint);
    VAM_LOG_DEBUG(kRconCommandsLog, "[RCON] Testing connection to {}", endpoint);
    // Logins only: no exchange is kept, so a pool of the test's own does.
    RconPool pool;
    auto primary = pool.try_login(config, RconLines::Console);
    if (primary.ok()) {
        VAM_LOG_INFO(kRconCommandsLog, "[RCON] Connection test successful to {}", endpoint);
        return RconCommandResult{true, "RCON connection successful to " + endpoint, ""};
    }
    const auto& e1 = primary.error();
    print_line_err("Primary RCON connection failed: " + e1);
    VAM_LOG_WARN(kRconCommandsLog, "[RCON] Primary connection failed to {}: {}", endpoint, e1);
    if (config.host == "127.0.0.1") {
        VAM_LOG_ERROR(kRconCommandsLog, "[RCON] Connection test failed to {}: {}", endpoint, e1);
        return RconCommandResult{false, "RCON connection failed to " + endpoint + " - " + e1, ""};
    }
    print_line_err("Trying localhost fallback for RCON connection");
    VAM_LOG_INFO(kRconCommandsLog, "[RCON] Attempting localhost fallback connection");
    auto loopback = config;
    loopback.host = "127.0.0.1";
    auto fallback = pool.try_login(loopback, RconLines::Console);
    auto port = std::to_string(config.port);
    if (fallback.ok()) {
        VAM_LOG_INFO(kRconCommandsLog, "[RCON] Fallback connection successful to localhost:{}", port);
        return RconCommandResult{
            true,
            "RCON connection successful to localhost:" + port + " (fallback after " + endpoint + " failed)",
            ""};
    }
    const auto& e2 = fallback.error();
    VAM_LOG_ERROR(kRconCommandsLog,
                  "[RCON] Both primary and fallback connections failed. Primary: {}, Fallback: {}", e1, e2);
    return RconCommandResult{false,
                             "RCON connection failed to both " + endpoint + " (" + e1 +
                                 ") and localhost:" + port + " (" + e2 + ")",
                             ""};
}

Result<Json> config_info(const std::string& profile_uuid, DbConn& db) {
    VAM_TRY(auto name, profile_name(db, profile_uuid));
    auto pre = prefix(name, profile_uuid);
    VAM_LOG_DEBUG(kRconCommandsLog, "{}Getting RCON config info", pre);
    VAM_TRY(auto config, resolve_rcon_config(profile_uuid, db));
    std::string install;
    {
        VAM_TRY(auto guard, lock_for(db, "while getting config info"));
        VAM_TRY(auto profiles, database::get_all_profiles(*guard));
        bool found = false;
        install = profile_install_path(profiles, profile_uuid, found);
        if (!found) return err("Profile with UUID " + profile_uuid + " not found");
    }
    Json multihome = Json::object();
    auto cmdline = load_cmdline_config(install);
    if (!cmdline.ok()) {
        multihome["error"] = "Failed to read cmdline config: " + cmdline.error();
    } else {
        auto it = std::find_if(cmdline->arguments.begin(), cmdline->arguments.end(),
                               [](const CommandLineArgument& a) { return a.name == "MULTIHOME"; });
        multihome["found"] = it != cmdline->arguments.end();
        multihome["enabled"] = it != cmdline->arguments.end() && it->enabled;
        multihome["value"] = it != cmdline->arguments.end() && it->value ? Json(*it->value) : Json(nullptr);
    }
    VAM_LOG_INFO(kRconCommandsLog, "{}Retrieved config info: host={}, port={}", pre, config.host,
                 config.port);
    Json report = Json::object();
    report["host"] = config.host;
    report["port"] = config.port;
    report["password_length"] = config.password.size();
    report["password_set"] = !config.password.empty();
    report["multihome_debug"] = std::move(multihome);
    report["install_path"] = install;
    return report;
}

Result<Json> multihome_check(const std::string& profile_uuid, DbConn& db) {
    VAM_TRY(auto name, profile_name(db, profile_uuid));
    auto pre = prefix(name, profile_uuid);
    VAM_LOG_DEBUG(kRconCommandsLog, "{}Testing multihome detection", pre);
    Profile profile;
    {
        VAM_TRY(auto guard, lock_for(db, "during multihome test"));
        VAM_TRY(auto profiles, database::get_all_profiles(*guard));
        auto it = std::find_if(profiles.begin(), profiles.end(),
                               [&](const Profile& p) { return p.uuid == profile_uuid; });
        if (it == profiles.end()) {
            VAM_LOG_ERROR(kRconCommandsLog, "[RCON] Profile with UUID {} not found for multihome test",
                          profile_uuid);
            return err("Profile with UUID " + profile_uuid + " not found");
        }
        profile = *it;
    }
    print_line_err("Testing multihome detection for profile: " + profile.name + " at " +
                   profile.install_path);
    auto detected = detect_multihome_ip(profile.install_path);
    VAM_LOG_INFO(kRconCommandsLog, "{}Multihome test: detected_host={}", pre,
                 detected ? "Some(" + json_write(Json(*detected)) + ")" : std::string("None"));
    Json out = Json::object();
    out["profile_name"] = profile.name;
    out["install_path"] = profile.install_path;
    out["detected_host"] = detected ? Json(*detected) : Json(nullptr);
    out["would_use_host"] = detected.value_or("127.0.0.1");
    return out;
}

[[nodiscard]] awaitable<Result<RconCommandResult>> test_rcon_connection(std::string profile_uuid,
                                                                        State<DbConn> db) {
    co_return co_await blocking([=] { return connection_test(profile_uuid, *db); });
}
[[nodiscard]] awaitable<Result<Json>> get_rcon_config_info(std::string profile_uuid, State<DbConn> db) {
    co_return co_await blocking([=] { return config_info(profile_uuid, *db); });
}
[[nodiscard]] awaitable<Result<Json>> test_multihome_detection(std::string profile_uuid, State<DbConn> db) {
    co_return co_await blocking([=] { return multihome_check(profile_uuid, *db); });
}

}  // namespace rcon_commands

}  // namespace vam::commands
