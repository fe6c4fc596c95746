// The backup archive writer on a seeded save tree (files of 200, 120 and 50 MB made of 64 KiB
// blocks, a quarter random and the rest record-like, and 2,000 files of 1 to 64 KiB), against the
// zip program on the same tree: deflated with 4 workers it should take at most as long as
// `zip -6 -r`, stored at most as long as `zip -0 -r`; deflated also with the default number of
// workers (two per processor this process may use: run it under `taskset -c` to see a small host,
// where it should take at most 1.3 times as long as zip on 2 processors, 1.0 on 3 and 0.8 on 4).
// Each archive is checked by `unzip -t` and `python3 -m zipfile -t` before and after the rounds.
// Both run warm, one after the other in each round; the ratios reported are the medians of the
// rounds' ratios, of wall time and of processor time.
// The deflate workers run below normal priority, so zip is run at that niceness too: on a busy
// machine both then get the same share of the processors.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "platform/shared_read.hpp"
#include "rounds.hpp"
#include "utils/zip_writer.hpp"
#include "utils/zip_writer_deflate.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBlock = 64 * 1024;

// A block of a save-like file: fixed-width records with small counters and repeated names.
std::string record_block(std::mt19937_64& rng) {
    static const char* const names[] = {"Dodo", "Raptor", "Rex", "Parasaur", "Trike", "Argentavis"};
    std::string out;
    out.reserve(kBlock);
    while (out.size() < kBlock) {
        const auto v = rng();
        out += names[v % 6];
        out += ';';
        out += std::to_string(v % 1000);
        out += ';';
        out += std::to_string((v >> 16) % 100000);
        out += ";level=";
        out += std::to_string((v >> 32) % 150);
        out.append(16, '\0');
    }
    out.resize(kBlock);
    return out;
}

std::string random_block(std::mt19937_64& rng) {
    std::string out(kBlock, '\0');
    for (std::size_t i = 0; i < kBlock; i += 8) {
        const auto v = rng();
        std::memcpy(out.data() + i, &v, 8);
    }
    return out;
}

struct Tree {
    fs::path root;
    fs::path out;
    Tree() {
        std::random_device rd;
        root = fs::temp_directory_path() / ("vam-archive-bench-" + std::to_string(rd()));
        out = root.string() + "-out";
        fs::create_directories(root / "SavedArks" / "TheIsland_WP");
        fs::create_directories(out);
        std::mt19937_64 rng(29);
        const std::pair<const char*, std::size_t> big[] = {
            {"TheIsland_WP.ark", 200}, {"TheIsland_WP_Old.ark", 120}, {"Profiles.arkprofile", 50}};
        for (const auto& [name, mb] : big) {
            std::ofstream f(root / "SavedArks" / "TheIsland_WP" / name, std::ios::binary);
            for (std::size_t i = 0; i < mb * 16; ++i)
                f << (i % 4 == 0 ? random_block(rng) : record_block(rng));
        }
        for (int i = 0; i < 2000; ++i) {
            const fs::path dir = root / "SaveGames" / ("p" + std::to_string(i / 100));
            fs::create_directories(dir);
            const std::size_t size = 1024 + rng() % (63 * 1024);
            std::ofstream(dir / ("f" + std::to_string(i) + ".sav"), std::ios::binary)
                << (i % 4 == 0 ? random_block(rng) : record_block(rng)).substr(0, size);
        }
    }
    ~Tree() {
        std::error_code ec;
        fs::remove_all(root, ec);
        fs::remove_all(out, ec);
    }
};

Tree& tree() {
    static Tree t;
    return t;
}

vam::Result<vam::utils::ZipEntryReader> reader_for(const fs::path& p) {
    auto opened = vam::platform::open_shared_read(p, true);
    if (!opened.file) return vam::err(opened.failure.text);
    std::shared_ptr<vam::platform::SharedReadFile> file = std::move(opened.file);
    return vam::utils::ZipEntryReader(
        [file](char* b, std::size_t n) { return file->read(b, std::min(n, kBlock)); });
}

