// The server menu under load: 200 choices in `profile_select` handled at once, with 500 profiles
// (each choice reads the profiles, one status and the shutdown sessions), against a lone choice, on
// the handler with its steps and a loopback Discord that records each callback. The counter
// `p99_vs_lone` is the 99th percentile of the time from the click to its callback in the burst,
// divided by the median time of a lone click; the target is at most 10.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>
#include <vector>

#include "../tests/fakes/discord/fake_discord.hpp"
#include "database/db_conn.hpp"
#include "database/db_manager.hpp"
#include "database/schema.hpp"
#include "program_runtime.hpp"
#include "rounds.hpp"
#include "runtime/app_state.hpp"
#include "services/discord/handler.hpp"
#include "services/discord/server_flows.hpp"
#include "services/server_status_service.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vam;
using Clock = std::chrono::steady_clock;

constexpr int kProfiles = 500;
constexpr int kBurst = 200;

struct SelectSetup {
    SelectSetup() {
        root = fs::temp_directory_path() / ("vam-discord-select-" + std::to_string(std::random_device{}()));
        fs::create_directories(root);
        const auto path = (root / database::kDatabaseFileName).string();
        auto conn = database::init_database(path);
        if (!conn.ok()) throw std::runtime_error(conn.error());
        std::string values;
        for (int i = 0; i < kProfiles; ++i)
            values += std::string(i ? "," : "") + "('u-" + std::to_string(i) + "', 'Server " +
                      std::to_string(i) + "', '', 't-" + std::to_string(i) + "')";
        if (auto s = conn->execute_batch(
                "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES " + values);
            !s.ok())
            throw std::runtime_error(s.error());
        state->manage<DbConn>(std::make_shared<DbConn>(std::move(conn).value()));
        auto m = database::DatabaseManager::create(path);
        if (!m.ok()) throw std::runtime_error(m.error());
        state->manage<database::DatabaseManager>(*m);
        state->manage<ServerStatusService>(
            std::make_shared<ServerStatusService>(app, MarkerManager{}, nullptr));
        discord::add_server_steps(handler);
        discord::RestOptions options;
        options.api_base_url = fake.api_base();
        options.token = "bench";
        rest = std::make_unique<discord::RestClient>(options);
    }
    ~SelectSetup() {
        state->clear();
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // Handles `count` choices at once; the time from each click to its recorded callback.
    std::vector<double> burst(int count) {
        std::vector<Clock::time_point> sent(count);
        const int first = next;
        const std::size_t before = fake.request_count();
        for (int i = 0; i < count; ++i) {
            discord::Interaction in;
            in.type = discord::kComponentInteraction;
            in.id = static_cast<std::uint64_t>(++next);
            in.token = "tok-" + std::to_string(in.id);
            in.custom_id = "profile_select";
            in.component_type = 3;
            in.values = {"uuid:u-" + std::to_string(in.id % kProfiles)};
            in.user_id = 222;
            in.user_name = "kai";
            in.member = discord::Interaction::Member{{}, discord::kAdministratorPermission};
            sent[i] = Clock::now();
            spawn(handler.handle_interaction(*rest, std::move(in)), "bench click");
        }
        // Each choice makes one request, its callback; the list is read once they are all in, so
        // that the waiting takes no lock from the stand-in's thread while it answers.
        if (!bench::poll_until([&] { return fake.request_count() >= before + count; },
                               std::chrono::seconds(60)))
            throw std::runtime_error("callbacks missing");
        std::map<std::string, Clock::time_point> arrived;
        for (const auto& r : fake.requests()) arrived[r.path] = r.at;
        std::vector<double> took(count);
        for (int i = 0; i < count; ++i) {
            const std::string id = std::to_string(first + i + 1);
            const auto it = arrived.find("/interactions/" + id + "/tok-" + id + "/callback");
            if (it == arrived.end()) throw std::runtime_error("no callback for " + id);
            took[i] = std::chrono::duration<double>(it->second - sent[i]).count();
        }
        return took;
    }

    fs::path root;
    std::shared_ptr<AppState> state = std::make_shared<AppState>();
    ipc::AppHandle app{state, nullptr};
    test::FakeDiscord fake;
    // The menu row names nobody, so the gate reads the global list too; every click is an
    // administrator's.
    discord::DiscordEventHandler handler{app, std::nullopt, nullptr};
    std::unique_ptr<discord::RestClient> rest;
    int next = 1000;
};

void BM_ProfileSelectBurst(benchmark::State& state) {
    SelectSetup s;
    std::vector<double> lone, p99;
    for (auto _ : state) {
        for (int i = 0; i < 5; ++i) lone.push_back(s.burst(1)[0]);
        auto took = s.burst(kBurst);
        std::sort(took.begin(), took.end());
        p99.push_back(took[took.size() * 99 / 100]);
    }
    state.counters["lone_ms"] = 1000 * bench::median(lone);
    state.counters["p99_ms"] = 1000 * bench::median(p99);
    state.counters["p99_vs_lone"] = bench::median(p99) / bench::median(lone);
}
BENCHMARK(BM_ProfileSelectBurst)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    return vam::bench::run_with_the_programs_workers(argc, argv);
}
