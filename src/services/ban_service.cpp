/*
 * Runs a periodic pass with three steps in a fixed order: send the queued commands, kick listed
 * players who have a ban, clear expired bans. The queue and the kicks both walk the profiles and
 * skip a server that reachable() rejects. Queue rows carry the state of the work between passes: a
 * row is marked "executing" before its command goes out, then becomes "completed", "pending" again
 * or "failed". Database writes are jobs handed to db_manager_, while console calls go through
 * blocking(). last_kicks_ is the memory the kick step keeps between passes, guarded by kicks_m_.
 */
#include "services/ban_service.hpp"

#include <algorithm>

#include "database/ban_management.hpp"
#include "database/profiles.hpp"
#include "ipc/event_list.hpp"
#include "ipc/events.hpp"
#include "model/json.hpp"
#include "runtime/periodic.hpp"
#include "utils/console.hpp"

namespace vam {

namespace {

using database::Connection;

// Returns an owned string, so the result does not depend on the buffer that `s` views. Blank or
// empty input gives an empty string.
std::string trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    // Both positions are inclusive, hence the + 1: for " ab " first is 1 and last is 2, so two
    // characters are taken.
    return std::string(s.substr(first, last - first + 1));
}

// A write job whose failure text starts with `prefix`.
database::WriteJob queue_status_job(std::int64_t id, std::string status, std::optional<std::string> message,
                                    std::string prefix) {
    // The job owns its strings, because it may run after the caller's temporaries are gone.
    return [id, status = std::move(status), message = std::move(message),
            prefix = std::move(prefix)](Connection& c) -> Status {
        if (auto r = database::update_queue_entry_status(c, id, status, message); !r.ok())
            return err(prefix + r.error());
        return {};
    };
}

}  // namespace

std::vector<ListedPlayer> parse_listed_players(std::string_view reply) {
    std::vector<ListedPlayer> out;
    std::size_t pos = 0;
    // `<=` lets pos equal the size, where substr still yields an empty view. An empty reply or one
    // ending in a newline therefore gives one empty line, which the comma test drops, and the next
    // pos is past the end.
    while (pos <= reply.size()) {
        auto end = reply.find('\n', pos);
        // The last line may come without a newline; it then runs to the end of the reply.
        if (end == std::string_view::npos) end = reply.size();
        auto line = reply.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const auto comma = line.find(',');
        // A line without a comma cannot hold a name and an id, so prose in the reply is passed
        // over.
        if (comma == std::string_view::npos) continue;
        auto name = line.substr(0, comma);
        // The server numbers its lines: "0. Name, id".
        if (auto dot = name.find(". "); dot != std::string_view::npos) name = name.substr(dot + 2);
        auto eosid = trim(line.substr(comma + 1));
        // The length is tested after trimming, so padding cannot lift a short id to 32 bytes.
        if (eosid.size() < 32) continue;
        out.push_back({trim(name), std::move(eosid)});
    }
    return out;
}

BanService::BanService(ipc::AppHandle app, std::shared_ptr<database::DatabaseManager> db_manager,
                       MarkerManager markers, ServerStatusLookup status,
                       std::shared_ptr<RconConnectivityService> connectivity,
                       std::shared_ptr<ServerConsole> console)
    : print_out([](std::string_view line) { print_line_out(line); }),
      print_err([](std::string_view line) { print_line_err(line); }),
      app_(std::move(app)),
      db_manager_(std::move(db_manager)),
      markers_(std::move(markers)),
      status_(std::move(status)),
      connectivity_(std::move(connectivity)),
      console_(std::move(console)) {}

// The flag is claimed before the requeue: a second start that got as far as the requeue would put
// back rows the running loop is just sending. A refused start therefore changes no row.
awaitable<Status> BanService::start() {
    if (MarkerManager::read_flag(markers_.ban_service_running))
        co_return vam::err("Ban service is already running");
    VAM_CO_TRY_VOID(MarkerManager::claim_flag(markers_.ban_service_running, "ban_service_running",
                                              "Ban service is already running"));
    // A command under way when the process ended left its row "executing"; it goes out again (a ban
    // or unban sent twice does no harm).
    auto requeued = std::make_shared<int>(0);
    // A write job returns only a Status, so the count comes out through the shared `requeued`. A
    // failure here is printed and the service starts all the same.
    if (auto r = co_await db_manager_->execute_write([requeued](Connection& c) -> Status {
            auto n = database::requeue_executing_entries(c);
            if (!n.ok()) return vam::err("Failed to requeue interrupted ban commands: " + n.error());
            *requeued = *n;
            return {};
        });
        !r.ok())
        print_err(r.error());
    else if (*requeued > 0)
        print_out("Requeued " + std::to_string(*requeued) + " interrupted ban commands");
    print_out("Ban service started");
    (void)ipc::emit::ban_service_started(app_, {});
    // The spawned lambda holds a shared_ptr to the service, so the loop does not rely on the
    // caller keeping it alive.
    spawn([self = shared_from_this()]() -> awaitable<void> { co_await self->run_monitor_loop(); },
          "ban service");
    co_return Status{};
}

