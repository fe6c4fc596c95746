#pragma once
// Shared set-up of the status service tests: the service over a real database and event hub, a
// recording alert sink, a process table the test fills, a clock the test moves, and recorders for
// the resource monitor and the start-up commands.
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "../support/eventually.hpp"
#include "../support/service_ports.hpp"
#include "rcon_fixture.hpp"
#include "services/server_status_service.hpp"

namespace vam::testing {

// Stores alerts in arrival order and drops none: clear_dedup only notes the id and leaves the
// stored alerts alone, so a repeated alert shows up twice.
class RecordingAlerts : public AlertSink {
  public:
    void enqueue(QueuedAlert alert) override {
        std::lock_guard l(m_);
        alerts_.push_back(std::move(alert));
    }
    void clear_dedup(const std::string& id) override {
        std::lock_guard l(m_);
        cleared_.push_back(id);
    }
    std::vector<ServerStatus> kinds() {
        std::lock_guard l(m_);
        std::vector<ServerStatus> out;
        for (const auto& a : alerts_) out.push_back(a.status);
        return out;
    }
    std::vector<QueuedAlert> alerts() {
        std::lock_guard l(m_);
        return alerts_;
    }
    std::vector<std::string> cleared() {
        std::lock_guard l(m_);
        return cleared_;
    }

  private:
    std::mutex m_;
    std::vector<QueuedAlert> alerts_;
    std::vector<std::string> cleared_;
};

// A process table the test writes; snapshots apply the caller's name filter like the real one.
class FixedProcesses : public platform::ProcessSource {
  public:
    // An empty filter keeps every process; otherwise only those whose name it accepts are copied
    // out.
    Result<platform::ProcessSnapshot> snapshot(const platform::ProcessNameFilter& keep) const override {
        platform::ProcessSnapshot out;
        std::function<void()> after;
        {
            std::lock_guard l(m_);
            out.taken_at_ms = taken_at_ms_;
            for (const auto& p : procs_)
                if (!keep || keep(p.name)) out.processes.push_back(p);
            // Taking the callback out with exchange makes it run once. It is called after the lock
            // is released, so it may itself call set() or after_next_snapshot() without
            // deadlocking on this non-recursive mutex. The result is already filled by then, so
            // changes it makes to the table appear only in the next snapshot.
            after = std::exchange(after_snapshot_, nullptr);
        }
        if (after) after();
        return out;
    }
    // Runs once, right after the next snapshot was taken: what happens between a pass's snapshot
    // and its use.
    void after_next_snapshot(std::function<void()> f) {
        std::lock_guard l(m_);
        after_snapshot_ = std::move(f);
    }
    // Replaces the whole table, and a call without the second argument puts the snapshot time back
    // to 0.
    void set(std::vector<platform::ProcessInfo> procs, std::uint64_t taken_at_ms = 0) {
        std::lock_guard l(m_);
        procs_ = std::move(procs);
        taken_at_ms_ = taken_at_ms;
    }

