// A 30 MB plugin package unpacked and installed into 10 servers, against `unzip -q` of the same
// package followed by `cp -r` of its plugin folder into the same 10 folders: each round times both,
// and the counters give the medians and their ratio, which should stay at most 1.5.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "commands/plugin_installer_commands/package.hpp"
#include "platform/child_process.hpp"
#include "utils/install_paths.hpp"
#include "utils/zip_writer.hpp"

namespace {

namespace fs = std::filesystem;
namespace pi = vam::commands::plugin_installer_commands;
using Clock = std::chrono::steady_clock;

// Builds one package, then for seven rounds times unpacking it and placing the plugin on ten
// servers, followed by `unzip` and ten `cp -r` runs on the same package. Both sides start from the
// zip in each round, because the unpacked folders are deleted between rounds. Timings are kept
// only for rounds in which both sides succeeded, and the medians are taken from those.
constexpr int kPackageServers = 10;

// Sorts its own copy and takes the middle: index 3 of seven rounds. An empty list is not allowed.
double package_median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Half random (incompressible) and half text-like data, over a few files as real plugins ship.
std::string package_bytes(std::size_t n, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::string data(n, '\0');
    // Fills the first half 8 bytes at a time. The package sizes are whole MiB, so the half divides
    // evenly by 8 and no zero bytes remain before the text begins.
    for (std::size_t i = 0; i + 8 <= n / 2; i += 8) {
        const auto v = rng();
        std::memcpy(data.data() + i, &v, 8);
    }
    // The text is 26 characters long with its last space, so the index wraps before it reaches the
    // terminating zero.
    for (std::size_t i = n / 2; i < n; ++i) data[i] = "plugin configuration text "[i % 26];
    return data;
}

bool write_package(const fs::path& path) {
    auto writer = vam::utils::ZipWriter::create(path, true);
    if (!writer.ok()) return false;
    const std::pair<const char*, std::size_t> files[] = {
        {"Shop/Shop.dll", 20u << 20}, {"Shop/Shop.pdb", 8u << 20}, {"Shop/data/items.json", 2u << 20}};
    // Each file gets the next seed, 1 to 3, so their random halves differ from one another while
    // the package stays the same from run to run.
    std::uint64_t seed = 1;
    for (const auto& [name, size] : files)
        if (!writer->add_bytes(name, package_bytes(size, seed++)).ok()) return false;
    // The archive is finished only once the last entry was added, and a true result from finish
    // counts as failure.
    return writer->add_bytes("Shop/config.json", "{}").ok() && !writer->finish();
}

bool run(const std::string& program, std::vector<std::string> args) {
    // True only when the program could be run and also reported success.
    auto ran = vam::platform::run_child({program, std::move(args)});
    return ran.ok() && ran->success();
}

void BM_PluginPackageAgainstUnzipAndCp(benchmark::State& state) {
    const fs::path root =
        fs::temp_directory_path() / ("vam-plugin-package-bench-" + std::to_string(std::random_device()()));
    fs::create_directories(root);
    const fs::path package = root / "Shop.zip";
    if (!write_package(package)) {
        state.SkipWithError("the package could not be written");
        return;
    }
    std::vector<fs::path> ours_dirs, cp_dirs;
    for (int i = 0; i < kPackageServers; ++i) {
        // This is the folder that holds plugins; the Shop folder inside it is not created here,
        // and neither is the one under the `cp` folder.
        ours_dirs.push_back(vam::utils::arkapi_plugins_dir(root / ("server-" + std::to_string(i))));
        cp_dirs.push_back(root / ("cp-" + std::to_string(i)));
        fs::create_directories(ours_dirs.back());
        fs::create_directories(cp_dirs.back());
    }
    std::vector<double> ours, theirs;
    std::error_code ec;
    for (auto _ : state) {
        auto t0 = Clock::now();
        auto unpacked = pi::unpack_plugin_package(package.string());
        bool placed = unpacked.ok();
        // The check on `placed` comes first, so temp_path is read only after a successful
        // unpacking, and the first failure skips the remaining servers.
        for (const auto& dir : ours_dirs)
            placed = placed &&
                     pi::put_plugin_in_place(fs::path(unpacked->temp_path) / "Shop", {}, dir, "Shop").ok();
        auto t1 = Clock::now();
        const fs::path plain = root / "unzipped";
        // With -o, `unzip` overwrites without stopping to ask.
        bool copied = run("unzip", {"-q", "-o", package.string(), "-d", plain.string()});
        // Removing the old copy counts towards this side's time. After a failure the removals go
        // on but no further `cp` is started.
        for (const auto& dir : cp_dirs) {
            fs::remove_all(dir / "Shop", ec);  // as ours replaces the old copy
            copied = copied && run("cp", {"-r", (plain / "Shop").string(), dir.string()});
        }
        auto t2 = Clock::now();
        // Both clean-ups come after the last clock reading, so neither side pays for them. There
        // is a temp_path to remove only if the unpacking succeeded.
        if (unpacked.ok()) fs::remove_all(unpacked->temp_path, ec);
        fs::remove_all(plain, ec);
        if (!placed || !copied) {
            state.SkipWithError(placed ? "unzip or cp failed" : "the installation failed");
            break;
        }
        ours.push_back(std::chrono::duration<double>(t1 - t0).count());
        theirs.push_back(std::chrono::duration<double>(t2 - t1).count());
    }
    // Nothing was recorded if the first round failed. Otherwise medians of 0.9 s and 0.6 s, for
    // example, give a ratio of 1.5.
    if (!ours.empty()) {
        state.counters["ours_s"] = package_median(ours);
        state.counters["unzip_cp_s"] = package_median(theirs);
        state.counters["ratio"] = package_median(ours) / package_median(theirs);
    }
    fs::remove_all(root, ec);
}

BENCHMARK(BM_PluginPackageAgainstUnzipAndCp)->Iterations(7)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
