// One backup clean-up over 100 profile folders of 100 backups each, half of them past the 30-day
// retention, against `find -delete` of the same files on an identical tree: it should cost at most
// twice as much.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "database/schema.hpp"
#include "database/settings.hpp"
#include "ipc/events.hpp"
#include "services/backup_cleanup_service.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

// Owns a temporary folder with the database, the backups directory the service cleans and, later,
// the copy for find; all of it goes when the benchmark function returns.
struct Tree {
    fs::path root;
    std::shared_ptr<vam::BackupCleanupService> service;

    Tree() {
        std::random_device rd;
        root = fs::temp_directory_path() / ("vam-backup-cleanup-bench-" + std::to_string(rd()));
        fs::create_directories(root / "backups");
        auto conn = vam::database::init_database((root / "bench.db").string());
        if (!conn.ok()) throw std::runtime_error(conn.error());
        (void)vam::database::set_setting_if_changed(*conn, "backup_cleanup_enabled", "true");
        (void)conn->execute("UPDATE backup_settings SET backups_directory = ?1 WHERE id = 1",
                            (root / "backups").string());
        auto app = vam::ipc::make_app_handle(std::make_shared<vam::AppState>());
        // Takes the connection over, so both settings have to be written through it before this
        // point.
        service = std::make_shared<vam::BackupCleanupService>(std::make_shared<vam::DbConn>(std::move(*conn)),
                                                              app, vam::MarkerManager{});
    }
    ~Tree() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // 100 folders of 100 backups, every other one 40 days old, the rest a day old.
    void fill(const fs::path& dir) {
        // Starts from nothing, since the last round deleted half of the files. A folder that does
        // not exist yet, as the copy in the first round, is no error here.
        fs::remove_all(dir);
        const auto now = Clock::now();
        for (int p = 0; p < 100; ++p) {
            const fs::path folder = dir / ("profile-" + std::to_string(p));
            fs::create_directories(folder);
            for (int b = 0; b < 100; ++b) {
                const fs::path f = folder / ("backup_" + std::to_string(b) + ".zip");
                std::ofstream(f) << "zip";
                // Odd numbers are 40 days old and even ones a day old: 50 old files in each
                // folder, 5,000 in all, well clear of the 30-day limit on both sides.
                const auto age = std::chrono::hours(24) * (b % 2 ? 40 : 1);
                // Set after the stream above has been closed at the end of its statement, as a
                // later write would renew the time.
                fs::last_write_time(f, std::chrono::file_clock::from_sys(now - age));
            }
        }
    }
};

double seconds_of(const std::function<void()>& fn) {
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_CleanupRunVsFindDelete(benchmark::State& state) {
    Tree t;
    double ours = 0, find = 0;
    const fs::path copy = t.root / "copy";
    // The depth limits restrict find to the files directly inside the profile folders, which is
    // where fill puts them.
    const std::string command =
        "find '" + copy.string() + "' -mindepth 2 -maxdepth 2 -name '*.zip' -mtime +30 -delete";
    for (auto _ : state) {
        // Each refill writes 20,000 files over the two trees, which must not count as clean-up
        // time.
        state.PauseTiming();
        t.fill(t.root / "backups");
        t.fill(copy);
        state.ResumeTiming();
        ours += seconds_of([&] {
            auto r = t.service->run_cleanup();
            // A run that deleted too few or too many files would make the ratio meaningless, so
            // the count must be 100 folders times 50.
            if (!r.ok() || r->first != 5000)
                state.SkipWithError("the clean-up did not delete the 5000 old backups");
        });
        // Includes starting the shell and the find process.
        find += seconds_of([&] {
            if (std::system(command.c_str()) != 0) state.SkipWithError("find failed");
        });
    }
    state.counters["ratio_to_find"] = ours / find;
    state.counters["ours_ms"] = 1000 * ours / static_cast<double>(state.iterations());
    state.counters["find_ms"] = 1000 * find / static_cast<double>(state.iterations());
}
// A fixed count, since the untimed refills would make a run until the default minimum time long.
BENCHMARK(BM_CleanupRunVsFindDelete)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
