#pragma once
// Calling a running application's commands and reading its database file, as the tests of its
// commands over the page server do.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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
    (void)conn->execute_batch("PRAGMA busy_timeout = 5000");
    return test::query_rows(*conn, query);
}

}  // namespace vam::testing
