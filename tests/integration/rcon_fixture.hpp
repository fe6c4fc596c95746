#pragma once
// Shared set-up of the RCON tests: a real database file in a temporary folder with the profiles
// the test adds, the application handle with its event hub, and the events that were pushed.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "../fakes/ark_server/fake_ark_install.hpp"
#include "../support/command_harness.hpp"
#include "../support/database_fixture.hpp"
#include "database/db_conn.hpp"
#include "database/db_manager.hpp"
#include "database/schema.hpp"
#include "ipc/command.hpp"
#include "ipc/events.hpp"
#include "main/command_table.hpp"
#include "model/json.hpp"
#include "runtime/app_state.hpp"

namespace vam::testing {

struct GameLogRow {
    std::int64_t id;
    std::string profile_uuid, log_content, log_type, source;
    std::int64_t timestamp, created_at;
};

class RconFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        db_path_ = dir_.file("velkor_ark_manager.db");
        auto conn = database::init_database(db_path_);
        ASSERT_TRUE(conn.ok()) << conn.error();
        db = std::make_shared<DbConn>(std::move(conn).value());
        state = std::make_shared<AppState>();
        state->manage<DbConn>(db);
        app = ipc::make_app_handle(state);
    }
    void TearDown() override {
        for (auto id : listeners_) app.events->unlisten(id);
        state->clear();
    }

    // A second connection to the same file (the poller has its own).
    std::shared_ptr<DbConn> open_second_connection() {
        auto conn = database::init_database(db_path_);
        EXPECT_TRUE(conn.ok()) << conn.error();
        return std::make_shared<DbConn>(std::move(conn).value());
    }

    // A manager of the same file with its write queue running, as the services get it at start-up.
    std::shared_ptr<database::DatabaseManager> queued_db_manager() {
        auto manager = database::DatabaseManager::create(db_path_);
        EXPECT_TRUE(manager.ok()) << manager.error();
        if (!manager.ok()) return nullptr;
        (*manager)->start_write_queue();
        return *manager;
    }

    void add_profile(const std::string& uuid, const std::string& name, const std::string& install,
                     const std::string& tracking_id) {
        auto g = db->lock();
        ASSERT_TRUE(g.ok());
        auto r = (*g)->execute(
            "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES (?1, ?2, ?3, ?4)", uuid,
            name, install, tracking_id);
        ASSERT_TRUE(r.ok()) << r.error();
    }

    void exec(const std::string& sql) {
        auto g = db->lock();
        ASSERT_TRUE(g.ok());
        auto r = (*g)->execute_batch(sql);
        ASSERT_TRUE(r.ok()) << r.error();
    }

    std::vector<GameLogRow> rows(const std::string& where = "1") {
        std::vector<GameLogRow> out;
        auto g = db->lock();
        EXPECT_TRUE(g.ok());
        auto st = (*g)->prepare(
            "SELECT id, profile_uuid, log_content, log_type, source, timestamp, created_at FROM "
            "rcon_game_logs WHERE " +
            where + " ORDER BY id");
        EXPECT_TRUE(st.ok()) << st.error();
        while (*st->step())
            out.push_back({*st->get_i64(0), *st->get_text(1), *st->get_text(2), *st->get_text(3),
                           *st->get_text(4), *st->get_i64(5), *st->get_i64(6)});
        return out;
    }

    // Collects the payloads of one event name from now on.
    void capture(const std::string& event) {
        listeners_.push_back(app.events->listen(event, [this, event](const std::string& payload) {
            std::lock_guard l(events_m_);
            events_[event].push_back(payload);
        }));
    }
    // The payloads parsed (the reader orders members by key, so compare these by value).
    std::vector<Json> events(const std::string& event) {
        std::vector<Json> out;
        for (const auto& text : event_texts(event)) out.push_back(*json_parse_value(text));
        return out;
    }
    // The payloads as pushed, where the order of the members matters.
    std::vector<std::string> event_texts(const std::string& event) {
        std::lock_guard l(events_m_);
        return events_[event];
    }

    // The rows of a query on the shared connection, as "a|b" lines.
    std::string sql(const std::string& q) {
        auto g = db->lock();
        return test::query_rows(**g, q);
    }

    // Runs a registered command as the pages would call it.
    ipc::Reply call(const std::string& command, Json args) {
        auto reply = CommandHarness(app).reply(command, std::move(args));
        EXPECT_TRUE(reply) << command;
        return reply ? *reply : ipc::Reply{false, "no such command"};
    }
    Json call_ok(const std::string& command, Json args) {
        return *json_parse_value(body_ok(command, std::move(args)));
    }
    // The reply body as the pages receive it, members in the order written.
    std::string body_ok(const std::string& command, Json args) {
        auto reply = call(command, std::move(args));
        EXPECT_TRUE(reply.ok) << reply.body;
        return reply.body;
    }

    // The error text of a refused call.
    std::string error_of(const std::string& command, Json args) {
        auto r = call(command, std::move(args));
        EXPECT_FALSE(r.ok) << r.body;
        auto text = json_parse_value(r.body);
        return text.ok() && text->is_string() ? text->get<std::string>() : r.body;
    }

    const std::string& db_path() const { return db_path_; }

    std::shared_ptr<DbConn> db;
    std::shared_ptr<AppState> state;
    ipc::AppHandle app;

  private:
    TempDir dir_{"rcon-db"};
    std::string db_path_;
    std::vector<std::uint64_t> listeners_;
    std::mutex events_m_;
    std::map<std::string, std::vector<std::string>> events_;
};

}  // namespace vam::testing
