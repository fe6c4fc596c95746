#include "services/database_wipe/mysql_wipe.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <system_error>
#include <vector>

#include "logging/log.hpp"
#include "platform/os_error.hpp"
#include "utils/ini_encoding.hpp"
#include "utils/path_component.hpp"
#include "utils/rcon_text.hpp"

namespace vam::database_wipe {

namespace fs = std::filesystem;

std::string wipe_label(const DatabaseWipeConfig& entry) {
    if (entry.name) return *entry.name;
    return entry.database + "@" + entry.host;
}

std::string wipe_lock_key(const DatabaseWipeConfig& entry) {
    std::string host = rcon_text::ascii_lower(entry.host);
    if (host == "127.0.0.1") host = "localhost";
    for (char& c : host)
        if (c == '.' || c == ':') c = '_';
    std::string database = rcon_text::ascii_lower(entry.database);
    for (char& c : database)
        if (c == '.') c = '_';
    return "db_wipe_" + host + "_" + std::to_string(entry.port) + "_" + database;
}

mysql::ConnectParams connect_params(const DatabaseWipeConfig& entry) {
    return {entry.host, entry.port, entry.user, entry.password, entry.database};
}

namespace {

// ---- The dump file.

// A name in a comment line: line breaks as blanks, so the comment stays one line.
std::string comment_name(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c == '\n' || c == '\r') c = ' ';
    return out;
}

// A value as the dump writes it: NULL, a quoted text, or X'..' for bytes that are not UTF-8 text.
// Inside the quotes a quote is doubled and a backslash, NUL, CR, LF and Ctrl-Z are escaped, as the
// server's own dump tool writes them: the client reads its input line by line and would drop a CR
// before an LF, cut at a NUL, or take Ctrl-Z for the end of the input on Windows.
void append_value(std::string& out, const mysql::Value& v) {
    if (!v) {
        out += "NULL";
        return;
    }
    const std::string_view bytes = *v;
    if (!utils::is_valid_utf8(bytes)) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        out += "X'";
        for (unsigned char c : bytes) {
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
        out += '\'';
        return;
    }
    out += '\'';
    for (char c : bytes) {
        switch (c) {
            case '\'':
                out += "''";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\0':
                out += "\\0";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\x1A':
                out += "\\Z";
                break;
            default:
                out += c;
        }
    }
    out += '\'';
}

class DumpFile {
  public:
    explicit DumpFile(fs::path path) : path_(std::move(path)) {}
    ~DumpFile() {
        if (f_) std::fclose(f_);
        if (!done_) {
            std::error_code ec;
            fs::remove(path_, ec);
        }
    }
    Status open() {
        f_ = std::fopen(path_.c_str(), "wb");
        if (!f_) return err("Failed to create backup file: " + platform::os_error_text(errno));
        // A player database: for its owner only (its folder is already).
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
        if (ec) return err("Failed to create backup file: " + platform::os_error_text(ec));
        return {};
    }
    // Buffers up to a block, then writes.
    Status write(std::string& text, bool force = false) {
        if (!force && text.size() < (1u << 20)) return {};
        if (!text.empty() && std::fwrite(text.data(), 1, text.size(), f_) != text.size())
            return err("Failed to write backup: " + platform::os_error_text(errno));
        text.clear();
        return {};
    }
    Status finish(std::string& text, const fs::path& final_path) {
        VAM_TRY_VOID(write(text, true));
        if (std::fflush(f_) != 0) return err("Failed to write backup: " + platform::os_error_text(errno));
        std::fclose(f_);
        f_ = nullptr;
        std::error_code ec;
        fs::rename(path_, final_path, ec);
        if (ec) return err("Failed to write backup: " + platform::os_error_text(ec));
        done_ = true;
        return {};
    }

