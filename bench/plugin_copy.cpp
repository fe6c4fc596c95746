// Copying one new plugin file (20 MB) into the plugin folder of 20 servers, against `cp` of the
// same file into the same 20 folders: each round times both, and the counters give the medians
// and their ratio, which should stay at most 1.3.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "commands/plugin_update_commands/plugin_files.hpp"
#include "platform/child_process.hpp"
#include "utils/install_paths.hpp"

namespace {

namespace fs = std::filesystem;
namespace pu = vam::commands::plugin_update_commands;
using Clock = std::chrono::steady_clock;

// Times the plugin copy into twenty server folders, then twenty `cp` child processes run one after
// another, and repeats the pair for seven rounds. Source, server folders and `cp` folders share
// one temporary root, which is removed at the end. A round in which either side fails stops the
// benchmark and leaves no timing behind.
constexpr int kPluginCopyServers = 20;

// Takes its own copy, so sorting leaves the caller's order alone. Seven values give index 3, the
// fourth smallest; an even count gives the upper of the middle two. The list must not be empty.
double plugin_copy_median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_PluginCopyAgainstCp(benchmark::State& state) {
    const fs::path root =
        fs::temp_directory_path() / ("vam-plugin-copy-bench-" + std::to_string(std::random_device()()));
    fs::create_directories(root);
    const fs::path source = root / "Shop.dll";
    {
        // The fixed seed repeats the same data on every run: 20 << 20 is 20,971,520 bytes, filled
        // by 2,621,440 draws of 8 bytes.
        std::mt19937_64 rng(7);
        std::string data(20 << 20, '\0');
        for (std::size_t i = 0; i + 8 <= data.size(); i += 8) {
            const auto v = rng();
            std::memcpy(data.data() + i, &v, 8);
        }
        // The temporary stream closes at the end of this statement, so the whole file is written
        // before the first copy reads it.
        std::ofstream(source, std::ios::binary) << data;
    }
    std::vector<vam::Profile> profiles;
    std::vector<std::string> uuids;
    std::vector<fs::path> cp_dirs;
    for (int i = 0; i < kPluginCopyServers; ++i) {
        vam::Profile p;
        p.uuid = "u-" + std::to_string(i);
        p.name = "Server " + std::to_string(i);
        p.install_path = (root / ("server-" + std::to_string(i))).string();
        fs::create_directories(vam::utils::arkapi_plugins_dir(p.install_path) / "Shop");
        cp_dirs.push_back(root / ("cp-" + std::to_string(i)));
        // The folder has to exist beforehand, or `cp` would create a file under that name instead
        // of copying into it.
        fs::create_directories(cp_dirs.back());
        // The uuid is copied before the profile is moved away on the next line.
        uuids.push_back(p.uuid);
        profiles.push_back(std::move(p));
    }
    std::vector<double> ours, cp;
    for (auto _ : state) {
        auto t0 = Clock::now();
        auto results = pu::copy_files_to_servers(profiles, uuids, "Shop", {source.string()}, false);
        // One reading ends our span and starts that of `cp`, so nothing falls between them.
        auto t1 = Clock::now();
        bool copied = true;
        for (const auto& dir : cp_dirs) {
            auto ran = vam::platform::run_child({"cp", {source.string(), dir.string()}});
            // One failed `cp` keeps this false for the round, though the remaining folders are
            // still copied.
            copied = copied && ran.ok() && ran->success();
        }
        auto t2 = Clock::now();
        const bool all_ours = std::all_of(results.begin(), results.end(),
                                          [](const vam::PluginCopyResult& r) { return r.success; });
        if (!all_ours || !copied) {
            // When both sides fail, the plugin copy is the one reported.
            state.SkipWithError(all_ours ? "cp failed" : "a plugin copy failed");
            break;
        }
        ours.push_back(std::chrono::duration<double>(t1 - t0).count());
        cp.push_back(std::chrono::duration<double>(t2 - t1).count());
    }
    // Empty when the first round failed, and the median cannot index an empty list.
    if (!ours.empty()) {
        state.counters["ours_s"] = plugin_copy_median(ours);
        state.counters["cp_s"] = plugin_copy_median(cp);
        state.counters["ratio"] = plugin_copy_median(ours) / plugin_copy_median(cp);
    }
    std::error_code ec;
    fs::remove_all(root, ec);
}

BENCHMARK(BM_PluginCopyAgainstCp)->Iterations(7)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
