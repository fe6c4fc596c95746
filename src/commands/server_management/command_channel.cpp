/*
 * Sends a console command to a running server over two routes in turn. Where bridge_target yields
 * a target, bridge_attempt runs the exchange under a time limit, and a failure there, timeout
 * included, is logged as a warning and leads on to RCON, whose outcome is then the caller's
 * result. Save and exit share send_simple and differ only in a table of strings. A broadcast has a
 * path of its own, because both its bridge op and its console prefix depend on a stored profile
 * setting.
 */
#include "commands/server_management/command_channel.hpp"

#include "commands/server_management/bridge_link.hpp"
#include "commands/server_management/console_lines.hpp"
#include "database/mods.hpp"
#include "database/profiles.hpp"
#include "logging/log.hpp"
#include "runtime/deadline.hpp"
#include "services/rcon_endpoint.hpp"
#include "services/rcon_pool.hpp"

namespace vam::commands::server_management {

namespace {

constexpr const char* kServerManagementCommandChannelLog = "commands::server_management::graceful_shutdown";
constexpr const char* kBridgeCommands = "commands::local_bridge_commands";

using Limit = std::chrono::steady_clock::duration;

// The op is chosen inside the attempt (a broadcast reads the profile's setting for it).
template <class ChooseOp>
[[nodiscard]] awaitable<Status> bridge_attempt(BridgeEndpoint target, ChooseOp choose_op,
                                               std::optional<std::string> message, Limit limit) {
    // Runs before the deadline starts, so time spent choosing the op does not count against the
    // limit. An error here ends the attempt without any exchange.
    auto op = choose_op();
    if (!op.ok()) co_return err(op.take_error());
    // The closure holds copies of target, op and message, so the blocking work owns all it reads,
    // whatever becomes of this coroutine's frame.
    auto outcome = co_await blocking_with_deadline(
        [target, op = *op, message] { return bridge_exchange(target, op, message); }, limit);
    // No outcome means the limit passed. The text gives whole seconds, cut down: the default reads
    // "15 seconds", and 1500 ms would read "1 seconds".
    if (!outcome) {
        co_return err("Local Bridge did not answer within " +
                      std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) +
                      " seconds");
    }
    co_return std::move(*outcome);
}

// One console command over a connection of its own. The configuration and connection errors are
// returned as they are; a failed command gets `failure_prefix`.
Result<std::string> rcon_once(const std::string& install_path, const std::string& command,
                              const std::string& failure_prefix) {
    VAM_TRY(RconConfig config, read_rcon_config(install_path));
    VAM_TRY(auto client, create_rcon_client(config));
    auto reply = client->execute(command);
    if (!reply.ok()) return err(failure_prefix + reply.error());
    return reply;
}

// The console prefix of a broadcast: the setting of the first profile on exactly this install path.
std::string broadcast_prefix(const std::string& install_path, const database::DatabaseManager& db) {
    // Each lookup that fails falls back to ServerChat instead of returning an error, so a database
    // problem changes how the text is shown but does not stop it from being sent.
    auto conn = database::DatabaseManager::create_connection(db.db_path());
    if (!conn.ok()) return "ServerChat ";
    auto profiles = database::get_all_profiles(*conn);
    if (!profiles.ok()) return "ServerChat ";
    const Profile* match = nullptr;
    for (const auto& p : *profiles)
        if (p.install_path == install_path) {
            // Points into the profiles result, which has to stay alive until the uuid is read
            // below.
            match = &p;
            break;
        }
    if (!match) return "ServerChat ";
    auto second = database::DatabaseManager::create_connection(db.db_path());
    if (!second.ok()) return "ServerChat ";
    auto row = database::get_arkapi_settings_by_profile(*second, match->uuid);
    if (!row.ok()) {
        print_out("Error checking ArkAPI broadcast setting: " + row.error());
        return "ServerChat ";
    }
    // A profile without a settings row gets ServerChat as well. Both prefixes end in a space
    // because the message is appended directly: "Broadcast " and "Back soon" become "Broadcast
    // Back soon".
    return *row && (*row)->use_broadcast_command ? "Broadcast " : "ServerChat ";
}

// The strings of one fixed command for both routes. The members are bare pointers, so they must
// point at text that outlives the call, as the literals below do.
struct Simple {
    const char* name;          // in the bridge's success and failure lines
    const char* attempt;       // in the bridge's first line
    const char* op;            // bridge op
    const char* rcon_name;     // for the debug line before RCON
    const char* command;       // console command
    const char* rcon_failure;  // prefix of a failed execute
};

// Takes the table by reference and keeps it across suspensions, so the caller's object must live
// until the coroutine ends.
[[nodiscard]] awaitable<Status> send_simple(const Simple& s, std::string install_path, std::string uuid,
                                            Limit limit) {
    if (auto target = bridge_target(install_path, uuid)) {
        VAM_LOG_DEBUG(kServerManagementCommandChannelLog,
                      "[LOCAL_BRIDGE] Attempting {} via Local Bridge for profile {}", s.attempt, uuid);
        const std::string op = s.op;
        auto r = co_await bridge_attempt(
            std::move(*target), [op]() -> Result<std::string> { return op; }, std::nullopt, limit);
        if (r.ok()) {
            VAM_LOG_INFO(kServerManagementCommandChannelLog, "[LOCAL_BRIDGE] {} successful via Local Bridge",
                         s.name);
            co_return Status{};
        }
        VAM_LOG_WARN(kServerManagementCommandChannelLog, "[LOCAL_BRIDGE] {} failed, falling back to RCON: {}",
                     s.name, r.error());
    }
    // Reached when there is no bridge target or the bridge attempt failed. From here on the bridge
    // error is gone and RCON alone decides the result.
    VAM_LOG_DEBUG(kServerManagementCommandChannelLog, "[RCON] Sending {} via RCON", s.rcon_name);
    const std::string command = s.command, failure = s.rcon_failure;
    auto reply = co_await blocking(
        [install_path, command, failure] { return rcon_once(install_path, command, failure); });
    // The console's reply text is dropped; callers learn only whether the command went through.
    if (!reply.ok()) co_return err(reply.take_error());
    co_return Status{};
}

}  // namespace