  private:
    fs::path path_;
    std::FILE* f_ = nullptr;
    bool done_ = false;
};

// The columns an INSERT names: every column of the table but the generated ones, which the server
// computes and refuses values for. None when the server does not say (the INSERT then names none).
std::optional<std::vector<std::string>> stored_columns(mysql::Connection& conn, const std::string& database,
                                                       const std::string& table) {
    std::vector<std::string> names;
    auto read = conn.for_each_row(
        "SELECT COLUMN_NAME, EXTRA FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = " +
            conn.literal(database) + " AND TABLE_NAME = " + conn.literal(table) +
            " ORDER BY ORDINAL_POSITION",
        [&](const std::vector<mysql::Value>& row) -> Status {
            if (row.size() < 2 || !row[0]) return {};
            const std::string extra = rcon_text::ascii_lower(std::string(row[1].value_or("")));
            // "VIRTUAL GENERATED", "STORED GENERATED" (MySQL's "DEFAULT_GENERATED" is an ordinary
            // column with an expression as its default).
            const bool generated = extra.find("generated") != std::string::npos &&
                                   extra.find("default_generated") == std::string::npos;
            if (!generated) names.emplace_back(*row[0]);
            return {};
        });
    if (!read.ok() || names.empty()) return std::nullopt;
    return names;
}

// A name the server lists in the database, and whether it is a view (else a table of any kind).
struct ListedName {
    std::string name;
    bool view = false;
};

Result<std::vector<ListedName>> list_tables(mysql::Connection& conn) {
    std::vector<ListedName> out;
    VAM_TRY_VOID(conn.for_each_row("SHOW FULL TABLES", [&](const std::vector<mysql::Value>& row) -> Status {
        if (row.empty() || !row[0]) return {};
        out.push_back({std::string(*row[0]), row.size() > 1 && row[1] == std::string_view("VIEW")});
        return {};
    }));
    return out;
}

Status dump_table(mysql::Connection& conn, const std::string& database, const std::string& table,
                  DumpFile& file, std::string& out) {
    const std::string name = mysql::quote_identifier(table);
    // A table whose definition cannot be read is left out; the others still make a useful dump.
    auto create = conn.query_two_texts("SHOW CREATE TABLE " + name);
    if (!create.ok() || !*create) return {};
    out += "-- Table: " + comment_name(table) + "\n";
    out += "DROP TABLE IF EXISTS " + name + ";\n";
    out += (*create)->second + ";\n\n";
    std::string columns = "*";
    std::string insert = "INSERT INTO " + name + " VALUES (";
    if (auto stored = stored_columns(conn, database, table)) {
        columns.clear();
        for (const auto& c : *stored) columns += (columns.empty() ? "" : ", ") + mysql::quote_identifier(c);
        insert = "INSERT INTO " + name + " (" + columns + ") VALUES (";
    }
    bool any = false;
    auto read = conn.for_each_row("SELECT " + columns + " FROM " + name,
                                  [&](const std::vector<mysql::Value>& row) -> Status {
                                      if (!any) out += "-- Data for table: " + comment_name(table) + "\n";
                                      any = true;
                                      out += insert;
                                      for (std::size_t i = 0; i < row.size(); ++i) {
                                          if (i) out += ", ";
                                          append_value(out, row[i]);
                                      }
                                      out += ");\n";
                                      return file.write(out);
                                  });
    if (!read.ok()) {
        if (read.error().rfind("Failed to write backup: ", 0) == 0) return read;
        return err("Failed to read table " + table + ": " + read.error());
    }
    if (any) out += "\n";
    return {};
}

// The views in an order that loads: each after the views it reads from. The server's text of a
// view's query names each table or view it reads as `database`.`name`.
std::vector<std::string> views_in_load_order(mysql::Connection& conn, const std::string& database,
                                             std::vector<std::string> pending) {
    std::map<std::string, std::string> query_of;
    (void)conn.for_each_row(
        "SELECT TABLE_NAME, VIEW_DEFINITION FROM information_schema.VIEWS WHERE TABLE_SCHEMA = " +
            conn.literal(database),
        [&](const std::vector<mysql::Value>& row) -> Status {
            if (row.size() >= 2 && row[0] && row[1]) query_of[std::string(*row[0])] = std::string(*row[1]);
            return {};
        });
    const std::string prefix = mysql::quote_identifier(database) + ".";
    std::vector<std::string> ordered;
    while (!pending.empty()) {
        const auto ready = std::find_if(pending.begin(), pending.end(), [&](const std::string& view) {
            const std::string& query = query_of[view];
            return std::none_of(pending.begin(), pending.end(), [&](const std::string& other) {
                return other != view &&
                       query.find(prefix + mysql::quote_identifier(other)) != std::string::npos;
            });
        });
        // Views cannot read each other in a circle; should the text mislead, the rest keep the
        // server's order.
        const auto next = ready == pending.end() ? pending.begin() : ready;
        ordered.push_back(std::move(*next));
        pending.erase(next);
    }
    return ordered;
}

// The server keeps a view whose table, column or function has gone since, and shows it with
// warning 1356; its creation statement would stop the dump's load. The server's words for it, with
// what its check of the view names as missing; none for a view that reads what it names.
std::optional<std::string> invalid_view(mysql::Connection& conn, const std::string& name) {
    std::optional<std::string> said;
    (void)conn.for_each_row("SHOW WARNINGS", [&](const std::vector<mysql::Value>& row) -> Status {
        if (!said && row.size() >= 3 && row[1] == std::string_view("1356") && row[2]) said.emplace(*row[2]);
        return {};
    });
    if (!said) return std::nullopt;
    std::string causes;
    (void)conn.for_each_row("CHECK TABLE " + name, [&](const std::vector<mysql::Value>& row) -> Status {
        if (row.size() < 4 || !row[3] || rcon_text::ascii_lower(std::string(row[2].value_or(""))) != "error")
            return {};
        const std::string text(*row[3]);
        if (text != *said && text != "Corrupt") causes += (causes.empty() ? "" : "; ") + text;
        return {};
    });
    return causes.empty() ? *said : *said + " (" + causes + ")";
}

// A view is its creation statement alone: its rows are those of its tables, dumped with them.
Status dump_view(mysql::Connection& conn, const std::string& view, std::string& out) {
    const std::string name = mysql::quote_identifier(view);
    auto create = conn.query_two_texts("SHOW CREATE VIEW " + name);
    if (!create.ok()) return err("Failed to read view " + view + ": " + create.error());
    if (!*create) return err("Failed to read view " + view + ": the server showed no definition");
    if (auto invalid = invalid_view(conn, name)) return err("Failed to read view " + view + ": " + *invalid);
    out += "-- View: " + comment_name(view) + "\n";
    out += "DROP VIEW IF EXISTS " + name + ";\n";
    out += (*create)->second + ";\n\n";
    return {};
}

// ---- Stored programs: routines, triggers and events.

// One value per column of the first row (none for NULL); none when no row came back.
using Row = std::vector<std::optional<std::string>>;
Result<std::optional<Row>> first_row(mysql::Connection& conn, const std::string& sql) {
    std::optional<Row> first;
    VAM_TRY_VOID(conn.for_each_row(sql, [&](const std::vector<mysql::Value>& row) -> Status {
        if (first) return {};
        first.emplace();
        for (const auto& v : row) first->push_back(v ? std::optional<std::string>(*v) : std::nullopt);
        return {};
    }));
    return first;
}

// A delimiter the client finds first right after `statement` and nowhere inside it.
std::string delimiter_for(const std::string& statement) {
    std::string d = ";;";
    for (const char* other : {"$$", "//"})
        if ((statement + d).find(d) != statement.size()) d = other;
    while ((statement + d).find(d) != statement.size()) d += '#';
    return d;
}

struct Program {
    std::string kind;  // as SQL names it: "FUNCTION", "PROCEDURE", "TRIGGER", "EVENT", ...
    std::string name;
    std::size_t statement_column;  // of its SHOW CREATE row; the SQL mode is column 1
    std::optional<std::size_t> time_zone_column;
};

// A program as the server shows it, loaded under the SQL mode (and, for an event, the time zone)
// it was made with and between delimiters of its own, since its body holds semicolons. The
// definer stays as the server reports it.
Status dump_program(mysql::Connection& conn, const Program& p, std::string& out) {
    const std::string name = mysql::quote_identifier(p.name);
    std::string kind = rcon_text::ascii_lower(p.kind);
    auto shown = first_row(conn, "SHOW CREATE " + p.kind + " " + name);
    if (!shown.ok()) return err("Failed to read " + kind + " " + p.name + ": " + shown.error());
    const auto& row = *shown;
    const auto column = [&](std::size_t i) { return row && row->size() > i ? (*row)[i] : std::nullopt; };
    const auto statement = column(p.statement_column);
    const auto mode = column(1);
    // The server hides a routine's text from a user who may not read it, giving NULL.
    if (!statement || !mode)
        return err("Failed to read " + kind + " " + p.name + ": its definition is not shown to this user");
    out += "-- " + std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(kind[0])))) +
           kind.substr(1) + ": " + comment_name(p.name) + "\n";
    out += "SET @SAVED_SQL_MODE = @@SQL_MODE, SQL_MODE = " + conn.literal(*mode) + ";\n";
    const auto zone = p.time_zone_column ? column(*p.time_zone_column) : std::nullopt;
    if (zone) out += "SET @SAVED_TIME_ZONE = @@TIME_ZONE, TIME_ZONE = " + conn.literal(*zone) + ";\n";
    out += "DROP " + p.kind + " IF EXISTS " + name + ";\n";
    const std::string d = delimiter_for(*statement);
    out += "DELIMITER " + d + "\n" + *statement + d + "\nDELIMITER ;\n";
    if (zone) out += "SET TIME_ZONE = @SAVED_TIME_ZONE;\n";
    out += "SET SQL_MODE = @SAVED_SQL_MODE;\n\n";
    return {};
}

