#pragma once
// What the database benchmarks share: a database file of their own in a fresh temporary folder,
// removed with it, a bare SELECT stepped through without reading its rows, the baseline of the
// passes they measure, and the checks that the rows they seed are there: a benchmark whose rows
// failed to go in measures nothing, so it stops with the reason instead.
#include <filesystem>
#include <random>
#include <stdexcept>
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

// The value, or a failure of the benchmark with the error.
template <class T>
T value_or_throw(Result<T> r) {
    if (!r.ok()) throw std::runtime_error(r.error());
    return std::move(r).value();
}
inline void value_or_throw(Status s) {
    if (!s.ok()) throw std::runtime_error(s.error());
}
inline void run_or_throw(database::Connection& c, const std::string& sql) {
    value_or_throw(c.execute_batch(sql));
}

// Fails the benchmark unless `SELECT COUNT(*) FROM <from>` is `expected`.
inline void expect_rows(database::Connection& c, const std::string& from, long long expected) {
    auto st = value_or_throw(c.prepare("SELECT COUNT(*) FROM " + from));
    if (!value_or_throw(st.step())) throw std::runtime_error("no count of " + from);
    const auto n = value_or_throw(st.get_i64(0));
    if (n != expected)
        throw std::runtime_error(from + ": " + std::to_string(n) + " rows, the benchmark needs " +
                                 std::to_string(expected));
}
inline void expect_rows(database::DatabaseManager& manager, const std::string& from, long long expected) {
    value_or_throw(manager.read_blocking([&](database::Connection& c) -> Status {
        expect_rows(c, from, expected);
        return {};
    }));
}

inline Result<int> step_rows(database::DatabaseManager& manager, std::string sql) {
    return manager.read_blocking([&sql](database::Connection& c) -> Result<int> {
        auto st = c.prepare(sql);
        int n = 0;
        while (st.ok() && st->step().value_or(false)) ++n;
        return n;
    });
}

}  // namespace vam::bench
