// One apply_cpu_affinity on a running process of 200 threads against `taskset -a -p` pinning the same
// process's every thread. Each round pins the process to the other of two masks, so that both sides
// always change the mask of every thread; the rounds of the two alternate, so both see the same
// load. The counter `apply_vs_taskset` is the ratio of their medians (target: at most 1.5). Needs two
// online cores, `taskset` on PATH, and the thread_host test peer in the build's fakes folder beside
// this program. The results go to standard error.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "commands/cpu_affinity_commands/engine.hpp"
#include "platform/child_process.hpp"
#include "platform/process.hpp"

namespace {

namespace fs = std::filesystem;
namespace ca = vam::commands::cpu_affinity_commands;

constexpr int kThreads = 200;

std::size_t task_count(std::int64_t pid) {
    std::error_code ec;
    std::size_t n = 0;
    for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec);
         !ec && it != fs::directory_iterator(); it.increment(ec))
        ++n;
    return n;
}

// The many-threaded peer, started once and ended with the program.
struct Host {
    std::optional<vam::platform::ChildProcess> child;
    std::string problem;
    Host() {
        auto exe = vam::platform::current_exe_path();
        const fs::path peer = exe.ok() ? exe->parent_path() / "fakes" / "thread_host" : fs::path();
        if (peer.empty() || !fs::exists(peer)) {
            problem = "the thread_host test peer is not built beside this program";
            return;
        }
        vam::platform::ChildCommand cmd(peer.string(), {});
        cmd.env = {{"THREAD_HOST_THREADS", std::to_string(kThreads)}};
        auto started = vam::platform::ChildProcess::start(cmd);
        if (!started.ok()) {
            problem = started.error();
            return;
        }
        child.emplace(std::move(started).value());
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (task_count(child->pid()) < static_cast<std::size_t>(kThreads)) {
            if (std::chrono::steady_clock::now() > limit) {
                problem = "the thread_host test peer did not start its threads";
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~Host() {
        if (child) (void)child->kill_group();
    }
};

Host& host() {
    static Host h;
    return h;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_ApplyCpuAffinityAgainstTaskset(benchmark::State& state) {
    auto& h = host();
    if (!h.problem.empty()) {
        state.SkipWithError(h.problem.c_str());
        return;
    }
    if (std::thread::hardware_concurrency() < 2) {
        state.SkipWithError("two online cores are needed to change the mask each round");
        return;
    }
    const auto pid = static_cast<std::uint32_t>(h.child->pid());
    // Cores {0} and {0, 1}: masks 0x1 and 0x3.
    const std::vector<std::uint32_t> cores[2] = {{0}, {0, 1}};
    const char* masks[2] = {"1", "3"};
    using clock = std::chrono::steady_clock;
    std::vector<double> apply_ms, taskset_ms;
    int round = 0;
    for (auto _ : state) {
        const int which = round++ % 2;
        const auto t0 = clock::now();
        auto applied = ca::apply_cpu_affinity(pid, cores[which]);
        const auto t1 = clock::now();
        state.PauseTiming();
        if (!applied.ok()) state.SkipWithError(applied.error().c_str());
        // The other mask first, so taskset changes every thread as the engine did.
        (void)ca::apply_cpu_affinity(pid, cores[1 - which]);
        const auto t2 = clock::now();
        auto pinned = vam::platform::run_child(
            vam::platform::ChildCommand("taskset", {"-a", "-p", masks[which], std::to_string(pid)}));
        const auto t3 = clock::now();
        if (!pinned.ok() || !pinned->success()) state.SkipWithError("taskset failed");
        state.ResumeTiming();
        apply_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        taskset_ms.push_back(std::chrono::duration<double, std::milli>(t3 - t2).count());
    }
    const double apply = median(apply_ms), taskset = median(taskset_ms);
    state.counters["apply_ms"] = apply;
    state.counters["taskset_ms"] = taskset;
    state.counters["apply_vs_taskset"] = taskset > 0 ? apply / taskset : 0;
}

BENCHMARK(BM_ApplyCpuAffinityAgainstTaskset)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(41);

}  // namespace

int main(int argc, char** argv) {
    // The engine logs each call; keep standard output for that and the report on standard error.
    if (!std::freopen("/dev/null", "w", stdout)) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::ConsoleReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