// Functions, procedures and packages, as the server lists them for the database.
Result<std::vector<Program>> routines_of(mysql::Connection& conn, const std::string& database) {
    std::vector<Program> out;
    auto read = conn.for_each_row(
        "SELECT ROUTINE_TYPE, ROUTINE_NAME FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = " +
            conn.literal(database) + " ORDER BY ROUTINE_TYPE, ROUTINE_NAME",
        [&](const std::vector<mysql::Value>& row) -> Status {
            if (row.size() < 2 || !row[0] || !row[1]) return {};
            const std::string type(*row[0]);
            // The kind goes into SQL text: only the server's own words.
            if (type != "FUNCTION" && type != "PROCEDURE" && type != "PACKAGE" && type != "PACKAGE BODY")
                return err("Failed to read routine " + std::string(*row[1]) + ": unknown kind " + type);
            out.push_back({type, std::string(*row[1]), 2, std::nullopt});
            return {};
        });
    if (!read.ok())
        return err(read.error().rfind("Failed to read ", 0) == 0
                       ? read.error()
                       : "Failed to read routines: " + read.error());
    return out;
}

// Triggers in the order they fire, table by table: made in that order they keep it.
Result<std::vector<Program>> triggers_of(mysql::Connection& conn, const std::string& database) {
    auto names = conn.query_first_column(
        "SELECT TRIGGER_NAME FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = " +
        conn.literal(database) +
        " ORDER BY EVENT_OBJECT_TABLE, ACTION_TIMING, EVENT_MANIPULATION, ACTION_ORDER");
    if (!names.ok()) return err("Failed to read triggers: " + names.error());
    std::vector<Program> out;
    for (auto& n : *names) out.push_back({"TRIGGER", std::move(n), 2, std::nullopt});
    return out;
}

