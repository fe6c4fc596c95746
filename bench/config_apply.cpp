// One scheduled-change edit of a staged GameUserSettings.ini of 5,000 lines (the file's lock, a
// whole read, the line edit and the crash-safe write), and one removal of a key from it, each
// against the crash-safe write alone of the same bytes; the target is an edit or a removal of at
// most 3 times the write, reported as the median "ratio" of the rounds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "checks.hpp"
#include "services/config_scheduler_service/config_files.hpp"
#include "utils/atomic_write.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vam;

struct BenchConfigApply {
    fs::path dir;
    fs::path install;
    fs::path staging;
    fs::path plain;
    std::string text;

    BenchConfigApply() {
        std::random_device rd;
        dir = fs::temp_directory_path() / ("vam-config-apply-bench-" + std::to_string(rd()));
        install = dir / "server";
        staging = config_files::staging_ini_path(install.string(), "game_user_settings");
        plain = dir / "plain" / "GameUserSettings.ini";
        fs::create_directories(staging.parent_path());
        fs::create_directories(plain.parent_path());
        text = "[SessionSettings]\nSessionName=Bench\n\n[ServerSettings]\nMaxPlayers=70";
        for (int i = 0; i < 4995; ++i)
            text += "\nOverrideSetting" + std::to_string(i) + "=" + std::to_string(i);
        if (auto written = utils::write_file_plain(staging, text); !written.ok())
            throw std::runtime_error("the staged file could not be written: " + written.error());
    }
    ~BenchConfigApply() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // The same value each round, so the file keeps its size.
    Status edit() {
        return config_files::apply_ini_change(install.string(), "game_user_settings", "ServerSettings",
                                              "XPMultiplier", "2", false);
    }
    // The key set again before each removal, outside the timing.
    Status remove() {
        return config_files::remove_ini_key(install.string(), "game_user_settings",
                                            std::string("ServerSettings"), "XPMultiplier");
    }
    Status write() {
        utils::AtomicWriteOptions options;
        options.backup_extension = "ini.bak";
        options.create_backup = true;
        options.validation = utils::ContentValidation::Ini;
        return utils::atomic_write_file(plain, text, options);
    }
};

BenchConfigApply& bench_apply() {
    static BenchConfigApply b;
    return b;
}

// The step and the write in each round, one after the other, so that both see the same cache and
// load; `before` runs first, outside the timing.
template <class Step, class Before>
void ratio_over_write(benchmark::State& state, Step step, Before before) {
    auto& b = bench_apply();
    std::vector<double> ratios;
    for (auto _ : state) {
        state.PauseTiming();
        if (bench::stopped(state, before(), "the step before")) break;
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        if (bench::stopped(state, b.write(), "the plain write")) break;
        const auto t1 = std::chrono::steady_clock::now();
        if (bench::stopped(state, step(), "the step")) break;
        const auto t2 = std::chrono::steady_clock::now();
        const double write_s = std::chrono::duration<double>(t1 - t0).count();
        if (write_s > 0) ratios.push_back(std::chrono::duration<double>(t2 - t1).count() / write_s);
    }
    if (ratios.empty()) return;
    std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
    state.counters["ratio"] = ratios[ratios.size() / 2];
}

void BM_ApplyIniChangeOverWrite(benchmark::State& state) {
    ratio_over_write(
        state, [] { return bench_apply().edit(); }, [] { return Status{}; });
}
BENCHMARK(BM_ApplyIniChangeOverWrite)->Unit(benchmark::kMillisecond);

void BM_RemoveIniKeyOverWrite(benchmark::State& state) {
    ratio_over_write(
        state, [] { return bench_apply().remove(); }, [] { return bench_apply().edit(); });
}
BENCHMARK(BM_RemoveIniKeyOverWrite)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
