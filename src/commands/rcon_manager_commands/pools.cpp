// Command pools: the stored pools, the weighted draw of one run's commands, and a run on servers
// with the pool's pause between consecutive commands.
#include <algorithm>
#include <limits>

#include "commands/rcon_manager_commands.hpp"
#include "commands/rcon_manager_commands/replies.hpp"
#include "platform/random.hpp"
#include "services/rcon_scheduler_service/scheduled_rows.hpp"

namespace vam::commands {

namespace {

using ipc::RconManagerResponse;
using rcon_manager_detail::envelope;
using rcon_manager_detail::kRconManagerCommandsRepliesLog;
using rcon_manager_detail::sorted;
using u128 = unsigned __int128;

Err pool_database_error(const std::string& cause) {
    return err("Database error: " + cause);
}

// A uniformly distributed number in [0, bound), bound > 0; weights are summed in 128 bits, so the
// bound may lie beyond 64.
u128 uniform_below(u128 bound, std::mt19937_64& random) {
    constexpr u128 k64 = u128{1} << 64;
    if (bound <= k64) {
        std::uniform_int_distribution<std::uint64_t> d(0, static_cast<std::uint64_t>(bound - 1));
        return d(random);
    }
    // Rejection keeps the draw even: only the largest multiple of `bound` below 2^128 is used.
    const u128 limit = std::numeric_limits<u128>::max() - std::numeric_limits<u128>::max() % bound;
    for (;;) {
        const u128 x = (static_cast<u128>(random()) << 64) | random();
        if (x < limit) return x % bound;
    }
}

}  // namespace

std::vector<std::string> select_pool_commands(const database::CommandPool& pool, std::mt19937_64& random) {
    std::vector<std::string> out;
    if (pool.items.empty()) return out;
    const auto n = static_cast<std::int64_t>(pool.items.size());
    const std::int64_t lower = std::max<std::int64_t>(pool.min_commands, 1);
    const std::int64_t upper = std::min(std::max(pool.max_commands, lower), n);
    std::int64_t count = upper;
    if (upper > lower) count = std::uniform_int_distribution<std::int64_t>(lower, upper)(random);

    struct Candidate {
        const std::string* command;
        u128 weight;
    };
    std::vector<Candidate> candidates;
    candidates.reserve(pool.items.size());
    for (const auto& item : pool.items)
        candidates.push_back({&item.command, static_cast<u128>(std::max<std::int64_t>(item.weight, 1))});
    while (static_cast<std::int64_t>(out.size()) < count) {
        u128 total = 0;
        for (const auto& c : candidates) total += c.weight;
        const u128 r = uniform_below(total, random);
        u128 sum = 0;
        auto chosen = candidates.begin();
        for (; chosen != candidates.end(); ++chosen) {
            sum += chosen->weight;
            if (sum > r) break;
        }
        out.push_back(*chosen->command);
        candidates.erase(chosen);
    }
    return out;
}

namespace rcon_manager_commands {

[[nodiscard]] awaitable<Result<RconManagerResponse<SortedList<CommandPool>>>> get_rcon_command_pools(
    State<DbConn> db) {
    co_return co_await with_db(
        db.ptr, [](database::Connection& c) -> Result<RconManagerResponse<SortedList<CommandPool>>> {
            auto pools = database::get_command_pools(c);
            if (!pools.ok()) return pool_database_error(pools.error());
            return envelope("Command pools retrieved successfully", sorted(std::move(*pools)));
        });
}

[[nodiscard]] awaitable<Result<RconManagerResponse<std::int64_t>>> create_rcon_command_pool(
    CreateCommandPoolRequest request, State<DbConn> db) {
    VAM_LOG_INFO(kRconManagerCommandsRepliesLog, "[RCON-MANAGER] Creating command pool: name='{}'",
                 request.name);
    co_return co_await with_db(
        db.ptr, [request](database::Connection& c) -> Result<RconManagerResponse<std::int64_t>> {
            auto id = database::insert_command_pool(c, request);
            if (!id.ok()) return pool_database_error(id.error());
            if (auto items = database::replace_pool_items(c, *id, request.items); !items.ok())
                return pool_database_error(items.error());
            VAM_LOG_INFO(kRconManagerCommandsRepliesLog,
                         "[RCON-MANAGER] Created command pool '{}' with ID: {}", request.name, *id);
            return envelope("Command pool created successfully", *id);
        });
}

[[nodiscard]] awaitable<Result<RconManagerResponse<NoData>>> update_rcon_command_pool(
    UpdateCommandPoolRequest request, State<DbConn> db) {
    VAM_LOG_INFO(kRconManagerCommandsRepliesLog, "[RCON-MANAGER] Updating command pool: id={}", request.id);
    co_return co_await with_db(
        db.ptr, [request](database::Connection& c) -> Result<RconManagerResponse<NoData>> {
            if (auto done = database::update_command_pool(c, request); !done.ok())
                return pool_database_error(done.error());
            if (auto items = database::replace_pool_items(c, request.id, request.items); !items.ok())
                return pool_database_error(items.error());
            return envelope("Command pool updated successfully");
        });
}

[[nodiscard]] awaitable<Result<RconManagerResponse<NoData>>> delete_rcon_command_pool(std::int64_t id,
                                                                                      State<DbConn> db) {
    VAM_LOG_INFO(kRconManagerCommandsRepliesLog, "[RCON-MANAGER] Deleting command pool: id={}", id);
    co_return co_await with_db(db.ptr, [id](database::Connection& c) -> Result<RconManagerResponse<NoData>> {
        if (auto done = database::delete_command_pool(c, id); !done.ok())
            return pool_database_error(done.error());
        return envelope("Command pool deleted successfully");
    });
}

[[nodiscard]] awaitable<Result<RconManagerResponse<>>> execute_rcon_command_pool(
    ExecuteCommandPoolRequest request, AppHandle app, State<DbConn> db) {
    VAM_LOG_INFO(kRconManagerCommandsRepliesLog, "[RCON-MANAGER] Executing command pool: pool_id={}",
                 request.pool_id);
    const std::int64_t pool_id = request.pool_id;
    VAM_CO_TRY(auto pool,
               co_await with_db(db.ptr, [pool_id](database::Connection& c) -> Result<database::CommandPool> {
                   auto found = database::get_command_pool(c, pool_id);
                   if (!found.ok()) return pool_database_error(found.error());
                   if (!*found) return err("Command pool " + std::to_string(pool_id) + " not found");
                   return std::move(**found);
               }));
    if (pool.items.empty()) co_return err("Command pool has no items");
    const auto selected = select_pool_commands(pool, platform::thread_random());
    VAM_LOG_INFO(kRconManagerCommandsRepliesLog, "[RCON-MANAGER] Selected {} commands from pool '{}': {}",
                 selected.size(), pool.name, rcon_scheduler::quoted_list(selected));

    auto targets = std::move(request.profile_uuids);
    if (request.server_group_id) {
        const std::int64_t group = *request.server_group_id;
        VAM_CO_TRY(
            auto members,
            co_await with_db(db.ptr, [group](database::Connection& c) -> Result<std::vector<std::string>> {
                auto m = database::get_group_member_uuids(c, group);
                if (!m.ok()) return pool_database_error(m.error());
                return m;
            }));
        targets = std::move(members);
    }
    const std::int64_t pause_ms = std::max<std::int64_t>(pool.grace_period_ms, 0);

    Json results = Json::object();
    bool success = false;
    for (std::size_t i = 0; i < selected.size(); ++i) {
        const std::string& command = selected[i];
        if (i > 0 && pause_ms > 0) {
            VAM_LOG_INFO(kRconManagerCommandsRepliesLog,
                         "[RCON-MANAGER] Waiting {}ms grace period before next pool command",
                         pool.grace_period_ms);
            co_await sleep_for(std::chrono::milliseconds(pause_ms));
        }
        auto run = co_await execute_rcon_command_on_servers(app, command, targets, std::string("pool"),
                                                            request.save_world_before_execute, db.ptr);
        if (!run.ok()) {
            VAM_LOG_ERROR(kRconManagerCommandsRepliesLog,
                          "[RCON-MANAGER] Failed to execute pool command '{}': {}", command, run.error());
            continue;
        }
        for (const auto& [uuid, record] : run->results) results[uuid + "__" + command] = to_json(record);
    }
    for (const auto& [key, record] : results.items()) success = success || record["success"] == true;

    Json data{{"pool_name", pool.name}, {"results", std::move(results)}, {"selected_commands", selected}};
    co_return RconManagerResponse<>{
        success, "Executed " + std::to_string(selected.size()) + " commands from pool '" + pool.name + "'",
        json_sorted(data)};
}

}  // namespace rcon_manager_commands

}  // namespace vam::commands