// SHOW EVENTS, unlike the information schema, refuses a user who may not see the events rather
// than listing none: such a dump would lose them unseen.
Result<std::vector<Program>> events_of(mysql::Connection& conn) {
    std::vector<Program> out;
    auto read = conn.for_each_row("SHOW EVENTS", [&](const std::vector<mysql::Value>& row) -> Status {
        if (row.size() >= 2 && row[1]) out.push_back({"EVENT", std::string(*row[1]), 3, 2});
        return {};
    });
    if (!read.ok()) return err("Failed to read events: " + read.error());
    return out;
}

// " CHARACTER SET x COLLATE y" of the database as the server has it; empty when it cannot say.
std::string database_charset_clause(mysql::Connection& conn, const std::string& database) {
    auto found = conn.query_two_texts(
        "SELECT DEFAULT_CHARACTER_SET_NAME, DEFAULT_COLLATION_NAME FROM information_schema.SCHEMATA "
        "WHERE SCHEMA_NAME = " +
        conn.literal(database));
    if (!found.ok() || !*found) return {};
    auto plain = [](const std::string& n) {
        if (n.empty()) return false;
        for (char c : n)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
        return true;
    };
    const auto& [charset, collation] = **found;
    if (!plain(charset) || !plain(collation)) return {};
    return " CHARACTER SET " + charset + " COLLATE " + collation;
}

}  // namespace