  private:
    mutable std::mutex m_;
    std::vector<platform::ProcessInfo> procs_;
    std::uint64_t taken_at_ms_ = 0;
    // Mutable, like the mutex, because the const snapshot() has to clear it.
    mutable std::function<void()> after_snapshot_;
};

// Builds a process whose last argument carries the tracking id: "abc" gives "-asabc". The default
// start time lies 100000000 seconds before the fixture's initial clock value of 1800000000.
// Without an exe argument the path stays unset.
inline platform::ProcessInfo server_process(std::uint32_t pid, const std::string& tracking_id,
                                            std::optional<std::string> exe = std::nullopt,
                                            const std::string& name = "ArkAscendedServer.exe",
                                            std::uint64_t start_time = 1700000000) {
    platform::ProcessInfo p;
    p.pid = pid;
    p.name = name;
    p.cmd = {name, "TheIsland_WP?listen", "-as" + tracking_id};
    p.exe = std::move(exe);
    p.start_time = start_time;
    p.state = "sleeping";
    return p;
}

// What the service's hooks record. Shared with the hooks, so a task spawned by the service that
// ends after the test still writes into a live object.
struct StatusRecorder {
    // Guards all fields below; hooks and fixture helpers both take it.
    std::mutex m;
    utils::StartupLogState log_state = utils::StartupLogState::NotComplete;
    std::optional<std::string> version;
    std::vector<std::string> checked_folders;
    std::vector<std::string> monitored;
    std::vector<std::string> startup_runs;
};

class StatusFixture : public RconFixture {
  protected:
    void SetUp() override {
        RconFixture::SetUp();
        capture("server-status-changed");
        capture("server-version-updated");
        service = std::make_shared<ServerStatusService>(app, markers, alerts);
        // The lambda holds its own reference to the counter instead of capturing the fixture, so a
        // late clock read stays valid after the fixture is gone.
        auto clock = now_;
        service->clock = Clock::seconds([clock] { return clock->load(); });
        service->processes = procs;
        // Zero delays let detection and resource registration go ahead without a real wait.
        service->first_detection_delay = std::chrono::milliseconds(0);
        service->resource_add_delay = std::chrono::milliseconds(0);
        auto r = rec_;
        service->startup_check = [r](const std::string& folder) {
            std::lock_guard l(r->m);
            r->checked_folders.push_back(folder);
            // The state is read at call time, so set_log_state() affects later checks even though
            // the hook is already installed.
            return r->log_state;
        };
        service->read_version = [r](const std::string&) {
            std::lock_guard l(r->m);
            return r->version;
        };
        service->resource_monitor.add = [r](const std::string& id, const std::string&) {
            std::lock_guard l(r->m);
            // Adds and removes share one list to keep their relative order: adding then removing
            // "a" records "+a", "-a".
            r->monitored.push_back("+" + id);
        };
        service->resource_monitor.remove = [r](const std::string& id) {
            std::lock_guard l(r->m);
            r->monitored.push_back("-" + id);
        };
        state->manage<ServerStartupCommands>(
            std::make_shared<StandInStartupCommands>([r](std::string uuid) -> awaitable<Status> {
                // The body has no co_await, so the lock is never held across a suspension.
                std::lock_guard l(r->m);
                r->startup_runs.push_back(uuid);
                co_return Status{};
            }));
        state->manage<ServerStatusService>(service);
    }
    void TearDown() override {
        // The service stops first, while what the base fixture set up is still in place.
        service->stop();
        RconFixture::TearDown();
    }

    // Registers and waits for the first detection to have run.
    void register_and_settle(const std::string& id, const std::string& name,
                             std::optional<std::string> path) {
        // Read before registering; otherwise a detection that finishes quickly would already be
        // counted and the wait would time out. The count is not tied to an id, so no other first
        // detection should be pending here. A failed ASSERT returns from this helper only, not
        // from the test body.
        const auto before = service->first_detections_done();
        service->register_server(id, name, std::move(path));
        ASSERT_TRUE(eventually([&] { return service->first_detections_done() > before; }));
    }
    std::vector<std::string> monitored_calls() {
        std::lock_guard l(rec_->m);
        return rec_->monitored;
    }
    std::vector<std::string> startup_calls() {
        std::lock_guard l(rec_->m);
        return rec_->startup_runs;
    }
    std::vector<std::string> folders() {
        std::lock_guard l(rec_->m);
        return rec_->checked_folders;
    }
    void set_log_state(utils::StartupLogState s) {
        std::lock_guard l(rec_->m);
        rec_->log_state = s;
    }
    void set_version(std::optional<std::string> v) {
        std::lock_guard l(rec_->m);
        rec_->version = std::move(v);
    }
    // Status changes as pushed: "old>new".
    std::vector<std::string> changes() {
        std::vector<std::string> out;
        for (const auto& e : events("server-status-changed"))
            out.push_back(e["old_status"].get<std::string>() + ">" + e["new_status"].get<std::string>());
        return out;
    }

    MarkerManager markers;
    std::shared_ptr<RecordingAlerts> alerts = std::make_shared<RecordingAlerts>();
    std::shared_ptr<FixedProcesses> procs = std::make_shared<FixedProcesses>();
    std::shared_ptr<std::atomic<std::uint64_t>> now_ =
        std::make_shared<std::atomic<std::uint64_t>>(1800000000);
    // Lets tests write the clock directly. It must stay declared after now_, because members are
    // initialised in declaration order and this one dereferences it.
    std::atomic<std::uint64_t>& now = *now_;
    std::shared_ptr<ServerStatusService> service;

  private:
    std::shared_ptr<StatusRecorder> rec_ = std::make_shared<StatusRecorder>();
};

}  // namespace vam::testing