bool write_archive(const fs::path& target, bool compress, unsigned workers) {
    fs::remove(target);
    auto zip = vam::utils::ZipWriter::create(target, compress, workers);
    if (!zip.ok()) return false;
    for (const auto& e : fs::recursive_directory_iterator(tree().root)) {
        if (!e.is_regular_file()) continue;
        const fs::path p = e.path();
        if (!zip->add_entry(fs::relative(p, tree().root).generic_string(), e.file_size(),
                            [p] { return reader_for(p); })
                 .ok())
            return false;
    }
    return !zip->finish();
}

bool sound(const fs::path& archive) {
    const std::string a = "'" + archive.string() + "'";
    return std::system(("unzip -tqq " + a).c_str()) == 0 &&
           std::system(("python3 -m zipfile -t " + a + " > /dev/null").c_str()) == 0;
}

double children_cpu_s() {
    rusage u{};
    ::getrusage(RUSAGE_CHILDREN, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void run_pair(benchmark::State& state, bool compress, unsigned workers) {
    const fs::path ours = tree().out / (compress ? "ours-deflate.zip" : "ours-stored.zip");
    const fs::path theirs = tree().out / (compress ? "zip-6.zip" : "zip-0.zip");
    const std::string zip_cmd = "cd '" + tree().root.string() + "' && nice -n 10 zip -q -r " +
                                (compress ? "-6" : "-0") + " '" + theirs.string() + "' .";
    if (!write_archive(ours, compress, workers) || !sound(ours)) {
        state.SkipWithError("the archive is not sound");
        return;
    }
    std::vector<double> ours_s, theirs_s, ours_cpu, theirs_cpu, ratios, cpu_ratios;
    for (auto _ : state) {
        const std::clock_t cpu0 = std::clock();
        bool written = false;
        ours_s.push_back(vam::bench::seconds_of([&] { written = write_archive(ours, compress, workers); }));
        ours_cpu.push_back(static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC);
        fs::remove(theirs);
        const double child0 = children_cpu_s();
        int zipped = -1;
        theirs_s.push_back(vam::bench::seconds_of([&] { zipped = std::system(zip_cmd.c_str()); }));
        theirs_cpu.push_back(children_cpu_s() - child0);
        if (!written || zipped != 0) return state.SkipWithError("an archive was not written");
        ratios.push_back(ours_s.back() / theirs_s.back());
        if (theirs_cpu.back() > 0) cpu_ratios.push_back(ours_cpu.back() / theirs_cpu.back());
    }
    if (!sound(ours)) return state.SkipWithError("the archive is not sound");
    state.counters["workers"] =
        compress ? (workers ? workers : vam::utils::detail::default_deflate_workers()) : 0;
    state.counters["ratio_to_zip"] = vam::bench::median(ratios);
    state.counters["cpu_ratio_to_zip"] = cpu_ratios.empty() ? 0 : vam::bench::median(cpu_ratios);
    state.counters["ours_s"] = vam::bench::median(ours_s);
    // All threads' processor time: divided by the workers it bounds the wall time on an idle machine.
    state.counters["ours_cpu_s"] = vam::bench::median(ours_cpu);
    state.counters["zip_s"] = vam::bench::median(theirs_s);
    state.counters["zip_cpu_s"] = vam::bench::median(theirs_cpu);
    state.counters["ours_MB"] = static_cast<double>(fs::file_size(ours)) / 1e6;
    state.counters["zip_MB"] = static_cast<double>(fs::file_size(theirs)) / 1e6;
}

void BM_DeflatedFourWorkersVsZip6(benchmark::State& state) {
    run_pair(state, true, 4);
}
BENCHMARK(BM_DeflatedFourWorkersVsZip6)->Unit(benchmark::kSecond)->Iterations(3);

void BM_DeflatedDefaultWorkersVsZip6(benchmark::State& state) {
    run_pair(state, true, 0);
}
BENCHMARK(BM_DeflatedDefaultWorkersVsZip6)->Unit(benchmark::kSecond)->Iterations(3);

void BM_StoredVsZip0(benchmark::State& state) {
    run_pair(state, false, 0);
}
BENCHMARK(BM_StoredVsZip0)->Unit(benchmark::kSecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