Result<std::string> backup_mysql_database(mysql::Connection& conn, const std::string& database,
                                          const fs::path& folder, std::int64_t now) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!ec) fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    if (ec) return err("Failed to create backup directory: " + platform::os_error_text(ec));
    const std::string file_name = database + "_backup_" + std::to_string(now) + ".sql";
    // The database name becomes part of a file name: one that would leave the folder is refused.
    if (!utils::is_single_path_component(file_name))
        return err("Failed to create backup file: the database name cannot be part of a file name");
    auto listed = list_tables(conn);
    if (!listed.ok()) return err("Failed to get table list: " + listed.error());
    // TIMESTAMP columns read as UTC, so a load on a server of another time zone keeps their times.
    const bool utc = conn.execute("SET time_zone = '+00:00'").ok();

    const fs::path final_path = folder / file_name;
    fs::path part_path = final_path;
    part_path += ".part";
    DumpFile file(part_path);
    VAM_TRY_VOID(file.open());
    const std::string db = mysql::quote_identifier(database);
    std::string out = "-- Database backup: " + comment_name(database) + "\n";
    out += "-- Created: " + std::to_string(now) + "\n\n";
    // Before any name is read: the client's own character set (that of its locale) would
    // otherwise take every non-ASCII byte of the file for another character.
    out += "SET NAMES utf8mb4;\n";
    // Tables come in the server's order, so a foreign key may name one not made yet; the checks come
    // back on at the end. A stored 0 of an AUTO_INCREMENT column stays 0, and TIMESTAMP columns are
    // read in the time zone they were written in.
    out += "SET @OLD_FOREIGN_KEY_CHECKS = @@FOREIGN_KEY_CHECKS, FOREIGN_KEY_CHECKS = 0;\n";
    out += "SET @OLD_SQL_MODE = @@SQL_MODE, SQL_MODE = 'NO_AUTO_VALUE_ON_ZERO';\n";
    if (utc) out += "SET @OLD_TIME_ZONE = @@TIME_ZONE, TIME_ZONE = '+00:00';\n";
    out += "CREATE DATABASE IF NOT EXISTS " + db + database_charset_clause(conn, database) + ";\n";
    out += "USE " + db + ";\n\n";
    // Tables with their rows first, so that every view finds what it reads.
    std::vector<std::string> views;
    for (const auto& table : *listed) {
        if (table.view)
            views.push_back(table.name);
        else
            VAM_TRY_VOID(dump_table(conn, database, table.name, file, out));
    }
    // Routines before the views that call them; triggers after the rows, so that loading the rows
    // fires none of them.
    VAM_TRY(const auto routines, routines_of(conn, database));
    VAM_TRY(const auto triggers, triggers_of(conn, database));
    VAM_TRY(const auto events, events_of(conn));
    for (const auto& routine : routines) VAM_TRY_VOID(dump_program(conn, routine, out));
    for (const auto& view : views_in_load_order(conn, database, std::move(views)))
        VAM_TRY_VOID(dump_view(conn, view, out));
    for (const auto& trigger : triggers) VAM_TRY_VOID(dump_program(conn, trigger, out));
    for (const auto& event : events) VAM_TRY_VOID(dump_program(conn, event, out));
    if (utc) out += "SET TIME_ZONE = @OLD_TIME_ZONE;\n";
    out += "SET SQL_MODE = @OLD_SQL_MODE;\n";
    out += "SET FOREIGN_KEY_CHECKS = @OLD_FOREIGN_KEY_CHECKS;\n";
    VAM_TRY_VOID(file.finish(out, final_path));
    return file_name;
}

