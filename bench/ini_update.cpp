// One key update of a staged GameUserSettings.ini of 200 KB, as the configuration page's save does
// it: the file's lock, a whole read, the line edit and the crash-safe write (temporary file,
// flush to the disk, read-back, INI check, backup, replacement, folder flush). The file lives under
// the system's temporary folder; the aggregate "median" line is the figure to quote.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <spdlog/spdlog.h>

#include "utils/ini_file.hpp"

namespace {

namespace fs = std::filesystem;

// A GameUserSettings.ini of about `bytes` bytes: the usual sections, then many settings.
std::string big_game_user_settings(std::size_t bytes) {
    std::string text =
        "[SessionSettings]\nSessionName=Bench\n\n[ServerSettings]\nServerAdminPassword=pw\nRCONEnabled=True\n"
        "MaxPlayers=70\n";
    for (int i = 0; text.size() < bytes - 200; ++i)
        text += "OverrideSetting" + std::to_string(i) + "=" + std::to_string(i * 7919 % 100000) + ".000000\n";
    text += "\n[MessageOfTheDay]\nDuration=20\nMessage=Welcome to our ARK server!\n";
    return text;
}

struct BenchInstall {
    fs::path dir;
    BenchInstall() {
        std::random_device rd;
        dir = fs::temp_directory_path() / ("vam-ini-bench-" + std::to_string(rd()));
        const auto staging = dir / "ShooterGame/Saved/Config/WindowsServer/staging_configs";
        fs::create_directories(staging);
        std::ofstream(staging / "GameUserSettings.ini", std::ios::binary)
            << big_game_user_settings(200 * 1024);
    }
    ~BenchInstall() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

void BM_IniKeyUpdate200KB(benchmark::State& state) {
    BenchInstall install;
    const std::string path = install.dir.string();
    int n = 0;
    for (auto _ : state) {
        auto r = vam::utils::update_ini_settings_locked(
            path, false, {{"ServerSettings", "MaxPlayers", std::to_string(10 + n++ % 60)}});
        if (!r.ok()) {
            state.SkipWithError(r.error().c_str());
            break;
        }
    }
}
BENCHMARK(BM_IniKeyUpdate200KB)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    // The edit's information lines would be timed with it.
    spdlog::set_level(spdlog::level::warn);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
