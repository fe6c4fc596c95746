// The RCON manager's rows: command history, preset commands and server groups.
#include "database/rcon_manager.hpp"
#include "database/rows.hpp"
#include "database/time_text.hpp"

namespace vam::database {

// An integer counts as true when it is not zero; text counts only as exactly "1" or "true", so
// "TRUE" and "yes" read as false. The result is a plain bool, not a Result, so an odd flag cannot
// fail its row and, through read_rows, the whole list.
bool lenient_flag(const Statement& st, int column) {
    if (auto n = st.get_i64(column); n.ok()) return *n != 0;
    if (auto t = st.get_text(column); t.ok()) return *t == "1" || *t == "true";
    return false;  // NULL, a real, a blob
}

// ---- Command history.

namespace {

// At most `cap` bytes, cut before a UTF-8 sequence that would not fit whole.
std::string cut_text(const std::string& text, std::size_t cap) {
    // Past this line text[cap] exists, so the loop below may look at the first byte that would be
    // dropped.
    if (text.size() <= cap) return text;
    // Stepping back while the first dropped byte is a continuation byte (10xxxxxx) lands on the
    // start of a sequence. With cap 4 and "abc€", whose euro sign fills bytes 3 to 5, byte 4 is a
    // continuation byte, so end falls to 3 and "abc" is kept.
    std::size_t end = cap;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

}  // namespace

// Both texts are cut to their caps before they are stored, so get_command_history may return less
// than was passed in here. A missing profile_uuid is stored as NULL.
Result<std::int64_t> insert_command_history(Connection& conn, const std::optional<std::string>& profile_uuid,
                                            const std::string& command, const std::string& response,
                                            bool success, const std::string& execution_type) {
    VAM_TRY_VOID(
        conn.execute("INSERT INTO rcon_command_history (profile_uuid, command, response, success, "
                     "timestamp, execution_type)\nVALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                     profile_uuid, cut_text(command, kHistoryCommandCap),
                     cut_text(response, kHistoryResponseCap), success, unix_seconds_now(), execution_type));
    // The trimming goes by id, not by timestamp. With id 1200 and, say, 1000 kept rows, the ids up
    // to 200 are deleted and at most 1000 rows stay; while id is no greater than the kept count,
    // the bound is zero or less and matches no positive id.
    const auto id = conn.last_insert_rowid();
    // The history keeps its newest rows only.
    VAM_TRY_VOID(conn.execute("DELETE FROM rcon_command_history WHERE id <= ?1", id - kHistoryKeptRows));
    return id;
}

Result<std::vector<CommandHistoryEntry>> get_command_history(Connection& conn,
                                                             const std::optional<std::string>& profile_uuid,
                                                             std::optional<std::uint32_t> limit,
                                                             std::optional<std::uint32_t> offset) {
    std::string sql =
        "SELECT id, profile_uuid, command, response, success, timestamp, execution_type\n"
        "                     FROM rcon_command_history";
    // This is the one placeholder in the text, so it has index 1, and the bind below must hang on
    // the same condition.
    if (profile_uuid) sql += " WHERE profile_uuid = ?";
    sql += " ORDER BY timestamp DESC";
    // Unsigned numbers written into the text cannot change the statement.
    if (limit) {
        sql += " LIMIT " + std::to_string(*limit);
        // SQLite's grammar takes OFFSET only after LIMIT, so an offset given without a limit is
        // ignored.
        if (offset) sql += " OFFSET " + std::to_string(*offset);
    }
    VAM_TRY(Statement st, conn.prepare(sql));
    if (profile_uuid) st.bind(1, *profile_uuid);
    // The column numbers follow the SELECT list above, counted from 0; a change to one needs the
    // same change to the other. A column that fails to convert ends the read with an error, not
    // with a shorter list.
    return read_rows(st, [](const Statement& st) -> Result<CommandHistoryEntry> {
        CommandHistoryEntry e;
        VAM_TRY(e.id, st.get_i64(0));
        VAM_TRY(e.profile_uuid, st.get_opt_text(1));
        VAM_TRY(e.command, st.get_text(2));
        VAM_TRY(e.response, st.get_text(3));
        e.success = lenient_flag(st, 4);
        VAM_TRY(e.timestamp, st.get_i64(5));
        VAM_TRY(e.execution_type, st.get_text(6));
        return e;
    });
}

// Returns the number of rows deleted, which is 0 for an empty history.
Result<int> clear_command_history(Connection& conn) {
    return conn.execute("DELETE FROM rcon_command_history");
}

// ---- Preset commands.

Result<std::vector<PresetCommand>> get_preset_commands(Connection& conn, bool include_system) {
    std::string sql =
        "SELECT id, name, command, description, is_system, created_at\n"
        "                     FROM rcon_preset_commands";
    if (!include_system) sql += " WHERE is_system = 0";
    // System presets hold 1 and user presets 0, so the descending order puts the system ones
    // first, with names sorted inside both blocks.
    sql += " ORDER BY is_system DESC, name ASC";
    return query_rows(conn, sql, [](const Statement& st) -> Result<PresetCommand> {
        PresetCommand p;
        VAM_TRY(p.id, st.get_i64(0));
        VAM_TRY(p.name, st.get_text(1));
        VAM_TRY(p.command, st.get_text(2));
        VAM_TRY(p.description, st.get_opt_text(3));
        p.is_system = lenient_flag(st, 4);
        VAM_TRY(p.created_at, st.get_i64(5));
        return p;
    });
}

Result<std::int64_t> create_preset_command(Connection& conn, const std::string& name,
                                           const std::string& command,
                                           const std::optional<std::string>& description) {
    // The 0 for is_system is written into the statement, so no argument of this function can make
    // a system preset.
    VAM_TRY_VOID(
        conn.execute("INSERT INTO rcon_preset_commands (name, command, description, is_system, created_at)\n"
                     "         VALUES (?1, ?2, ?3, 0, ?4)",
                     name, command, description, unix_seconds_now()));
    return conn.last_insert_rowid();
}

// Leaves is_system and created_at as they are. An absent description overwrites the stored one
// with NULL, and an id that matches no row still counts as success.
Status update_preset_command(Connection& conn, std::int64_t id, const std::string& name,
                             const std::string& command, const std::optional<std::string>& description) {
    VAM_TRY_VOID(
        conn.execute("UPDATE rcon_preset_commands\n"
                     "         SET name = ?1, command = ?2, description = ?3\n"
                     "         WHERE id = ?4",
                     name, command, description, id));
    return {};
}

Status delete_preset_command(Connection& conn, std::int64_t id) {
    VAM_TRY_VOID(conn.execute("DELETE FROM rcon_preset_commands WHERE id = ?1", id));
    return {};
}

// ---- Server groups.

Result<std::vector<std::string>> get_group_member_uuids(Connection& conn, std::int64_t group_id) {
    // The query has no ORDER BY, so callers cannot count on any order of the members. An unknown
    // group gives an empty list.
    return query_rows(
        conn, "SELECT profile_uuid FROM rcon_server_group_members WHERE group_id = ?1",
        [](const Statement& st) { return st.get_text(0); }, group_id);
}

Result<std::vector<ServerGroup>> get_server_groups(Connection& conn) {
    return query_rows(conn,
                      "SELECT g.id, g.name, g.description, g.color, g.created_at\n"
                      "         FROM rcon_server_groups g\n"
                      "         ORDER BY g.name ASC",
                      [&](const Statement& st) -> Result<ServerGroup> {
                          ServerGroup g;
                          VAM_TRY(g.id, st.get_i64(0));
                          VAM_TRY(g.name, st.get_text(1));
                          VAM_TRY(g.description, st.get_opt_text(2));
                          VAM_TRY(g.color, st.get_opt_text(3));
                          VAM_TRY(g.created_at, st.get_i64(4));
                          // Runs a second query on the same connection while the outer one is
                          // still being stepped, which SQLite allows for separate statements. It
                          // costs one query per group, and a failure here fails the whole list.
                          VAM_TRY(g.members, get_group_member_uuids(conn, g.id));
                          return g;
                      });
}

Result<std::int64_t> insert_server_group(Connection& conn, const std::string& name,
                                         const std::optional<std::string>& description,
                                         const std::optional<std::string>& color) {
    VAM_TRY_VOID(
        conn.execute("INSERT INTO rcon_server_groups (name, description, color, created_at)\n"
                     "         VALUES (?1, ?2, ?3, ?4)",
                     name, description, color, unix_seconds_now()));
    return conn.last_insert_rowid();
}

Status update_server_group(Connection& conn, std::int64_t id, const std::string& name,
                           const std::optional<std::string>& description,
                           const std::optional<std::string>& color) {
    VAM_TRY_VOID(
        conn.execute("UPDATE rcon_server_groups SET name = ?1, description = ?2, color = ?3 WHERE id = ?4",
                     name, description, color, id));
    return {};
}

// OR IGNORE turns a clash with a uniqueness rule of the table into a success that adds nothing. It
// does not cover a foreign key violation, which SQLite still reports as an error.
Status add_group_member(Connection& conn, std::int64_t group_id, const std::string& profile_uuid) {
    VAM_TRY_VOID(
        conn.execute("INSERT OR IGNORE INTO rcon_server_group_members (group_id, profile_uuid)\n"
                     "         VALUES (?1, ?2)",
                     group_id, profile_uuid));
    return {};
}

// Both columns must match, so the profile keeps its memberships in other groups. A pair that is
// not stored is no error.
Status remove_group_member(Connection& conn, std::int64_t group_id, const std::string& profile_uuid) {
    VAM_TRY_VOID(
        conn.execute("DELETE FROM rcon_server_group_members WHERE group_id = ?1 AND profile_uuid = ?2",
                     group_id, profile_uuid));
    return {};
}

Status delete_server_group(Connection& conn, std::int64_t group_id) {
    // The member rows go first, so that none of them refers to the group when its own row is
    // deleted.
    VAM_TRY_VOID(conn.execute("DELETE FROM rcon_server_group_members WHERE group_id = ?1", group_id));
    VAM_TRY_VOID(conn.execute("DELETE FROM rcon_server_groups WHERE id = ?1", group_id));
    return {};
}

}  // namespace vam::database