namespace {

// ---- The wipe of one entry, after its lock is held.

struct EntryWipe {
    const DatabaseWipeConfig& entry;
    const std::string& label;
    const std::optional<fs::path>& dump_folder;
    std::int64_t now;
    mysql::Connection& conn;
    std::string result;

    // With a dump folder the dump must succeed before anything is dropped.
    Status dump() {
        if (!dump_folder) return {};
        VAM_LOG_INFO(kLogModule, "[DB_WIPE] Creating database backup to: {}", dump_folder->string());
        auto file = backup_mysql_database(conn, entry.database, *dump_folder, now);
        if (!file.ok()) {
            VAM_LOG_ERROR(kLogModule, "[DB_WIPE] Backup failed: {}", file.error());
            return err("Backup failed: " + file.error());
        }
        result += "  Backup created: " + *file + "\n";
        return {};
    }

    Status whole_database() {
        const auto count =
            conn.query_u64("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = " +
                           conn.literal(entry.database));
        const std::uint64_t n = count.ok() && *count ? **count : 0;
        VAM_LOG_INFO(kLogModule, "[DB_WIPE] Dropping entire database: {} ({} tables)", entry.database, n);
        VAM_TRY_VOID(dump());
        // Made again as it was, not with the server's defaults.
        const std::string charset = database_charset_clause(conn, entry.database);
        const std::string db = mysql::quote_identifier(entry.database);
        if (auto s = conn.execute("DROP DATABASE IF EXISTS " + db); !s.ok())
            return err("Failed to drop database " + entry.database + ": " + s.error());
        result += "  Dropped entire database: " + entry.database + " (" + std::to_string(n) + " tables)\n";
        if (auto s = conn.execute("CREATE DATABASE " + db + charset); !s.ok())
            return err("Failed to recreate database " + entry.database + ": " + s.error());
        result += "  Recreated empty database: " + entry.database + "\n";
        return {};
    }

    // The server's own spelling of `wanted`: the same name, or, where the server says names of
    // tables compare without regard to case (lower_case_table_names 1 or 2), the one equal but for
    // letter case; none when the server has no such table or view.
    static std::optional<ListedName> listed(const std::vector<ListedName>& tables, const std::string& wanted,
                                            bool fold_case) {
        std::optional<ListedName> folded;
        for (const auto& t : tables) {
            if (t.name == wanted) return t;
            if (fold_case && !folded && rcon_text::ascii_lower(t.name) == rcon_text::ascii_lower(wanted))
                folded = t;
        }
        return folded;
    }

    // Drops one listed name: a view as a view (its rows are its tables'), a table with its count of
    // rows. A name the server does not list counts as dropped, with no rows.
    Status drop_listed(const std::optional<ListedName>& found, std::uint64_t& rows) {
        rows = 0;
        if (!found) return {};
        const std::string quoted = mysql::quote_identifier(found->name);
        if (found->view) return conn.execute("DROP VIEW IF EXISTS " + quoted);
        auto count = conn.query_u64("SELECT COUNT(*) FROM " + quoted);
        rows = count.ok() && *count ? **count : 0;
        return conn.execute("DROP TABLE IF EXISTS " + quoted);
    }

