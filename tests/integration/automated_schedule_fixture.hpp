#pragma once
// Scheduled restarts and shutdowns against fake game servers: each server in a temporary
// installation with its staged settings, started by the manager's own start path from run.cmd,
// watched by the real status service and stopped by the real graceful shutdown (a one-minute
// timer on a clock sixty times faster). The schedulers' clock is the test's, their waits short.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "../support/database_fixture.hpp"
#include "commands/automated_restarts_commands/scheduling.hpp"
#include "commands/automated_shutdowns_commands/scheduling.hpp"
#include "shutdown_fixture.hpp"
#include "utils/install_paths.hpp"

namespace vam::testing {

namespace arc = commands::automated_restarts_commands;
namespace asc = commands::automated_shutdowns_commands;

class AutomatedScheduleFixture : public ShutdownFixture {
  protected:
    void SetUp() override {
        ShutdownFixture::SetUp();
        install_peers();
        // One minute, players checked: an empty server goes down at its check after 30 s.
        use_timing(fast_timing(60));
        store_settings(1, true);
        clock_->store(unix_seconds_now());
        arc::SchedulerTimings t;
        t.tick = std::chrono::milliseconds(100);
        t.shutdown_poll = std::chrono::milliseconds(100);
        t.exit_check = std::chrono::milliseconds(50);
        t.settle = std::chrono::milliseconds(10);
        t.clock = Clock::seconds([c = clock_, calls = clock_calls_] {
            calls->fetch_add(1);
            return c->load();
        });
        timings_ = t;
        state->manage<arc::SchedulerTimings>(std::make_shared<arc::SchedulerTimings>(t));
        scheduler = std::make_shared<arc::AutomatedSchedulerState>();
        state->manage<arc::AutomatedSchedulerState>(scheduler);
    }
    void TearDown() override {
        // Loops and runs end before the servers they act on are taken down.
        (void)arc::stop_restart_scheduler_now(app);
        (void)asc::stop_shutdown_scheduler_now(app);
        eventually(
            [&] {
                return (*scheduler->restarts_in_progress.lock())->empty() &&
                       (*scheduler->shutdowns_in_progress.lock())->empty() &&
                       !(*scheduler->startup_queue.lock())->processor_running;
            },
            std::chrono::seconds(60));
        scheduler.reset();
        ShutdownFixture::TearDown();
    }

    static std::string random_hex(std::size_t n) {
        std::random_device rd;
        std::mt19937_64 gen((std::uint64_t(rd()) << 32) ^ rd());
        std::string out;
        while (out.size() < n) {
            char buf[17];
            std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(gen()));
            out += buf;
        }
        return out.substr(0, n);
    }

    // A server the manager can start from its run.cmd: the settings staged where every start copies
    // them from, known to the status service and to crash detection.
    Server& add_startable(const std::string& name, nlohmann::json knobs = {{"startup_delay_ms", 50}}) {
        auto& s = add_server(name + "-" + random_hex(8), std::move(knobs));
        const auto staged = utils::staging_configs_dir(s.fake->install());
        std::filesystem::create_directories(staged);
        std::filesystem::copy_file(s.fake->config_dir() / "WindowsServer" / "GameUserSettings.ini",
                                   staged / "GameUserSettings.ini");
        // Its first detection done, so that it cannot overwrite a status the test sets.
        const auto detections = status_service->first_detections_done();
        status_service->register_server(s.tracking_id, s.name, s.fake->install_path());
        eventually([&] { return status_service->first_detections_done() > detections; });
        crash_service->watch(s.uuid, s.tracking_id, s.name, s.fake->install_path());
        return s;
    }
    // Started through the start command, as the pages start it, and seen Online.
    void start_online(Server& s) {
        auto started = call("start_server", {{"profileUuid", s.uuid}});
        ASSERT_TRUE(started.ok) << started.body;
        ASSERT_TRUE(becomes(s.tracking_id, ServerStatus::Online));
        ASSERT_TRUE(pid_of(s));
    }
    static std::optional<std::uint32_t> pid_of(const Server& s) {
        return sm::find_server_pid(s.tracking_id, sm::take_game_process_snapshot());
    }

    // A restart or shutdown schedule row through the set command; `extra` adds request fields.
    void set_schedule(const char* kind, const Server& s, Json extra) {
        Json config{{"profile_uuid", s.uuid}, {"enabled", true},    {"monday", false},
                    {"tuesday", false},       {"wednesday", false}, {"thursday", false},
                    {"friday", false},        {"saturday", false},  {"sunday", false}};
        const bool restart = std::string(kind) == "restart";
        config[restart ? "restart_time" : "shutdown_time"] = "04:00";
        if (restart) config["skip_if_offline"] = false;
        for (auto& [k, v] : extra.items()) config[k] = v;
        auto set = call(std::string("set_automated_") + kind + "_config",
                        {{"profileUuid", s.uuid}, {"config", config}});
        ASSERT_TRUE(set.ok) << set.body;
    }
    // An interval schedule whose first run is `at` (Unix seconds).
    static Json first_run_at(std::int64_t at, const char* unit = "hours") {
        return {{"schedule_type", "interval"},
                {"schedule_value", Json{{"interval", 1}, {"unit", unit}, {"start_time", at}}.dump()}};
    }

    std::int64_t now() const { return clock_->load(); }
    // Waits until the schedulers read the clock `n` more times: each tick reads it once.
    bool ticks_pass(int n) {
        const auto target = clock_calls_->load() + n;
        return eventually([&] { return clock_calls_->load() >= target; });
    }
    void set_now(std::int64_t t) { clock_->store(t); }

    static std::size_t count(const test::LogCapture& log, const std::string& text) {
        std::size_t n = 0;
        for (const auto& l : log.lines()) n += l.find(text) != std::string::npos;
        return n;
    }
    static bool logs(const test::LogCapture& log, const std::string& text,
                     std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        return eventually([&] { return count(log, text) > 0; }, limit);
    }
    // The lines hold the texts in this order (others in between).
    static bool in_order(const test::LogCapture& log, const std::vector<std::string>& texts) {
        std::size_t i = 0;
        for (const auto& l : log.lines())
            if (i < texts.size() && l.find(texts[i]) != std::string::npos) ++i;
        return i == texts.size();
    }

    test::LogCapture restart_log{"commands::automated_restarts_commands"};
    test::LogCapture shutdown_log{"commands::automated_shutdowns_commands"};
    std::shared_ptr<arc::AutomatedSchedulerState> scheduler;
    arc::SchedulerTimings timings_;

  private:
    std::shared_ptr<std::atomic<std::int64_t>> clock_ = std::make_shared<std::atomic<std::int64_t>>(0);
    std::shared_ptr<std::atomic<std::int64_t>> clock_calls_ = std::make_shared<std::atomic<std::int64_t>>(0);
};

}  // namespace vam::testing
