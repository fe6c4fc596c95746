// One pass of the event scheduler over 1,000 active events of a real database file, none of them
// due, against a bare SELECT of the same 1,000 rows on the same read connection. Rounds of the two
// are interleaved so that both see the same load; the counter `pass_vs_select` is the ratio of their
// medians. The results go to standard error.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <random>
#include <stdexcept>
#include <vector>

#include "database/db_manager.hpp"
#include "database/schema.hpp"
#include "ipc/events.hpp"
#include "runtime/app_state.hpp"
#include "services/event_scheduler_service.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vam;

constexpr int kEvents = 1'000;
// The one moment that both the seeded start times and the service's clock are built on.
constexpr std::int64_t kNow = 1'750'000'000;

// Never reached: no event is due.
class NoServerWork : public EventServerWork {
  public:
    Status add_mod_ids(const std::string&, const std::vector<std::string>&) override { return {}; }
    Status remove_mod_ids(const std::string&, const std::vector<std::string>&) override { return {}; }
    Result<std::vector<commands::server_management::ShutdownSession>> active_shutdown_sessions() override {
        return std::vector<commands::server_management::ShutdownSession>{};
    }
    [[nodiscard]] awaitable<Result<std::string>> begin_shutdown(std::string, std::string, bool) override {
        co_return "";
    }
};

// The order matters: the schema and rows are written first, then the manager opens the file, and
// the service is built on that manager with its clock replaced before any pass runs.
struct Setup {
    Setup() {
        root = fs::temp_directory_path() / ("vam-event-bench-" + std::to_string(std::random_device{}()));
        fs::create_directories(root);
        const auto path = (root / database::kDatabaseFileName).string();
        {
            auto conn = database::init_database(path);
            if (!conn.ok()) throw std::runtime_error(conn.error());
            // A new database may already hold events, and the count in each round must come to
            // exactly kEvents.
            if (auto r = conn->execute("DELETE FROM event_scheduled_events"); !r.ok())
                throw std::runtime_error(r.error());
            for (int i = 0; i < kEvents; ++i) {
                // Each event starts at least an hour after kNow: event 0 runs from 1,750,003,600
                // to 1,750,007,200, and event 999 starts at 1,750,004,599. The column is_ended is
                // left to its default, which must be 0 for bare_select to count the row.
                auto r = conn->execute(
                    "INSERT INTO event_scheduled_events (name, mod_ids, start_datetime, end_datetime, "
                    "is_active, "
                    "created_at, updated_at) VALUES ('Event " +
                    std::to_string(i) + "', '[\"" + std::to_string(900000 + i) + "\"]', " +
                    std::to_string(kNow + 3600 + i) + ", " + std::to_string(kNow + 7200 + i) + ", 1, 1, 1)");
                if (!r.ok()) throw std::runtime_error(r.error());
            }
        }
        auto manager = database::DatabaseManager::create(path);
        if (!manager.ok()) throw std::runtime_error(manager.error());
        db = *manager;
        db->start_write_queue();
        app = ipc::make_app_handle(std::make_shared<AppState>());
        service = std::make_shared<EventSchedulerService>(app, db, MarkerManager{},
                                                          std::make_shared<NoServerWork>());
        // Every pass sees the same moment. With the system clock, any time past 1,750,003,600
        // would make events due, and the pass would do more than look through them.
        service->clock = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(kNow)); };
    }
    ~Setup() {
        // The error code keeps a failed removal from throwing while the static setup is destroyed
        // at exit.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path root;
    std::shared_ptr<database::DatabaseManager> db;
    ipc::AppHandle app;
    std::shared_ptr<EventSchedulerService> service;
};

// Built at the first call and kept until the program exits, so further calls of the benchmark
// function reuse the same database and service.
Setup& setup() {
    static Setup s;
    return s;
}

// The floor: the same rows read bare on the same read connection.
std::size_t bare_select(database::DatabaseManager& db) {
    // Steps through the rows without reading a column, so the cost is the query and the stepping
    // alone.
    auto rows = db.read_blocking([](database::Connection& c) -> Result<std::size_t> {
        auto st = c.prepare("SELECT * FROM event_scheduled_events WHERE is_active = 1 AND is_ended = 0");
        if (!st.ok()) return err(st.error());
        std::size_t n = 0;
        while (true) {
            auto row = st->step();
            // The end of the rows and a failed step both return the count so far; after a failure
            // it falls short of kEvents, which the caller's comparison catches.
            if (!row.ok() || !*row) return n;
            ++n;
        }
    });
    // A failed read becomes 0, which the caller also reports as missing rows.
    return rows.ok() ? *rows : 0;
}

// Sorts a copy. An empty list gives 0, and the 51 values of a full run give index 25, the exact
// middle.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_EventSchedulerPass(benchmark::State& state) {
    // Fetched before the loop, so that creating the database and its 1,000 rows is in no measured
    // time.
    auto& s = setup();
    using clock = std::chrono::steady_clock;
    std::vector<double> pass_ms, select_ms;
    for (auto _ : state) {
        const auto t0 = clock::now();
        auto done = block_on(s.service->process_pending_events());
        const auto t1 = clock::now();
        // The library's own time then covers the pass without the SELECT. The counters don't
        // depend on this, as they come from the four clock readings.
        state.PauseTiming();
        if (!done.ok()) state.SkipWithError(done.error().c_str());
        // Read anew after the result check, so that neither the check nor the pause counts towards
        // the SELECT.
        const auto t2 = clock::now();
        if (bare_select(*s.db) != static_cast<std::size_t>(kEvents)) state.SkipWithError("rows missing");
        const auto t3 = clock::now();
        state.ResumeTiming();
        pass_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        select_ms.push_back(std::chrono::duration<double, std::milli>(t3 - t2).count());
    }
    const double pass = median(pass_ms), select = median(select_ms);
    state.counters["pass_ms"] = pass;
    state.counters["select_ms"] = select;
    // A median of 0 gives a ratio of 0 instead of a division by zero.
    state.counters["pass_vs_select"] = select > 0 ? pass / select : 0;
}

// Real time is reported because the calling thread's CPU time would leave out work done on other
// threads while block_on waits. The odd, fixed number of rounds gives the median one middle value.
BENCHMARK(BM_EventSchedulerPass)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(51);

}  // namespace

int main(int argc, char** argv) {
    // Whatever is printed to standard output during the run is dropped. This comes before the
    // library starts, and the program ends with 1 if it fails.
    if (!std::freopen("/dev/null", "w", stdout)) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::ConsoleReporter reporter;
    // The console reporter writes to standard output by default, where its table would now be
    // lost, so both of its streams are moved.
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
