#include "services/database_wipe/mysql_wipe.hpp"

#include <cstdio>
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

// A value as the dump writes it: NULL, a quoted text ('' and \\ doubled), or X'..' for bytes that
// are not UTF-8 text (or hold NUL, which a client reading the file line by line would cut at).
void append_value(std::string& out, const mysql::Value& v) {
    if (!v) {
        out += "NULL";
        return;
    }
    const std::string_view bytes = *v;
    if (!utils::is_valid_utf8(bytes) || bytes.find('\0') != std::string_view::npos) {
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
        if (c == '\'' || c == '\\') out += c;
        out += c;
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

Status dump_table(mysql::Connection& conn, const std::string& table, DumpFile& file, std::string& out) {
    const std::string name = mysql::quote_identifier(table);
    // A table whose definition cannot be read is left out; the others still make a useful dump.
    auto create = conn.query_two_texts("SHOW CREATE TABLE " + name);
    if (!create.ok() || !*create) return {};
    out += "-- Table: " + comment_name(table) + "\n";
    out += "DROP TABLE IF EXISTS " + name + ";\n";
    out += (*create)->second + ";\n\n";
    bool any = false;
    const std::string insert = "INSERT INTO " + name + " VALUES (";
    auto read =
        conn.for_each_row("SELECT * FROM " + name, [&](const std::vector<mysql::Value>& row) -> Status {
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

}  // namespace

Result<std::string> backup_mysql_database(mysql::Connection& conn, const std::string& database,
                                          const fs::path& folder, std::int64_t now) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return err("Failed to create backup directory: " + platform::os_error_text(ec));
    const std::string file_name = database + "_backup_" + std::to_string(now) + ".sql";
    // The database name becomes part of a file name: one that would leave the folder is refused.
    if (!utils::is_single_path_component(file_name))
        return err("Failed to create backup file: the database name cannot be part of a file name");
    auto tables = conn.query_first_column("SHOW TABLES");
    if (!tables.ok()) return err("Failed to get table list: " + tables.error());

    const fs::path final_path = folder / file_name;
    fs::path part_path = final_path;
    part_path += ".part";
    DumpFile file(part_path);
    VAM_TRY_VOID(file.open());
    const std::string db = mysql::quote_identifier(database);
    std::string out = "-- Database backup: " + comment_name(database) + "\n";
    out += "-- Created: " + std::to_string(now) + "\n\n";
    out += "CREATE DATABASE IF NOT EXISTS " + db + ";\n";
    out += "USE " + db + ";\n\n";
    for (const auto& table : *tables) VAM_TRY_VOID(dump_table(conn, table, file, out));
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
        const std::string db = mysql::quote_identifier(entry.database);
        if (auto s = conn.execute("DROP DATABASE IF EXISTS " + db); !s.ok())
            return err("Failed to drop database " + entry.database + ": " + s.error());
        result += "  Dropped entire database: " + entry.database + " (" + std::to_string(n) + " tables)\n";
        if (auto s = conn.execute("CREATE DATABASE " + db); !s.ok())
            return err("Failed to recreate database " + entry.database + ": " + s.error());
        result += "  Recreated empty database: " + entry.database + "\n";
        return {};
    }

    // The server's own spelling of `wanted`: exact, else the one name equal but for letter case
    // (as a server on a case-insensitive file system treats it); none when the server has no such
    // table.
    static std::optional<std::string> listed(const std::vector<std::string>& tables,
                                             const std::string& wanted) {
        std::optional<std::string> folded;
        for (const auto& t : tables) {
            if (t == wanted) return t;
            if (!folded && rcon_text::ascii_lower(t) == rcon_text::ascii_lower(wanted)) folded = t;
        }
        return folded;
    }

    Status tables() {
        VAM_TRY_VOID(dump());
        auto present = conn.query_first_column("SHOW TABLES");
        if (!present.ok()) return err("Failed to get table list: " + present.error());
        std::uint32_t dropped = 0;
        std::uint64_t total = 0;
        std::vector<std::string> failed;
        for (const auto& table : entry.tables) {
            VAM_LOG_INFO(kLogModule, "[DB_WIPE] Processing table: {}", table);
            std::uint64_t rows = 0;
            Status drop;
            if (auto name = listed(*present, table)) {
                const std::string quoted = mysql::quote_identifier(*name);
                auto count = conn.query_u64("SELECT COUNT(*) FROM " + quoted);
                rows = count.ok() && *count ? **count : 0;
                drop = conn.execute("DROP TABLE IF EXISTS " + quoted);
            }
            if (drop.ok()) {
                total += rows;
                ++dropped;
                result += "  Dropped table: " + table + " (" + std::to_string(rows) + " rows)\n";
                VAM_LOG_INFO(kLogModule, "[DB_WIPE] Dropped table {} with {} rows", table, rows);
            } else {
                VAM_LOG_ERROR(kLogModule, "[DB_WIPE] Failed to drop table {}: {}", table, drop.error());
                result += "  Failed to drop table " + table + ": " + drop.error() + "\n";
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