awaitable<void> BanService::run_monitor_loop() {
    auto self = shared_from_this();
    co_await run_periodically(
        PeriodicSchedule(period, MissedTicks::OneThenGrid),
        [self] {
            // Clearing ban_service_running is what ends the loop: the next check prints the line
            // and returns false.
            if (MarkerManager::read_flag(self->markers_.ban_service_running)) return true;
            self->print_out("Ban service monitoring loop ended");
            return false;
        },
        [self]() -> awaitable<void> { co_await self->run_pass(); });
}

// Each step reports its own error and the next one still runs, so a queue that cannot be read does
// not hold up the kicks or the expiry.
awaitable<void> BanService::run_pass() {
    if (auto r = co_await process_ban_queue(); !r.ok()) print_err("Error processing ban queue: " + r.error());
    if (auto r = co_await monitor_banned_players(); !r.ok())
        print_err("Error monitoring banned players: " + r.error());
    // The expiry runs on a connection of its own, so it never waits for the shared read connection.
    auto cleaned = co_await blocking([path = db_manager_->db_path(), now = clock.unix_seconds()] {
        return database::cleanup_expired_bans_on_own_connection(path, now);
    });
    if (!cleaned.ok()) {
        print_err("Error cleaning up expired bans: " + cleaned.error());
    } else if (*cleaned > 0) {
        print_out("Cleaned up " + std::to_string(*cleaned) + " expired bans");
        (void)ipc::emit::expired_bans_cleaned(app_, {*cleaned});
    }
}

// Both tests must pass: the status lookup says Online and the connectivity service has a positive
// answer. Without a lookup or a connectivity service the result is false.
bool BanService::reachable(const Profile& profile) {
    const auto status = status_ ? status_(profile.tracking_id) : std::nullopt;
    if (status != ServerStatus::Online) return false;
    // Comparing with optional(true) treats "not known yet" and "known to fail" alike: both leave
    // the server out of this pass.
    return connectivity_ && connectivity_->get_status(profile.uuid) == std::optional<bool>(true);
}

