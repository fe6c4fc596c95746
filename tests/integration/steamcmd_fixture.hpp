#pragma once
// The installation and verification commands driven as the pages drive them: POST /ipc on a loopback
// server of a real application handle, events read from /events, a real database file, the SteamCMD
// and robocopy stand-ins as real children, and short time limits registered in place of the product's.
#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../support/eventually.hpp"
#include "../support/profile_test_support.hpp"
#include "../support/running_app.hpp"
#include "../support/temp_dir.hpp"
#include "commands/cmdline_commands/support.hpp"
#include "commands/steamcmd_commands/run_support.hpp"
#include "database/db_conn.hpp"
#include "database/db_manager.hpp"
#include "database/schema.hpp"
#include "ipc/events.hpp"
#include "main/command_table.hpp"
#include "markers/server_state.hpp"
#include "model/json.hpp"
#include "services/auto_update_service.hpp"
#include "services/http_client.hpp"
#include "services/server_status_service.hpp"
#include "services/steamcmd_runs.hpp"
#include "shell/loopback_server.hpp"

namespace vam::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SteamCmdFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        test::use_tool_stand_ins();
        auto conn = database::init_database(home.file("velkor_ark_manager.db"));
        ASSERT_TRUE(conn.ok()) << conn.error();
        // The same connection object is registered in the state and kept in db, so what exec
        // writes goes through the connection registered for the application.
        db = std::make_shared<DbConn>(std::move(conn).value());
        state->manage<DbConn>(db);
        state->manage<MarkerManager>(markers);
        // The handle comes before the status service because that service is constructed with it;
        // the state can still take further services afterwards.
        app = ipc::make_app_handle(state);
        status = std::make_shared<ServerStatusService>(app, *markers, nullptr);
        state->manage<ServerStatusService>(status);
        commands::steamcmd_commands::SteamCmdLimits limits;
        limits.steamcmd_total = 20s;
        limits.steamcmd_silence = 20s;
        limits.verify_total = 20s;
        limits.copy_total = 20s;
        limits.tick = 20ms;
        limits.verify_settle = 10ms;
        limits.installing_poll = 20ms;
        state->manage<commands::steamcmd_commands::SteamCmdLimits>(
            std::make_shared<commands::steamcmd_commands::SteamCmdLimits>(limits));
        server = std::make_unique<shell::LoopbackServer>(app, command_table());
        // Port 0 lets the system pick a free port, so tests running at the same time do not
        // collide; the port actually bound is the returned value.
        auto port = server->start(0);
        ASSERT_TRUE(port.ok()) << port.error();
        events = std::make_unique<EventWatcher>(*port, server->token());
        // The server takes the socket in as a listener only after the handshake: until a probe comes
        // back, an event a test causes at once could be pushed to nobody.
        ASSERT_TRUE(eventually([&] {
            (void)ipc::emit_json_event(app, "watcher_probe", Json(nullptr));
            // Each round emits another probe, so several may be on record afterwards. They do no
            // harm, because pushed filters the frames by event name.
            return !events->frames().empty();
        }));
        // A verification request names only a profile, so the cache folder has to be on record in
        // the settings. Install requests pass the same path themselves.
        set_setting("cache_directory", cache);
    }
    // The watcher goes first because it reads from the server, and the server stops before the
    // state is cleared so that a request does not find its services gone.
    void TearDown() override {
        events.reset();
        server->stop();
        state->clear();
    }

    // The update service on a connection of its own to this test's database, registered.
    std::shared_ptr<AutoUpdateService> make_auto_update_service() {
        // SetUp has already initialised this file, so a plain connection is enough. The name must
        // stay the same as the one given there.
        auto own = database::DatabaseManager::create_connection(home.file("velkor_ark_manager.db"));
        // ASSERT macros need a void function, so a failure is recorded with EXPECT here and the
        // caller receives null.
        EXPECT_TRUE(own.ok()) << own.error();
        if (!own.ok()) return nullptr;
        // The lock is taken from the app's SteamCMD runs handle rather than created here, so the
        // service shares it with whatever else uses that handle.
        auto service = std::make_shared<AutoUpdateService>(
            app, std::make_shared<DbConn>(std::move(own).value()), status, *markers,
            std::make_shared<HttpClient>(), steamcmd_runs_handle(app)->cache_update_lock,
            std::make_shared<commands::CmdlineLaunchOptions>());
        state->manage<AutoUpdateService>(service);
        return service;
    }

    // Edits the registered object in place, so later commands see the change without a new
    // registration. The tests call it between commands, not during one.
    void set_limits(const std::function<void(commands::steamcmd_commands::SteamCmdLimits&)>& change) {
        change(*state->get<commands::steamcmd_commands::SteamCmdLimits>());
    }

    // Runs one statement with its values bound as text, holding the connection's lock throughout.
    // A failed ASSERT leaves only this method: the test is marked failed, but its next line still
    // runs.
    void exec(const std::string& sql, const std::vector<std::string>& values = {}) {
        auto g = db->lock();
        ASSERT_TRUE(g.ok());
        auto st = (*g)->prepare(sql);
        ASSERT_TRUE(st.ok()) << st.error();
        // SQL parameters count from 1, so values[0] is bound to ?1.
        for (std::size_t i = 0; i < values.size(); ++i) st->bind(static_cast<int>(i + 1), values[i]);
        auto r = st->step();
        ASSERT_TRUE(r.ok()) << r.error();
    }
    // Writing a key a second time replaces its value instead of failing on the duplicate.
    void set_setting(const std::string& key, const std::string& value) {
        exec(
            "INSERT INTO settings (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = "
            "excluded.value",
            {key, value});
    }
    // The name is derived from the uuid: "p-1" becomes "Server p-1", the text the Discord reports
    // are compared with.
    void add_profile(const std::string& uuid, const std::string& install, const std::string& tracking_id) {
        exec("INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES (?1, ?2, ?3, ?4)",
             {uuid, "Server " + uuid, install, tracking_id});
    }

    // SteamCMD, complete, in the cache; `scenario` lines are played by its runs in order.
    void install_steamcmd(const std::vector<std::string>& scenario = {}) {
        fs::create_directories(steamcmd);
        fs::copy_file(fs::path(VAM_FAKES_DIR) / "steamcmd", steamcmd / "steamcmd.exe",
                      fs::copy_options::overwrite_existing);
        // Both libraries have to be there for SteamCMD to count as complete; a verification test
        // removes one to make it incomplete.
        for (const char* dll : {"steamclient.dll", "steamclient64.dll"}) write_file(steamcmd / dll, "dll");
        set_scenario(scenario);
    }
    void set_scenario(const std::vector<std::string>& scenario) {
        // Truncating replaces the whole list rather than adding to it, and an empty list leaves an
        // empty file.
        std::ofstream out(steamcmd / "scenario.jsonl", std::ios::trunc);
        for (const auto& line : scenario) out << line << "\n";
        // Closing flushes the buffer, so a write error shows up in the check below instead of
        // being lost in the destructor.
        out.close();
        EXPECT_FALSE(out.fail()) << "scenario.jsonl not written: " << std::strerror(errno);
    }
    // Each run is one line holding its arguments as a JSON array. A log that does not exist gives
    // an empty list, which is how tests establish that nothing was started.
    std::vector<Json> invocations() const {
        std::vector<Json> out;
        std::ifstream in(steamcmd / "invocations.log");
        for (std::string line; std::getline(in, line);) out.push_back(Json::parse(line));
        return out;
    }
    // No SteamCMD process of this test is left.
    bool no_steamcmd_left() const {
        // Signal 0 delivers nothing and only asks whether the process exists. A killed child still
        // counts until it has been reaped, so callers poll. Without a log the answer is true.
        std::ifstream in(steamcmd / "pids.log");
        for (long pid; in >> pid;)
            if (::kill(static_cast<pid_t>(pid), 0) == 0) return false;
        return true;
    }

    // POST /ipc/<command>: the status and the body.
    std::pair<long, std::string> invoke(const std::string& command, const Json& args) {
        HttpRequest req;
        req.method = "POST";
        req.url = "http://127.0.0.1:" + std::to_string(server->port()) + "/ipc/" + command;
        req.body = args.dump();
        req.headers = {{"Authorization", "Bearer " + server->token()}, {"Content-Type", "application/json"}};
        // Longer than any single limit set in SetUp, so a stuck run is ended by the command's own
        // limit before the request gives up.
        req.timeout = 60s;
        auto res = HttpClient().send(req);
        // Status 0 stands for no HTTP answer at all, which keeps a transport failure apart from
        // any status the server sends.
        if (!res.ok()) return {0, res.error()};
        return {res->status, res->body};
    }
    // The error text of a failed call ("" when it succeeded).
    std::string error_of(const std::string& command, const Json& args) {
        auto [status, body] = invoke(command, args);
        if (status == 200) return "";
        // Parsed without exceptions: a JSON string loses its quotes, and anything else, such as a
        // transport error, comes back as it is.
        auto j = Json::parse(body, nullptr, false);
        return j.is_string() ? j.get<std::string>() : body;
    }

    // The payloads of one event, in the order pushed.
    std::vector<Json> pushed(const std::string& event) {
        // Reads the whole record since SetUp, so a test that issues several commands also sees the
        // events of the earlier ones.
        std::vector<Json> out;
        for (const auto& f : events->frames()) {
            auto j = Json::parse(f);
            if (j["event"] == event) out.push_back(j["payload"]);
        }
        return out;
    }
    std::vector<Json> pushed_for(const std::string& event, const std::string& key, const std::string& value) {
        std::vector<Json> out;
        for (auto& p : pushed(event))
            if (p.value(key, std::string()) == value) out.push_back(p);
        return out;
    }

    // Declared first because the paths below are built from it, and therefore destroyed last,
    // after the server and the database connection that use files in it.
    TempDir home{"steamcmd-cmds"};
    std::string cache = (home.path() / "cache").string();
    fs::path steamcmd = home.path() / "cache" / "steamcmd";
    std::shared_ptr<AppState> state = std::make_shared<AppState>();
    // Shared with the running application, so a test can set a marker directly and the commands
    // act on it.
    std::shared_ptr<MarkerManager> markers = std::make_shared<MarkerManager>();
    std::shared_ptr<DbConn> db;
    ipc::AppHandle app;
    std::shared_ptr<ServerStatusService> status;
    std::unique_ptr<shell::LoopbackServer> server;
    std::unique_ptr<EventWatcher> events;
};

}  // namespace vam::testing
