#pragma once
// The update service on real peers, as its session tests and check-loop tests drive it: the robocopy
// stand-in as a real child over real cache and installation folders, a real database file, the events
// read from /events; the server's shutdown and start are stand-ins.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

#include "../support/database_fixture.hpp"
#include "../support/service_ports.hpp"
#include "../support/steam_manifest.hpp"
#include "database/auto_update.hpp"
#include "database/db_manager.hpp"
#include "services/auto_update_service.hpp"
#include "services/steamcmd_runs.hpp"
#include "steamcmd_fixture.hpp"

namespace vam::testing {

struct UpdateSessions : SteamCmdFixture {
    std::shared_ptr<AutoUpdateService> service;
    fs::path robocopy_log = home.path() / "robocopy.log";
    fs::path source = fs::path(cache) / "ark_server";
    // Holds the variables for the fixture's lifetime; those added through `knob` stay set until
    // the fixture is destroyed.
    std::vector<std::unique_ptr<test::ScopedEnv>> env;
    std::atomic<int> starts{0};
    // While true, a server start stays pending, so a test can look at an update in that phase. It
    // must be set back to false, or the start never finishes.
    std::atomic<bool> hold_start{false};
    std::shared_ptr<StandInServerControl> control = std::make_shared<StandInServerControl>();

    void SetUp() override {
        SteamCmdFixture::SetUp();
        // A failed ASSERT in the base set-up returns from that function only, so without this
        // check the lines below would run on a half-built fixture.
        if (HasFatalFailure()) return;
        service = make_auto_update_service();
        ASSERT_TRUE(service);
        service->timings.queue_poll = 20ms;
        service->timings.copy_retry_pause = 10ms;
        service->timings.offline_to_updating = 10ms;
        service->timings.shutdown_tick = 20ms;
        service->timings.shutdown_verify_pause = 10ms;
        service->timings.alert_clear_delay = 50ms;
        control->start = [this](std::string) -> awaitable<Status> {
            while (hold_start) co_await sleep_for(10ms);
            // Counted after the hold is released, so `starts` stays unchanged while a start is
            // being held.
            ++starts;
            co_return Status{};
        };
        state->manage<ServerStarter>(control);
        // One object serves as both starter and countdown, so a test steers both sides through
        // `control`.
        state->manage<ShutdownCountdown>(control);
        env.push_back(std::make_unique<test::ScopedEnv>("VAM_FAKE_ROBOCOPY_LOG", robocopy_log.string()));
        write_file(source / "steamapps" / "appmanifest_2430930.acf", manifest("101"));
        write_file(source / "ShooterGame" / "Binaries" / "Win64" / "game.bin", "new build");
        write_file(source / "ShooterGame" / "Saved" / "Config" / "Game.ini", "cache copy");
        write_file(source / "run.cmd", "cache run.cmd");
        write_file(source / "CommandLineArgs.json", "{}");
    }
    void knob(const std::string& name, const std::string& value) {
        env.push_back(std::make_unique<test::ScopedEnv>(name, value));
    }
    // A profile whose installation holds build 100 and the files the copy must leave alone.
    fs::path installation(const std::string& uuid) {
        const fs::path install = home.path() / "servers" / uuid;
        // Pads the last argument to 32 characters: for the uuid "p1" that is 2 + 2 + 28 zeros. A
        // uuid longer than 30 would make the unsigned subtraction wrap and the string constructor
        // throw.
        add_profile(uuid, install.string(), "ab" + uuid + std::string(30 - uuid.size(), '0'));
        write_file(install / "steamapps" / "appmanifest_2430930.acf", manifest("100"));
        write_file(install / "run.cmd", "own run.cmd");
        write_file(install / "CommandLineArgs.json", "{\"own\":true}");
        write_file(install / "ShooterGame" / "Saved" / "Config" / "Game.ini", "own settings");
        // Older than the cache, so only the exclusions keep the server's own files.
        const auto hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
        // Has to come after the writes above, since writing a file renews its time.
        for (const auto& e : fs::recursive_directory_iterator(install))
            if (e.is_regular_file()) fs::last_write_time(e.path(), hour_ago);
        return install;
    }
    std::vector<std::vector<std::string>> robocopy_calls() const {
        std::vector<std::vector<std::string>> calls;
        std::ifstream in(robocopy_log);
        for (std::string line; std::getline(in, line);) {
            std::vector<std::string> args;
            std::size_t at = 0;
            for (auto tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', at)) {
                args.push_back(line.substr(at, tab - at));
                at = tab + 1;
            }
            args.push_back(line.substr(at));
            calls.push_back(args);
        }
        return calls;
    }
    // Uses the fixture's shared connection and keeps its lock until the query is done, so it must
    // not be called by code that already holds that lock.
    std::string sql(const std::string& q) {
        auto g = db->lock();
        return test::query_rows(**g, q);
    }
    // A look at one moment under the queue's lock; the answer may be out of date once the lock is
    // released.
    bool queue_holds(const std::string& uuid) {
        auto g = service->file_copy_queue.lock();
        return std::find((*g)->queue.begin(), (*g)->queue.end(), uuid) != (*g)->queue.end();
    }
    // Blocks until the service's coroutine returns its status. The build numbers match the
    // manifests written for the installation and the cache.
    Status start(const std::string& uuid, const std::string& type) {
        return block_on(
            service->start_update_process(uuid, type, {}, std::string("100"), std::string("101")));
    }
    // Waits for a completion event of this profile without looking at its result, so a failed
    // update that reports completion counts too.
    bool completed(const std::string& uuid) {
        return eventually([&] { return !pushed_for("auto_update_completed", "profile_uuid", uuid).empty(); });
    }
};

}  // namespace vam::testing
