// The server cache's size walk over a 20,000-file tree (200 folders of 100 files), against `du -sb`
// on the same tree: the walk should take at most twice as long as du. Both run warm (the tree is
// in the page cache after the first pass).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "checks.hpp"
#include "commands/steamcmd_commands/cache_info.hpp"

namespace {

namespace fs = std::filesystem;

struct Tree {
    fs::path root;
    long long bytes = 0;  // what the files hold together
    Tree() {
        std::random_device rd;
        root = fs::temp_directory_path() / ("vam-size-bench-" + std::to_string(rd()));
        for (int d = 0; d < 200; ++d) {
            const fs::path dir = root / ("d" + std::to_string(d / 20)) / ("s" + std::to_string(d));
            fs::create_directories(dir);
            for (int f = 0; f < 100; ++f) {
                std::ofstream(dir / ("f" + std::to_string(f))) << std::string(f * 7, 'x');
                bytes += f * 7;
            }
        }
    }
    ~Tree() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Tree& tree() {
    static Tree t;
    return t;
}

void BM_DirectorySizeBytes(benchmark::State& state) {
    const fs::path root = tree().root;
    for (auto _ : state) {
        const auto size = vam::commands::steamcmd_commands::directory_size_bytes(root);
        if (vam::bench::stopped(state, size, "the walk") ||
            vam::bench::stopped_unless(state, static_cast<long long>(*size), tree().bytes, "bytes counted"))
            break;
    }
}
BENCHMARK(BM_DirectorySizeBytes)->Unit(benchmark::kMillisecond);

void BM_DuSb(benchmark::State& state) {
    const std::string cmd = "du -sb '" + tree().root.string() + "' > /dev/null";
    for (auto _ : state)
        if (vam::bench::command_failed(state, std::system(cmd.c_str()), "du")) break;
}
BENCHMARK(BM_DuSb)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
