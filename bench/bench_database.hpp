#pragma once
// What the database benchmarks share: a database file of their own in a fresh temporary folder,
// removed with it, and a bare SELECT stepped through without reading its rows, the baseline of
// the passes they measure.
#include <filesystem>
#include <random>
#include <string>

#include "database/db_manager.hpp"
#include "database/schema.hpp"

namespace vam::bench {

struct DatabaseFolder {
    std::filesystem::path dir;
    std::string path;  // the database file in it

    explicit DatabaseFolder(const std::string& prefix) {
        std::random_device rd;
        dir = std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(rd()));
        std::filesystem::create_directories(dir);
        path = (dir / database::kDatabaseFileName).string();
    }
    ~DatabaseFolder() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    DatabaseFolder(const DatabaseFolder&) = delete;
    DatabaseFolder& operator=(const DatabaseFolder&) = delete;

    // The schema made anew, for filling before the manager opens the file.
    database::Connection create() const { return std::move(database::init_database(path)).value(); }
};

inline Result<int> step_rows(database::DatabaseManager& manager, std::string sql) {
    return manager.read_blocking([&sql](database::Connection& c) -> Result<int> {
        auto st = c.prepare(sql);
        int n = 0;
        while (st.ok() && st->step().value_or(false)) ++n;
        return n;
    });
}

}  // namespace vam::bench
