// The copy's progress reader over 100,000 robocopy file lines, against `cat` of the same output read
// through a pipe: the reader (both robocopy runs, every line turned into its events and console
// line) should take at most three times as long. The reader reads the 100,000 lines twice, once
// from the listing run and once from the copy run, so `cat` is timed over both: the same bytes
// through the same pipe. Run with standard output sent away, for example
//   bench_robocopy_progress --benchmark_out=robocopy.json > /dev/null
// The robocopy stand-in is taken from the build's fakes folder beside this program.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "checks.hpp"
#include "commands/steamcmd_commands/robocopy_progress.hpp"
#include "ipc/events.hpp"
#include "platform/child_process.hpp"
#include "platform/environment.hpp"
#include "platform/process.hpp"

namespace {

namespace fs = std::filesystem;
namespace sc = vam::commands::steamcmd_commands;

struct Output {
    fs::path root;
    fs::path lines;
    bool stand_in = false;
    Output() {
        std::random_device rd;
        root = fs::temp_directory_path() / ("vam-robocopy-bench-" + std::to_string(rd()));
        fs::create_directories(root / "source");
        lines = root / "output.txt";
        std::ofstream out(lines, std::ios::binary);
        for (int i = 0; i < 100000; ++i)
            out << "\t    New File  \t\t   " << (i % 7 == 0 ? "1.5 m" : std::to_string(1000 + i)) << "\t"
                << (root / "source" / "ShooterGame" / "Content" / ("file" + std::to_string(i) + ".pak"))
                       .string()
                << "\n";
        auto exe = vam::platform::current_exe_path();
        if (exe.ok() && fs::exists(exe->parent_path() / "fakes" / "robocopy")) {
            stand_in = true;
            const std::string path = vam::platform::get_env("PATH").value_or("/usr/bin:/bin");
            (void)vam::platform::set_env("PATH", (exe->parent_path() / "fakes").string() + ":" + path);
            (void)vam::platform::set_env("VAM_FAKE_ROBOCOPY_OUTPUT", lines.string());
        }
    }
    ~Output() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Output& output() {
    static Output o;
    return o;
}

void BM_RobocopyProgressReader(benchmark::State& state) {
    Output& o = output();
    if (!o.stand_in) {
        state.SkipWithError("the robocopy stand-in is not built beside this program");
        return;
    }
    const auto app = vam::ipc::make_app_handle(std::make_shared<vam::AppState>());
    const sc::InstallEvents events{app, (o.root / "install").string()};
    for (auto _ : state) {
        auto copied =
            sc::robocopy_with_progress(o.root / "source", o.root / "install", events, sc::SteamCmdLimits{});
        if (!copied.ok()) state.SkipWithError(copied.error().c_str());
    }
}
BENCHMARK(BM_RobocopyProgressReader)->Unit(benchmark::kMillisecond);

// One `cat` of the listing's output and one of the copy's.
void BM_CatOfTheSameOutput(benchmark::State& state) {
    const vam::platform::ChildCommand cat{"cat", {output().lines.string(), output().lines.string()}};
    for (auto _ : state) {
        const auto out = vam::platform::run_child(cat);
        if (vam::bench::stopped(state, out, "cat")) break;
        if (!out->success()) {
            state.SkipWithError("cat failed");
            break;
        }
    }
}
BENCHMARK(BM_CatOfTheSameOutput)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
