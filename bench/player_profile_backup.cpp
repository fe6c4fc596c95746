// One player profile backup of a 64 MiB profile file (the archive with its metadata entry, no
// database row) against `zip -0 -j` of the same file on the same disk: it should cost at most
// 1.2 times as much. The ratio is reported as a counter; both run warm.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "checks.hpp"
#include "services/player_profile_backup_service.hpp"

namespace {

namespace fs = std::filesystem;

// Writes one 64 MiB file of pseudo-random bytes into a temporary install tree, then in each
// iteration times the service's archive writer followed by a `zip` shell command on that file. The
// two times are summed separately and become counters after the loop. Each side's archive is
// removed before that side writes again.
constexpr const char* kId = "0123456789abcdef0123456789abcdef";

struct Install {
    fs::path root;
    fs::path saved_arks;
    fs::path profile;
    Install() {
        std::random_device rd;
        root = fs::temp_directory_path() / ("vam-player-backup-bench-" + std::to_string(rd()));
        saved_arks = root / "srv" / "ShooterGame" / "Saved" / "SavedArks";
        fs::create_directories(saved_arks / "TheIsland_WP");
        // The job is given only saved_arks, the map name and kId, not this path, so the folder and
        // file name here must agree with those three.
        profile = saved_arks / "TheIsland_WP" / (std::string(kId) + ".arkprofile");
        // The fixed seed gives the same bytes on every run. Each 1 MiB block takes 131,072 draws
        // of 8 bytes and is refilled before each of the 64 writes.
        std::mt19937_64 rng(17);
        std::string block(1 << 20, '\0');
        std::ofstream f(profile, std::ios::binary);
        for (int mb = 0; mb < 64; ++mb) {
            for (std::size_t i = 0; i < block.size(); i += 8) {
                const auto v = rng();
                std::memcpy(block.data() + i, &v, 8);
            }
            f << block;
        }
    }
    ~Install() {
        // With an error code, a failed removal does not throw out of the destructor.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

double seconds_of(const std::function<void()>& fn) {
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_ProfileBackupVsZip0(benchmark::State& state) {
    // Static, so the file is built once even if the framework calls this function again.
    static Install install;
    vam::PlayerBackupJob job;
    job.profile_uuid = "bench";
    job.player_eosid = kId;
    job.player_name = "Bob";
    job.backup_type = "periodic";
    job.backups_directory = (install.root / "backups").string();
    job.saved_arks = install.saved_arks;
    job.map_name = "TheIsland_WP";
    const fs::path theirs = install.root / "zip-0.zip";
    const std::string zip_cmd = "zip -q -0 -j '" + theirs.string() + "' '" + install.profile.string() + "'";
    double ours_s = 0, theirs_s = 0;
    for (auto _ : state) {
        // The timed span includes deleting the finished archive.
        ours_s += seconds_of([&] {
            auto made = vam::write_player_backup_archive(job);
            if (!made.ok())
                state.SkipWithError(made.error().c_str());
            else
                fs::remove(made->path);
        });
        // `zip` updates an archive that already exists, so the last one is removed first, outside
        // the timing.
        fs::remove(theirs);
        bool zipped = true;
        theirs_s += seconds_of(
            [&] { zipped = !vam::bench::command_failed(state, std::system(zip_cmd.c_str()), "zip"); });
        // A failure in our half only marks the state; zip still runs, and the loop ends here.
        if (!zipped || state.error_occurred()) break;
    }
    // A ratio of sums, so the iteration count cancels out: 6 s against 5 s gives 1.2.
    state.counters["ratio_to_zip"] = ours_s / theirs_s;
    state.counters["ours_s"] = ours_s / static_cast<double>(state.iterations());
    state.counters["zip_s"] = theirs_s / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ProfileBackupVsZip0)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
