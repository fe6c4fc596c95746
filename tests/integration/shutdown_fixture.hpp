#pragma once
// Graceful shutdown against real fake game servers: profiles in a real database, the shutdown
// settings stored there, a clock that runs the countdown many times faster than real time (or one
// moved by the countdown's own sleeps), and the pushed events collected.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "../support/eventually.hpp"
#include "commands/server_management/shutdown_env.hpp"
#include "database/profiles.hpp"
#include "database/settings.hpp"
#include "markers/server_state.hpp"
#include "platform/server_process.hpp"
#include "rcon_fixture.hpp"
#include "services/crash_detection_service.hpp"
#include "services/server_status_service.hpp"
#include "services/server_status_setup.hpp"
#include "services/shutdown_sessions.hpp"
#include "utils/process_match.hpp"

namespace vam::testing {

namespace sm = commands::server_management;

// Real time sped up: `scale` virtual seconds pass in each real second, for every task alike.
inline sm::ShutdownTiming fast_timing(double scale, std::uint32_t exit_checks = 120) {
    auto start = std::chrono::steady_clock::now();
    sm::ShutdownTiming t;
    t.clock.steady = [start, scale] {
        auto real = std::chrono::steady_clock::now() - start;
        return start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(real * scale);
    };
    t.sleep = [scale](std::chrono::steady_clock::duration d) {
        return sleep_for(std::chrono::duration_cast<std::chrono::steady_clock::duration>(d / scale));
    };
    t.exit_check_limit = exit_checks;
    return t;
}

// A clock moved only by the shutdown's own sleeps, each of which also waits its length `scale`
// times faster in real time: a countdown ticks once per second of its length however slowly the
// machine runs each tick, so what it does at each crossing is exact. For one sleeper at a time
// (one countdown); several would each move the clock.
struct SteppedTime {
    std::mutex m;
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
};

inline awaitable<void> stepped_sleep(std::shared_ptr<SteppedTime> time,
                                     std::chrono::steady_clock::duration real,
                                     std::chrono::steady_clock::duration step) {
    co_await sleep_for(real);
    std::lock_guard l(time->m);
    time->now += step;
}

inline sm::ShutdownTiming stepped_timing(double scale) {
    auto time = std::make_shared<SteppedTime>();
    sm::ShutdownTiming t;
    t.clock.steady = [time] {
        std::lock_guard l(time->m);
        return time->now;
    };
    t.sleep = [time, scale](std::chrono::steady_clock::duration d) {
        return stepped_sleep(time, std::chrono::duration_cast<std::chrono::steady_clock::duration>(d / scale),
                             d);
    };
    return t;
}

// The process of a running fake, as the process table shows it (a reaped or dead one is gone).
inline bool process_alive(std::int64_t pid) {
    if (pid <= 0) return false;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return false;
    auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

class ShutdownFixture : public RconFixture {
  protected:
    struct Server {
        std::string uuid, name, tracking_id;
        std::unique_ptr<FakeArkServer> fake;
    };

    void SetUp() override {
        RconFixture::SetUp();
        state->manage<MarkerManager>(std::make_shared<MarkerManager>());
        auto manager = database::DatabaseManager::create(db_path());
        ASSERT_TRUE(manager.ok()) << manager.error();
        state->manage<database::DatabaseManager>(*manager);
        for (auto e :
             {"shutdown_progress", "shutdown_complete", "shutdown_failed", "shutdown_cancelled",
              "restart_failed", "bulk_shutdown_started", "bulk_shutdown_progress", "bulk_shutdown_completed"})
            capture(e);
    }
    void TearDown() override {
        // Every countdown still running ends at its next tick once its session is gone; each holds
        // the registry while it runs.
        auto registry = sm::shutdown_sessions_handle(app);
        (*registry->lock())->clear();
        eventually([&] { return registry.use_count() <= 2; }, std::chrono::seconds(10));
        registry.reset();
        if (status_service) status_service->stop();
        // A restart still launching uses its server.
        eventually(
            [&] {
                std::lock_guard l(m_);
                return launching_ == 0;
            },
            std::chrono::seconds(15));
        // Servers that the start sequence launched again are nobody's children here: end them by
        // their marker.
        for (const auto& s : servers_)
            for (int i = 0; i < 5; ++i) {
                auto pid = sm::find_server_pid(s.tracking_id, sm::take_game_process_snapshot());
                if (!pid) break;
                platform::force_kill_process(*pid);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        servers_.clear();
        RconFixture::TearDown();
    }

    void use_timing(sm::ShutdownTiming t) {
        state->manage<sm::ShutdownTiming>(std::make_shared<sm::ShutdownTiming>(t));
    }

    // Settings with texts that show every placeholder.
    void store_settings(std::int32_t minutes, bool check_players,
                        std::vector<std::int32_t> percentages = {100, 75, 50, 25, 10}) {
        auto s = database::default_server_shutdown_settings();
        s.timer_minutes = minutes;
        s.check_players_online = check_players;
        s.warning_message = "Down in {time}.\n{reason}";
        s.final_minute_message = "Last minute: {time}\n{reason}";
        s.shutdown_now_message = "Now: {time} {reason}";
        s.world_save_message = "Saving the world {time}";
        s.cancel_message = "Shutdown cancelled.\n{reason}";
        s.warning_percentages = std::move(percentages);
        auto g = db->lock();
        ASSERT_TRUE(g.ok());
        ASSERT_TRUE(database::write_server_shutdown_settings(**g, s).ok());
    }

    Server& add_server(const std::string& name,
                       nlohmann::json knobs = {{"players", {{{"name", "Alice"}, {"id", "1"}}}}}) {
        Server s;
        s.uuid = "uuid-" + name;
        s.name = name;
        s.tracking_id = database::new_tracking_id();
        s.fake = std::make_unique<FakeArkServer>("shutdown");
        s.fake->write_control(knobs);
        add_profile(s.uuid, s.name, s.fake->install_path(), s.tracking_id);
        servers_.push_back(std::move(s));
        return servers_.back();
    }
    // Starts the fake and waits until the status service sees it Online.
    void start(Server& s) {
        // A server a countdown stopped reads Stopping until the monitor sees its process gone, and a
        // Stopping server gives way to Offline only: a start before that would never read Online.
        if (status_service)
            ASSERT_TRUE(eventually([&] { return status(s.tracking_id) != ServerStatus::Stopping; },
                                   std::chrono::seconds(30)));
        if (status_service) status_service->register_server(s.tracking_id, s.name, s.fake->install_path());
        if (crash_service) crash_service->watch(s.uuid, s.tracking_id, s.name, s.fake->install_path());
        launch(s);
        if (status_service) ASSERT_TRUE(becomes(s.tracking_id, ServerStatus::Online));
    }
    // The manager's start clears the server log before it launches; so does this one, or the
    // previous run's start-up line would read Online until the fresh process rewrites the log.
    static void launch(Server& s) {
        std::error_code ec;
        std::filesystem::remove(s.fake->log_path(), ec);
        s.fake->start({"TheIsland_WP?listen", "-as" + s.tracking_id});
    }

    // The real status service, watching the fakes through the process table and their logs, and
    // the start sequence as the one call the restarts make.
    void install_peers() {
        status_service = build_server_status_service(app, *state->get<MarkerManager>());
        status_service->period = std::chrono::milliseconds(200);
        status_service->first_detection_delay = std::chrono::milliseconds(0);
        spawn(status_service->run_monitor_loop(), "status monitor");
        auto crash = std::make_shared<CrashDetectionService>();
        state->manage<CrashDetectionService>(crash);
        crash_service = crash;

        sm::ShutdownPeers p;
        p.start_server = [this](ipc::AppHandle, std::string uuid) -> awaitable<Status> {
            Server* target = nullptr;
            for (auto& s : servers_)
                if (s.uuid == uuid) target = &s;
            if (!target) co_return err("Profile not found");
            {
                std::lock_guard l(m_);
                ++launching_;
            }
            co_await blocking([this, target] {
                if (target->fake->running()) (void)target->fake->wait_for_exit(std::chrono::seconds(5));
                // As the manager's start does: under load the countdown may go on before the monitor
                // has seen the server Offline, and a Stopping server would never read Online.
                if (status_service)
                    (void)status_service->update_status(target->tracking_id, ServerStatus::Starting);
                launch(*target);
            });
            std::lock_guard l(m_);
            --launching_;
            ++starts_;
            co_return Status{};
        };
        state->manage<sm::ShutdownPeers>(std::make_shared<sm::ShutdownPeers>(p));
    }

    ServerStatus status(const std::string& t) {
        return status_service->get_status(t).value_or(ServerStatus::Offline);
    }
    bool becomes(const std::string& t, ServerStatus st,
                 std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        return eventually([&] { return status(t) == st; }, limit);
    }
    // Restarts launched to their end.
    int starts() {
        std::lock_guard l(m_);
        return starts_;
    }

    std::optional<sm::ShutdownSession> session(const std::string& id) {
        auto g = sm::shutdown_sessions(app).lock();
        auto it = (*g)->find(id);
        if (it == (*g)->end()) return std::nullopt;
        return it->second;
    }

    // The commands of a fake that are messages, saves and exits (player counts left out).
    static std::vector<std::string> in_game(const FakeArkServer& fake) {
        std::vector<std::string> out;
        for (auto& c : fake.commands())
            if (c != "ListPlayers") out.push_back(c);
        return out;
    }

    // A session as a countdown would have left it, without a countdown behind it.
    void put_session(const std::string& id, const Server& s, sm::ShutdownStatus st, bool active,
                     bool restart = false) {
        sm::ShutdownSession rec;
        rec.profile_uuid = s.uuid;
        rec.tracking_id = s.tracking_id;
        rec.install_path = s.fake->install_path();
        rec.shutdown_status = st;
        rec.is_active = active;
        rec.restart_on_complete = restart;
        (**sm::shutdown_sessions(app).lock())[id] = rec;
    }

    // The in-game commands match the patterns one for one.
    static void expect_commands(const std::vector<std::string>& commands,
                                const std::vector<std::string>& patterns) {
        ASSERT_EQ(commands.size(), patterns.size()) << ::testing::PrintToString(commands);
        for (std::size_t i = 0; i < patterns.size(); ++i)
            EXPECT_TRUE(std::regex_match(commands[i], std::regex(patterns[i]))) << commands[i];
    }

    static long count_of(const std::vector<std::string>& commands, const std::string& c) {
        return std::count(commands.begin(), commands.end(), c);
    }

    std::string begin(const Server& s, bool restart = false,
                      std::optional<std::string> reason = "patch day") {
        Json args{{"profileUuid", s.uuid}, {"restartOnComplete", restart}, {"checkForUpdates", false}};
        if (reason) args["reason"] = *reason;
        return call_ok("start_graceful_shutdown", args).get<std::string>();
    }

    std::shared_ptr<ServerStatusService> status_service;
    std::shared_ptr<CrashDetectionService> crash_service;
    std::mutex m_;
    int starts_ = 0;
    int launching_ = 0;
    std::deque<Server> servers_;
};

}  // namespace vam::testing