// Walks the servers one after another and each server's entries in the order the query gave them.
// A failed read of the profiles or of one server's entries ends the method, and what is left waits
// for the next pass; a failure on a single entry only moves on to the next entry.
awaitable<Status> BanService::process_ban_queue() {
    auto profiles = co_await db_manager_->read([](Connection& c) -> Result<std::vector<Profile>> {
        auto r = database::get_all_profiles(c);
        if (!r.ok()) return vam::err("Failed to list profiles: " + r.error());
        return r;
    });
    if (!profiles.ok()) co_return vam::err(profiles.take_error());

    for (const auto& profile : *profiles) {
        // Entries of an unreachable server are not touched, so downtime uses up none of their
        // retries.
        if (!reachable(profile)) continue;
        auto entries = co_await db_manager_->read(
            [uuid = profile.uuid](Connection& c) -> Result<std::vector<database::BanQueueEntry>> {
                auto r = database::get_pending_queue_entries(c, uuid);
                if (!r.ok()) return vam::err("Failed to get queue entries: " + r.error());
                return r;
            });
        if (!entries.ok()) co_return vam::err(entries.take_error());

        for (const auto& entry : *entries) {
            // With the default minimum of 20 s, an entry queued at 1000 is skipped by a pass at
            // 1015 and taken by one at 1030.
            if (clock.unix_seconds() - entry.queued_at < minimum_age) continue;
            // The mark must be stored before the command goes out, since start() finds interrupted
            // commands by it. If the write fails, nothing is sent.
            if (auto r = co_await db_manager_->execute_write(queue_status_job(
                    entry.id, "executing", std::nullopt, "Failed to update queue entry status: "));
                !r.ok()) {
                print_err("Failed to update queue entry status: " + r.error());
                continue;
            }
            std::string command;
            if (entry.command_type == "ban") {
                command = "BanPlayer " + entry.eosid;
            } else if (entry.command_type == "unban") {
                command = "UnbanPlayer " + entry.eosid;
            } else {
                // Nothing will ever send it; left "executing" it would sit there unexplained.
                const auto message = "Unknown command type: " + entry.command_type;
                // The same text goes to standard error and into the row, so the reason can be read
                // there later.
                print_err(message);
                if (auto r = co_await db_manager_->execute_write(queue_status_job(
                        entry.id, "failed", message, "Failed to mark queue entry as failed: "));
                    !r.ok())
                    print_err("Failed to mark queue entry as failed: " + r.error());
                continue;
            }

            auto sent = co_await execute_rcon_command(profile.uuid, command);
            if (sent.ok()) {
                // The command has already gone out, so a failed write is only printed; the event
                // and the success line still follow.
                if (auto r = co_await db_manager_->execute_write(queue_status_job(
                        entry.id, "completed", std::nullopt, "Failed to mark queue entry as completed: "));
                    !r.ok())
                    print_err("Failed to mark queue entry as completed: " + r.error());
                (void)ipc::emit::ban_command_executed(
                    app_,
                    {.command = command, .eosid = entry.eosid, .server_uuid = profile.uuid, .success = true});
                print_out("Executed ban command for server " + profile.name + ": " + command);
                continue;
            }
            const auto failure = sent.error();
            // The count goes up in the database only; entry.retry_count below is still the value
            // read at the start of the pass.
            if (auto r = co_await db_manager_->execute_write(
                    [id = entry.id](Connection& c) { return database::increment_queue_retry_count(c, id); });
                !r.ok())
                print_err("Failed to increment retry count: " + r.error());
            // With a limit of 3, an entry read with count 0, 1 or 2 goes back to "pending" and one
            // read with 3 becomes "failed". Counting from 0, that makes four sends in all.
            if (entry.retry_count < kRetryLimit) {
                if (auto r = co_await db_manager_->execute_write(queue_status_job(
                        entry.id, "pending", failure, "Failed to mark queue entry as pending: "));
                    !r.ok())
                    print_err("Failed to mark queue entry as pending: " + r.error());
            } else if (auto r = co_await db_manager_->execute_write(queue_status_job(
                           entry.id, "failed", failure, "Failed to mark queue entry as failed: "));
                       !r.ok()) {
                print_err("Failed to mark queue entry as failed: " + r.error());
            }
            print_err("Failed to execute ban command: " + failure);
        }
    }
    (void)co_await db_manager_->execute_write([now = clock.unix_seconds()](Connection& c) {
        return database::cleanup_completed_queue_entries(c, now);
    });
    co_return Status{};
}

