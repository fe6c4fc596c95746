// The RCON manager's command pools and their weighted items.
#include "database/rcon_manager.hpp"
#include "database/rows.hpp"
#include "database/time_text.hpp"

namespace vam::database {

namespace {

constexpr const char* kPoolColumns =
    "SELECT id, name, description, min_commands, max_commands, grace_period_ms, created_at\n"
    "         FROM rcon_command_pools";

Result<CommandPool> read_pool_row(const Statement& st) {
    CommandPool p;
    VAM_TRY(p.id, st.get_i64(0));
    VAM_TRY(p.name, st.get_text(1));
    VAM_TRY(p.description, st.get_opt_text(2));
    VAM_TRY(p.min_commands, st.get_i64(3));
    VAM_TRY(p.max_commands, st.get_i64(4));
    VAM_TRY(p.grace_period_ms, st.get_i64(5));
    VAM_TRY(p.created_at, st.get_i64(6));
    return p;
}

Result<std::vector<CommandPoolItem>> pool_items(Connection& conn, std::int64_t pool_id) {
    return query_rows(
        conn,
        "SELECT id, pool_id, command, weight FROM rcon_command_pool_items "
        "WHERE pool_id = ?1 ORDER BY id ASC",
        [](const Statement& st) -> Result<CommandPoolItem> {
            CommandPoolItem item;
            VAM_TRY(item.id, st.get_i64(0));
            VAM_TRY(item.pool_id, st.get_i64(1));
            VAM_TRY(item.command, st.get_text(2));
            VAM_TRY(item.weight, st.get_i64(3));
            return item;
        },
        pool_id);
}

// A pool with its items.
Result<CommandPool> read_pool_with_items(Connection& conn, const Statement& st) {
    VAM_TRY(CommandPool pool, read_pool_row(st));
    VAM_TRY(pool.items, pool_items(conn, pool.id));
    return pool;
}

}  // namespace

Result<std::optional<CommandPool>> get_command_pool(Connection& conn, std::int64_t pool_id) {
    return query_first_row(
        conn, std::string(kPoolColumns) + " WHERE id = ?1",
        [&](const Statement& st) { return read_pool_with_items(conn, st); }, pool_id);
}

Result<std::vector<CommandPool>> get_command_pools(Connection& conn) {
    return query_rows(conn, std::string(kPoolColumns) + " ORDER BY name ASC",
                      [&](const Statement& st) { return read_pool_with_items(conn, st); });
}

Result<std::int64_t> insert_command_pool(Connection& conn, const CreateCommandPoolRequest& pool) {
    VAM_TRY_VOID(conn.execute(
        "INSERT INTO rcon_command_pools (name, description, min_commands, max_commands, grace_period_ms, "
        "created_at)\n         VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
        pool.name, pool.description, pool.min_commands, pool.max_commands, pool.grace_period_ms,
        unix_seconds_now()));
    return conn.last_insert_rowid();
}

Status update_command_pool(Connection& conn, const UpdateCommandPoolRequest& pool) {
    VAM_TRY_VOID(conn.execute(
        "UPDATE rcon_command_pools SET name = ?1, description = ?2, min_commands = ?3, "
        "max_commands = ?4, grace_period_ms = ?5 WHERE id = ?6",
        pool.name, pool.description, pool.min_commands, pool.max_commands, pool.grace_period_ms, pool.id));
    return {};
}

Status replace_pool_items(Connection& conn, std::int64_t pool_id,
                          const std::vector<CommandPoolItemInput>& items) {
    VAM_TRY_VOID(conn.execute("DELETE FROM rcon_command_pool_items WHERE pool_id = ?1", pool_id));
    VAM_TRY(
        Statement st,
        conn.prepare("INSERT INTO rcon_command_pool_items (pool_id, command, weight) VALUES (?1, ?2, ?3)"));
    for (const auto& item : items) {
        st.reset();
        st.bind_all(pool_id, item.command, item.weight);
        VAM_TRY_VOID(st.run());
    }
    return {};
}

Status delete_command_pool(Connection& conn, std::int64_t pool_id) {
    for (const char* sql : {"DELETE FROM rcon_command_pool_items WHERE pool_id = ?1",
                            // Left active, a row would send its label ("[Pool] name") as a console command.
                            "UPDATE rcon_scheduled_commands SET command_pool_id = NULL, is_active = 0 WHERE "
                            "command_pool_id = ?1",
                            "DELETE FROM rcon_command_pools WHERE id = ?1"})
        VAM_TRY_VOID(conn.execute(sql, pool_id));
    return {};
}

}  // namespace vam::database
