#pragma once
// What an application test does with the running application: its commands called over the page
// server the way the pages call them, and its database file read and written on connections of the
// test's own (each waiting out the application's writes).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "database/schema.hpp"
#include "database_fixture.hpp"
#include "running_app.hpp"

namespace vam::test {

struct AppCalls {
    testing::RunningApp& app;
    std::filesystem::path db_path = app.home / database::kDatabaseFileName;

    // The reply body; errors carry "ERR " and their status must be a refusal.
    std::string call(const std::string& command, const Json& args = Json::object()) const {
        auto [status, body] = app.invoke(command, json_write(args));
        if (status == 200) return body;
        EXPECT_GE(status, 400) << command << ": " << body;
        return "ERR " + Json::parse(body).get<std::string>();
    }
    Json call_json(const std::string& command, const Json& args = Json::object()) const {
        const auto body = call(command, args);
        EXPECT_NE(body.rfind("ERR ", 0), 0u) << command << ": " << body;
        return body.rfind("ERR ", 0) == 0 ? Json() : Json::parse(body);
    }
    std::string sql(const std::string& query) const {
        auto conn = database::Connection::open(db_path.string());
        if (!conn.ok()) return conn.error();
        (void)conn->execute_batch("PRAGMA busy_timeout = 5000; PRAGMA foreign_keys = ON");
        return query_rows(*conn, query);
    }
    void run(const std::string& statements) const {
        auto conn = database::Connection::open(db_path.string());
        ASSERT_TRUE(conn.ok()) << conn.error();
        exec(*conn, "PRAGMA busy_timeout = 5000; PRAGMA foreign_keys = ON;" + statements);
    }
};

}  // namespace vam::test
