#pragma once
// The MySQL part of a server wipe: one `database_wipes` entry dropped whole (and made again empty)
// or table by table (a listed view dropped as a view), after a plain SQL dump of the whole
// database when the wipe keeps backups. Two wipes that name the same database never work on it at
// once: the later one skips it.
//
// Names reach SQL only quoted (backticks, each inner backtick doubled), a table of the entry only
// when the server lists it under that exact name (or, on a server whose table names ignore letter
// case, under that name in any case); values go as the client library's escaped literals. The
// password is never logged and never part of a result or error text. A whole database is made
// again with the character set and collation it had.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "markers/server_state.hpp"
#include "model/stored_json.hpp"
#include "runtime/result.hpp"
#include "services/database_wipe/mysql_client.hpp"

namespace vam::database_wipe {

inline constexpr const char* kLogModule = "commands::database_wipe_commands";
inline constexpr const char* kSkippedLine =
    "  Skipped: Database is currently being wiped by another server\n";

// `name` when present, else "{database}@{host}".
std::string wipe_label(const DatabaseWipeConfig& entry);
// "db_wipe_{host}_{port}_{database}": lower case, the loopback names one, "." and ":" of the host
// and "." of the database as "_".
std::string wipe_lock_key(const DatabaseWipeConfig& entry);

mysql::ConnectParams connect_params(const DatabaseWipeConfig& entry);

// The result lines of the entry (each "  ...\n"), or its error. With `dump_folder`, a dump that
// fails fails the entry before anything is dropped. `now` names the dump file (whole seconds since
// 1970-01-01 UTC).
Result<std::string> wipe_mysql_database(const DatabaseWipeConfig& entry,
                                        const std::optional<std::filesystem::path>& dump_folder,
                                        MarkerManager markers, std::int64_t now);

// Writes "{database}_backup_{now}.sql" into `folder` (made when missing, 0700) and returns that
// name. Rows stream from the server into "<name>.part" (0600), renamed when whole: a failed dump
// leaves no .sql file. The dump loads with the standard client whatever its locale: it sets its
// own character set (utf8mb4), turns foreign-key checks off until its end, names the columns of
// its INSERTs (generated ones left out), escapes NUL, CR, LF and Ctrl-Z, and writes values that
// are not UTF-8 text as X'...' literals. Tables come first with their rows; then the functions
// and procedures, each view as its creation statement alone (after the views it reads from), the
// triggers (after the rows, so the load fires none) and the events, each program with the definer,
// SQL mode (and an event's time zone) the server reports and between DELIMITER lines. A view,
// routine or trigger whose definition the user may not read, or events it may not list, fail the
// dump.
Result<std::string> backup_mysql_database(mysql::Connection& conn, const std::string& database,
                                          const std::filesystem::path& folder, std::int64_t now);

}  // namespace vam::database_wipe
