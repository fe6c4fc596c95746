// The file-copy queue of the update service: 20 profiles queue for the copy slot at once and copy
// the server cache one after another with the robocopy stand-in (each run about 100 ms), against the
// same 20 robocopy runs one after another without the queue. The slot passes to the next profile as
// soon as it is released, so "ratio" (queued time over the runs alone) should stay at most 1.2.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <string>

#include "commands/cmdline_commands/support.hpp"
#include "database/db_manager.hpp"
#include "database/schema.hpp"
#include "database/settings.hpp"
#include "ipc/events.hpp"
#include "markers/server_state.hpp"
#include "platform/child_process.hpp"
#include "platform/environment.hpp"
#include "platform/process.hpp"
#include "runtime/app_state.hpp"
#include "services/auto_update_service.hpp"
#include "services/server_status_service.hpp"

namespace {

using namespace vam;
namespace fs = std::filesystem;

constexpr int kProfiles = 20;

void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

std::string manifest(const std::string& build) {
    return "\"AppState\"\n{\n\t\"buildid\"\t\t\"" + build + "\"\n}\n";
}

struct Fleet {
    fs::path dir;
    std::shared_ptr<AppState> state = std::make_shared<AppState>();
    std::shared_ptr<AutoUpdateService> service;
    std::vector<std::string> uuids;

    Fleet() {
        std::random_device rd;
        dir = fs::temp_directory_path() / ("vam-copy-queue-bench-" + std::to_string(rd()));
        const std::string db_path = (dir / database::kDatabaseFileName).string();
        fs::create_directories(dir);
        auto conn = std::move(database::init_database(db_path)).value();
        // The key is seeded empty: a plain insert would fail on it and leave the copies a relative
        // source that does not exist, each then retried after its pause.
        (void)database::update_setting(conn, "cache_directory", (dir / "cache").string()).value();
        write(dir / "cache" / "ark_server" / "steamapps" / "appmanifest_2430930.acf", manifest("101"));
        write(dir / "cache" / "ark_server" / "ShooterGame" / "game.bin", std::string(4096, 'x'));
        for (int i = 0; i < kProfiles; ++i) {
            const std::string uuid = "bench-" + std::to_string(i);
            const fs::path install = dir / "servers" / uuid;
            write(install / "steamapps" / "appmanifest_2430930.acf", manifest("100"));
            conn.execute(
                    "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES (?1, ?1, ?2, ?1)",
                    uuid, install.string())
                .value();
            uuids.push_back(uuid);
        }
        auto app = ipc::make_app_handle(state);
        MarkerManager markers;
        auto status = std::make_shared<ServerStatusService>(app, markers, nullptr);
        auto own = std::move(database::DatabaseManager::create_connection(db_path)).value();
        service = std::make_shared<AutoUpdateService>(
            app, std::make_shared<DbConn>(std::move(own)), status, markers, std::make_shared<HttpClient>(),
            AsyncMutex::make(), std::make_shared<commands::CmdlineLaunchOptions>());
    }
    ~Fleet() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Back to the old build, older than the cache's copy: the copy skips files older than their
    // copy, so a fresh old manifest would be kept and fail the build check.
    void reset_manifests() {
        const auto hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
        for (const auto& u : uuids) {
            const fs::path m = dir / "servers" / u / "steamapps" / "appmanifest_2430930.acf";
            write(m, manifest("100"));
            fs::last_write_time(m, hour_ago);
        }
    }
};

// The robocopy stand-in is taken from the build's fakes folder beside this program.
bool use_stand_ins() {
    auto exe = platform::current_exe_path();
    if (!exe.ok() || !fs::exists(exe->parent_path() / "fakes" / "robocopy")) return false;
    const auto path = platform::get_env("PATH").value_or("/usr/bin:/bin");
    (void)platform::set_env("PATH", (exe->parent_path() / "fakes").string() + ":" + path);
    (void)platform::set_env("VAM_FAKE_ROBOCOPY_SLEEP_MS", "100");
    return true;
}

void BM_QueuedCopies(benchmark::State& state) {
    if (!use_stand_ins()) {
        state.SkipWithError("the robocopy stand-in is not built beside this program");
        return;
    }
    Fleet fleet;
    double queued = 0, alone = 0;
    for (auto _ : state) {
        fleet.reset_manifests();
        auto t0 = std::chrono::steady_clock::now();
        for (const auto& u : fleet.uuids) {
            // The same run the queue makes, so the two sides copy the same files.
            platform::ChildCommand cmd(
                "robocopy",
                {(fleet.dir / "cache" / "ark_server").string(), (fleet.dir / "servers" / u).string(), "/E",
                 "/XO", "/R:3", "/W:10", "/MT:8", "/NP", "/NFL", "/NDL", "/XD", "ShooterGame\\Saved", "/XF",
                 "run.cmd", "CommandLineArgs.json"});
            auto out = platform::run_child(cmd);
            if (!out.ok() || out->exit_code.value_or(16) >= 8) {
                state.SkipWithError("a robocopy run on its own failed");
                return;
            }
        }
        alone = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

        fleet.reset_manifests();
        t0 = std::chrono::steady_clock::now();
        std::vector<std::future<Status>> copies;
        for (const auto& u : fleet.uuids)
            copies.push_back(asio::co_spawn(Runtime::get().io(), fleet.service->copy_cache_to_server(u),
                                            asio::use_future));
        for (auto& c : copies) {
            auto r = c.get();
            if (!r.ok()) state.SkipWithError(r.error().c_str());
        }
        queued = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["alone_s"] = alone;
    state.counters["queued_s"] = queued;
    state.counters["ratio"] = queued / alone;
}
BENCHMARK(BM_QueuedCopies)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