    Status tables() {
        VAM_TRY_VOID(dump());
        auto present = list_tables(conn);
        if (!present.ok()) return err("Failed to get table list: " + present.error());
        // Unknown counts as case-sensitive: a name is then dropped only when it matches exactly.
        const auto case_rule = conn.query_u64("SELECT @@lower_case_table_names");
        const bool fold_case = case_rule.ok() && *case_rule && **case_rule != 0;
        std::uint32_t dropped = 0;
        std::uint64_t total = 0;
        std::vector<std::string> failed;
        for (const auto& table : entry.tables) {
            VAM_LOG_INFO(kLogModule, "[DB_WIPE] Processing table: {}", table);
            const auto found = listed(*present, table, fold_case);
            const bool view = found && found->view;
            std::uint64_t rows = 0;
            const Status drop = drop_listed(found, rows);
            if (drop.ok() && view) {
                ++dropped;
                result += "  Dropped view: " + table + "\n";
                VAM_LOG_INFO(kLogModule, "[DB_WIPE] Dropped view {}", table);
            } else if (drop.ok()) {
                total += rows;
                ++dropped;
                result += "  Dropped table: " + table + " (" + std::to_string(rows) + " rows)\n";
                VAM_LOG_INFO(kLogModule, "[DB_WIPE] Dropped table {} with {} rows", table, rows);
            } else {
                const char* kind = view ? "view" : "table";
                VAM_LOG_ERROR(kLogModule, "[DB_WIPE] Failed to drop {} {}: {}", kind, table, drop.error());
                result += std::string("  Failed to drop ") + kind + " " + table + ": " + drop.error() + "\n";
                failed.push_back(table);
            }
        }
        if (!failed.empty()) {
            std::string names;
            for (const auto& f : failed) names += (names.empty() ? "" : ", ") + f;
            return err("Partially completed. Dropped " + std::to_string(dropped) + " tables (" +
                       std::to_string(total) + " rows), failed to drop " + std::to_string(failed.size()) +
                       " tables: " + names);
        }
        result += "  Successfully dropped " + std::to_string(dropped) + " tables (" + std::to_string(total) +
                  " total rows)\n";
        return {};
    }
};

Result<std::string> wipe_locked(const DatabaseWipeConfig& entry, const std::string& label,
                                const std::optional<fs::path>& dump_folder, std::int64_t now) {
    VAM_LOG_INFO(kLogModule, "[DB_WIPE] Starting database wipe for: {}", label);
    auto conn = mysql::Connection::open(connect_params(entry));
    if (!conn.ok()) return err("Failed to create database connection: " + conn.error());
    EntryWipe wipe{entry, label, dump_folder, now, *conn, {}};
    VAM_TRY_VOID(entry.drop_entire_database ? wipe.whole_database() : wipe.tables());
    VAM_LOG_INFO(kLogModule, "[DB_WIPE] Database wipe completed for: {}", label);
    return std::move(wipe.result);
}

}  // namespace

Result<std::string> wipe_mysql_database(const DatabaseWipeConfig& entry,
                                        const std::optional<fs::path>& dump_folder, MarkerManager markers,
                                        std::int64_t now) {
    if (!entry.enabled) return std::string("Database wipe disabled for this config");
    const std::string label = wipe_label(entry);
    const std::string key = wipe_lock_key(entry);
    auto claimed = markers.claim_database_wipe(key);
    if (!claimed.ok()) {
        VAM_LOG_INFO(kLogModule, "[DB_WIPE] Acquiring lock for database: {}", label);
        VAM_LOG_ERROR(kLogModule, "[DB_WIPE] Failed to acquire lock for {}: {}", label, claimed.error());
        return err("Failed to acquire database lock: " + claimed.error());
    }
    if (!*claimed) {
        VAM_LOG_WARN(kLogModule,
                     "[DB_WIPE] Database {} is already being wiped by another server, skipping...", label);
        return std::string(kSkippedLine);
    }
    VAM_LOG_INFO(kLogModule, "[DB_WIPE] Acquiring lock for database: {}", label);
    auto result = wipe_locked(entry, label, dump_folder, now);
    if (auto released = markers.mark_database_wipe_inactive(key); released.ok())
        VAM_LOG_INFO(kLogModule, "[DB_WIPE] Released lock for database: {}", label);
    else
        VAM_LOG_ERROR(kLogModule, "[DB_WIPE] Failed to release lock for {}: {}", label, released.error());
    return result;
}

}  // namespace vam::database_wipe
