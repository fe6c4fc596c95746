#pragma once
// What an application test does with the running application: its commands called over the page
// server the way the pages call them, and its database file read and written on connections of the
// test's own (each waiting out the application's writes).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "database/schema.hpp"
#include "database_fixture.hpp"
#include "model/json.hpp"
#include "running_app.hpp"

namespace vam::testing {

// The reply body; a refusal (whose status must say so) gives "ERR " and its text.
inline std::string app_call(RunningApp& app, const std::string& command, const Json& args = Json::object()) {
    auto [status, body] = app.invoke(command, json_write(args));
    if (status == 200) return body;
    EXPECT_GE(status, 400) << command << ": " << body;
    auto j = Json::parse(body, nullptr, false);
    return "ERR " + (j.is_string() ? j.get<std::string>() : body);
}

// The rows of a query on the database file, waiting out the application's own writes.
inline std::string app_sql(const std::filesystem::path& db_path, const std::string& query) {
    auto conn = database::Connection::open(db_path.string());
    if (!conn.ok()) return conn.error();
    (void)conn->execute_batch("PRAGMA busy_timeout = 5000; PRAGMA foreign_keys = ON");
    return test::query_rows(*conn, query);
}

}  // namespace vam::testing

namespace vam::test {

struct AppCalls {
    testing::RunningApp& app;
    std::filesystem::path db_path = app.home / database::kDatabaseFileName;

    std::string call(const std::string& command, const Json& args = Json::object()) const {
        return testing::app_call(app, command, args);
    }
    Json call_json(const std::string& command, const Json& args = Json::object()) const {
        const auto body = call(command, args);
        EXPECT_NE(body.rfind("ERR ", 0), 0u) << command << ": " << body;
        return body.rfind("ERR ", 0) == 0 ? Json() : Json::parse(body);
    }
    std::string sql(const std::string& query) const { return testing::app_sql(db_path, query); }
    void run(const std::string& statements) const {
        auto conn = database::Connection::open(db_path.string());
        ASSERT_TRUE(conn.ok()) << conn.error();
        exec(*conn, "PRAGMA busy_timeout = 5000; PRAGMA foreign_keys = ON;" + statements);
    }
};

}  // namespace vam::test
