#pragma once
// What the database benchmarks share: a database file of their own in a fresh temporary folder,
// removed with it, the profiles their rows belong to, one fixture per size kept for the rounds, a
// bare SELECT stepped through without reading its rows, the baseline of the passes they measure,
// the checks that the rows they seed are there (a benchmark whose rows failed to go in measures
// nothing, so it stops with the reason instead), and a pass run to its end as a command runs.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include "database/db_manager.hpp"
#include "database/schema.hpp"
#include "runtime/start_here.hpp"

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

// `SELECT COUNT(*) FROM <from>`, for a check made inside a benchmark's loop.
inline Result<std::int64_t> count_rows(database::DatabaseManager& manager, const std::string& from) {
    return manager.read_blocking([&](database::Connection& c) -> Result<std::int64_t> {
        VAM_TRY(auto st, c.prepare("SELECT COUNT(*) FROM " + from));
        VAM_TRY(const bool row, st.step());
        if (!row) return err("no count of " + from);
        return st.get_i64(0);
    });
}

inline std::string profile_uuid(int i) {
    return "profile-" + std::to_string(i);
}

// Profiles 0 to count - 1: "profile-<i>", named "Server <i>", installed in "/srv/profile-<i>".
inline void insert_profiles(database::Connection& c, int count) {
    for (int i = 0; i < count; ++i)
        value_or_throw(c.execute("INSERT INTO profiles (uuid, name, install_path) VALUES (?1, ?2, ?3)",
                                 profile_uuid(i), "Server " + std::to_string(i), "/srv/" + profile_uuid(i)));
}

// The fixture of one size, made at its first use and kept, so that every benchmark of that size
// works on the same seeded file.
template <class Fixture>
Fixture& fixture_of(int size) {
    static std::map<int, std::unique_ptr<Fixture>> made;
    auto& f = made[size];
    if (!f) f = std::make_unique<Fixture>(size);
    return *f;
}

[[nodiscard]] inline awaitable<void> result_into(awaitable<Status> task, std::promise<Status>* p) {
    p->set_value(co_await std::move(task));
}

// The task to its end, started here as the runtime starts a command: its first steps on this thread.
inline Status run_here(awaitable<Status> task) {
    std::promise<Status> done;
    auto result = done.get_future();
    start_here(result_into(std::move(task), &done), [&done](std::exception_ptr e) {
        if (e) done.set_exception(e);
    });
    return result.get();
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