[[nodiscard]] awaitable<Status> send_save_world(std::string install_path, std::string profile_uuid,
                                                Limit bridge_limit) {
    // Static, so the reference kept in send_simple's frame stays valid for as long as that
    // coroutine runs.
    static const Simple s{"SaveWorld", "SaveWorld", "saveworld",
                          "SaveWorld", "SaveWorld", "RCON SaveWorld failed: "};
    co_return co_await send_simple(s, std::move(install_path), std::move(profile_uuid), bridge_limit);
}

[[nodiscard]] awaitable<Status> send_do_exit(std::string install_path, std::string profile_uuid,
                                             Limit bridge_limit) {
    // The two routes name this command differently: the bridge op is "shutdown", the console
    // command "DoExit".
    static const Simple s{"Shutdown", "shutdown", "shutdown", "DoExit", "DoExit", "RCON DoExit failed: "};
    co_return co_await send_simple(s, std::move(install_path), std::move(profile_uuid), bridge_limit);
}

[[nodiscard]] awaitable<Result<std::string>> broadcast_to_players(
    std::string install_path, std::string profile_uuid, std::string message,
    std::shared_ptr<database::DatabaseManager> db, Limit bridge_limit) {
    if (auto target = bridge_target(install_path, profile_uuid)) {
        VAM_LOG_DEBUG(kServerManagementCommandChannelLog,
                      "[LOCAL_BRIDGE] Attempting broadcast via Local Bridge for profile {}", profile_uuid);
        // Two failures part ways here: without a database connection the bridge attempt fails and
        // RCON takes over, while an unreadable setting keeps the bridge and uses serverchat.
        auto choose_op = [db, profile_uuid]() -> Result<std::string> {
            VAM_TRY(auto conn, database::DatabaseManager::create_connection(db->db_path()));
            auto row = database::get_arkapi_settings_by_profile(conn, profile_uuid);
            if (!row.ok()) {
                VAM_LOG_WARN(kBridgeCommands,
                             "[LOCAL_BRIDGE] Failed to get ArkAPI settings, defaulting to serverchat: {}",
                             row.error());
                return std::string("serverchat");
            }
            if (*row && (*row)->use_broadcast_command) {
                VAM_LOG_DEBUG(kBridgeCommands, "[LOCAL_BRIDGE] Using broadcast command (white center text)");
                return std::string("broadcast");
            }
            VAM_LOG_DEBUG(kBridgeCommands, "[LOCAL_BRIDGE] Using serverchat (green chat text)");
            return std::string("serverchat");
        };
        auto r = co_await bridge_attempt(std::move(*target), choose_op, message, bridge_limit);
        if (r.ok()) {
            VAM_LOG_INFO(kServerManagementCommandChannelLog,
                         "[LOCAL_BRIDGE] Broadcast successful via Local Bridge");
            co_return std::string("Message sent via Local Bridge");
        }
        VAM_LOG_WARN(kServerManagementCommandChannelLog,
                     "[LOCAL_BRIDGE] Broadcast failed, falling back to RCON: {}", r.error());
    }
    VAM_LOG_DEBUG(kServerManagementCommandChannelLog, "[RCON] Sending broadcast via RCON");
    // The captured shared pointer keeps the database manager alive while the blocking work runs.
    co_return co_await blocking([install_path, message, db]() -> Result<std::string> {
        VAM_TRY(RconConfig config, read_rcon_config(install_path));
        VAM_TRY(auto client, create_rcon_client(config));
        // Looked up only once the client exists, so a configuration or connection error returns
        // without touching the database. The setting is found by install path here, not by the
        // profile uuid the bridge route uses.
        const std::string prefix = broadcast_prefix(install_path, *db);
        auto reply = client->execute(prefix + message);
        if (!reply.ok()) return err("Failed to send message: " + reply.error());
        print_out("RCON message sent successfully: " + message);
        return reply;
    });
}

}  // namespace vam::commands::server_management
