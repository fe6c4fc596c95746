#pragma once
// The database file: the settings every connection runs, and the initialiser that opens the file
// for general use and creates or brings up to date every table of the application, in one fixed
// order, each time it runs.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/sqlite.hpp"

namespace vam::database {

inline constexpr const char* kDatabaseFileName = "velkor_ark_manager.db";

// 5 s busy timeout, write-ahead log, full sync, foreign keys, 2 MiB page cache. The busy timeout
// comes first: the journal mode already reads the file, and meets the locks of the other
// connections at work on it.
inline constexpr const char* kConnectionSettings =
    "PRAGMA busy_timeout = 5000; PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL; "
    "PRAGMA foreign_keys = ON; PRAGMA cache_size = -2048;";

Status apply_connection_settings(Connection& conn);

// The settings keys seeded on every run (a key that exists keeps its value), in seeding order.
const std::vector<std::pair<std::string_view, std::string_view>>& seeded_settings();

// Opens the file (creating it when missing), applies the connection settings and runs every table
// step. Failure is the first database error met, unchanged; the connection is then closed.
Result<Connection> init_database(const std::string& path);

// A further connection on a file that init_database has brought up to date in this run: opened with
// the connection settings only. Running the table steps again from every service's connection made
// the start-up's connections write to the file all at once; a missing file gets init_database.
Result<Connection> open_initialised_database(const std::string& path);

}  // namespace vam::database