// For each reachable server it lists the players, looks up their bans in one read and kicks those
// whose ban covers this server. Failures on one server or player do not stop the others; only the
// first two reads end the method with an error.
awaitable<Status> BanService::monitor_banned_players() {
    // Only whether there is any: the bans that matter are looked up per listed player.
    auto any = co_await db_manager_->read([](Connection& c) -> Result<bool> {
        auto r = database::has_active_bans(c);
        if (!r.ok()) return vam::err("Failed to get active bans: " + r.error());
        return r;
    });
    if (!any.ok()) co_return vam::err(any.take_error());
    // With no active ban there is nobody to kick, so no console is asked for its players.
    if (!*any) co_return Status{};

    auto profiles = co_await db_manager_->read([](Connection& c) -> Result<std::vector<Profile>> {
        auto r = database::get_all_profiles(c);
        if (!r.ok()) return vam::err("Failed to list profiles: " + r.error());
        return r;
    });
    if (!profiles.ok()) co_return vam::err(profiles.take_error());

    for (const auto& profile : *profiles) {
        if (!reachable(profile)) continue;
        auto players = co_await list_online_players(profile.uuid);
        // The error is dropped without a line of its own; the server is asked again on the next
        // pass.
        if (!players.ok()) continue;
        // The server's players looked up in one read, on one prepared statement.
        std::vector<std::string> eosids;
        eosids.reserve(players->size());
        // The order matters: the answers are matched to the players by index below.
        for (const auto& p : *players) eosids.push_back(p.eosid);
        auto found = co_await db_manager_->read(
            [eosids = std::move(eosids), uuid = profile.uuid, now = clock.unix_seconds()](Connection& c) {
                return database::get_player_bans(c, eosids, uuid, now);
            });
        if (!found.ok()) {
            print_err("Failed to look up bans of the players on server " + profile.name + ": " +
                      found.error());
            continue;
        }
        for (std::size_t i = 0; i < players->size(); ++i) {
            const auto& player = (*players)[i];
            // This relies on get_player_bans giving one slot per id in the order asked, empty
            // where the player has no ban.
            const auto& ban = (*found)[i];
            if (!ban) continue;
            // The lookup matches the scope as a substring; only an exact uuid of the list counts.
            const auto& scope = ban->server_uuids;
            // The scope is either the word "all" or a JSON list of uuids. For a profile "a1" the
            // list ["a12"] matches as a substring, but std::find compares whole strings and the
            // ban is skipped. Text that does not parse as a list counts as not covering the
            // server.
            if (scope != "all") {
                auto listed = json_parse_vec_string(scope);
                if (!listed.ok() || std::find(listed->begin(), listed->end(), profile.uuid) == listed->end())
                    continue;
            }
            {
                // The key joins player and server, so a kick on one server does not delay one on
                // another.
                const auto key = player.eosid + "_" + profile.uuid;
                // The block ends the lock before the co_await below, so the mutex is not held
                // while the console is at work.
                std::lock_guard l(kicks_m_);
                const auto now = clock.unix_seconds();
                // With the default spacing of 60 s, a kick tried at 1000 blocks passes at 1015,
                // 1030 and 1045; at 1060 the difference is no longer below 60 and the player may
                // be kicked again.
                if (auto it = last_kicks_.find(key);
                    it != last_kicks_.end() && now - it->second < kick_spacing)
                    continue;
                // Recorded before the command is sent, so a failed kick also counts and is not
                // repeated before the spacing has passed.
                last_kicks_[key] = now;
            }
            auto kicked = co_await execute_rcon_command(profile.uuid, "kickplayer " + player.eosid);
            if (!kicked.ok()) {
                print_err("Failed to kick banned player " + player.name + ": " + kicked.error());
                continue;
            }
            print_out("Kicked banned player " + player.name + " from server " + profile.name);
            (void)ipc::emit::banned_player_kicked(app_, {.ban_reason = ban->ban_reason,
                                                         .eosid = player.eosid,
                                                         .player_name = player.name,
                                                         .server_uuid = profile.uuid});
        }
    }
    co_return Status{};
}

awaitable<Result<std::vector<ListedPlayer>>> BanService::list_online_players(
    const std::string& profile_uuid) {
    // The lambda takes its own copies of the console pointer and the uuid, so it does not reach
    // back into the service.
    auto reply = co_await blocking(
        [console = console_, profile_uuid] { return console->send_logged(profile_uuid, "ListPlayers"); });
    if (!reply.ok()) co_return vam::err("Failed to get player list: RCON command failed: " + reply.error());
    if (!reply->success) co_return vam::err("Failed to get player list: " + reply->message);
    co_return parse_listed_players(reply->response_body);
}

// Two kinds of failure become one error: the call itself failing, which gets a prefix, and a reply
// that reports no success, whose message is passed on as it is. process_ban_queue stores that text
// in the queue row.
awaitable<Result<std::string>> BanService::execute_rcon_command(const std::string& profile_uuid,
                                                                const std::string& command) {
    auto reply = co_await blocking([console = console_, profile_uuid, command] {
        return console->send_for_profile(profile_uuid, command);
    });
    if (!reply.ok()) co_return vam::err("RCON command failed: " + reply.error());
    if (!reply->success) co_return vam::err(reply->message);
    co_return std::move(reply->response_body);
}

// The connectivity service and the console are fetched from the context here, so they have to be
// registered first.
void build_ban_service(SetupContext& ctx) {
    ctx.manage(std::make_shared<BanService>(ctx.app, ctx.db_manager, ctx.markers, server_status_lookup(ctx),
                                            ctx.get<RconConnectivityService>(), ctx.get<ServerConsole>()));
}

// A refused or failed start is printed and goes no further, so the launch carries on without the
// service.
[[nodiscard]] awaitable<void> start_ban_service_at_launch(SetupContext ctx) {
    if (auto r = co_await ctx.get<BanService>()->start(); !r.ok())
        print_line_err("Failed to start ban service: " + r.error());
}

}  // namespace vam
