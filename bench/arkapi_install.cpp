// Writing a plugin framework release archive into an empty Win64 folder, against `unzip -q -o` of
// the same archive into another empty folder: the archive (about 50 MB, made by `zip -6`: a loader, a
// few large libraries half random and half text-like, and 400 small plugin files) is made once; each
// round times both, and the counters give the medians and their ratio, which should stay at most
// 1.5. The archive is opened and checked before the rounds, as the download does before it writes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "commands/arkapi_commands/framework.hpp"
#include "platform/child_process.hpp"
#include "utils/install_paths.hpp"

namespace {

namespace fs = std::filesystem;
namespace ac = vam::commands::arkapi_commands;
using Clock = std::chrono::steady_clock;

std::string bench_block(std::mt19937_64& rng, bool random, std::size_t size) {
    std::string out(size, '\0');
    if (random) {
        for (std::size_t i = 0; i + 8 <= size; i += 8) {
            const auto v = rng();
            std::memcpy(out.data() + i, &v, 8);
        }
        return out;
    }
    out.clear();
    while (out.size() < size)
        out += "symbol_" + std::to_string(rng() % 5000) + " @ 0x" + std::to_string(rng() % 99999) + "\n";
    out.resize(size);
    return out;
}

// The release tree written under `root`/tree and packed by `zip -6 -r`, as a release is made.
std::string release_archive(const fs::path& root) {
    std::mt19937_64 rng(23);
    const fs::path tree = root / "tree";
    auto put = [&](const std::string& name, const std::string& data) {
        fs::create_directories((tree / name).parent_path());
        std::ofstream(tree / name, std::ios::binary) << data;
    };
    put("AsaApiLoader.exe", bench_block(rng, true, 2 << 20));
    const char* libraries[] = {"ArkApi/AsaApi.dll", "libcrypto-3-x64.dll", "libssl-3-x64.dll",
                               "msdia140.dll"};
    for (const char* name : libraries) {
        std::string data;
        for (int i = 0; i < 20; ++i) data += bench_block(rng, i % 2 == 0, 1 << 20);
        put(name, data);
    }
    for (int i = 0; i < 400; ++i)
        put("ArkApi/Plugins/P" + std::to_string(i / 10) + "/f" + std::to_string(i) + ".json",
            bench_block(rng, i % 3 == 0, 8 * 1024 + (rng() % (32 * 1024))));
    vam::platform::ChildCommand cmd{"zip", {"-q", "-6", "-r", (root / "release.zip").string(), "."}};
    cmd.working_dir = tree;
    auto ran = vam::platform::run_child(cmd);
    fs::remove_all(tree);
    if (!ran.ok() || !ran->success()) return {};
    std::ifstream in(root / "release.zip", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_ArkApiWriteAgainstUnzip(benchmark::State& state) {
    const fs::path root =
        fs::temp_directory_path() / ("vam-arkapi-bench-" + std::to_string(std::random_device()()));
    fs::create_directories(root);
    const std::string bytes = release_archive(root);
    const fs::path archive_file = root / "release.zip";
    auto archive = ac::open_arkapi_archive(bytes, "v1", root);
    if (!archive.ok()) {
        state.SkipWithError(archive.error().c_str());
        return;
    }
    std::vector<double> ours, unzip;
    int round = 0;
    for (auto _ : state) {
        const fs::path install = root / ("ours-" + std::to_string(round));
        fs::create_directories(vam::utils::win64_dir(install));
        const fs::path other = root / ("unzip-" + std::to_string(round++));
        fs::create_directories(other);

        auto t0 = Clock::now();
        auto written = ac::write_arkapi_archive(install.string(), *archive, {}, false);
        auto t1 = Clock::now();
        auto ran =
            vam::platform::run_child({"unzip", {"-q", "-o", archive_file.string(), "-d", other.string()}});
        auto t2 = Clock::now();
        if (!written.ok() || !ran.ok() || !ran->success()) {
            state.SkipWithError(written.ok() ? "unzip failed" : written.error().c_str());
            break;
        }
        ours.push_back(std::chrono::duration<double>(t1 - t0).count());
        unzip.push_back(std::chrono::duration<double>(t2 - t1).count());
        state.PauseTiming();
        fs::remove_all(install);
        fs::remove_all(other);
        state.ResumeTiming();
    }
    if (!ours.empty()) {
        state.counters["ours_s"] = median(ours);
        state.counters["unzip_s"] = median(unzip);
        state.counters["ratio"] = median(ours) / median(unzip);
        state.counters["archive_mb"] = static_cast<double>(bytes.size()) / (1 << 20);
    }
    std::error_code ec;
    fs::remove_all(root, ec);
}
BENCHMARK(BM_ArkApiWriteAgainstUnzip)->Iterations(7)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
