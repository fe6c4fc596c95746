// The server menu under load: choices in `profile_select` with 10, 100 and 500 profiles (each choice
// reads the profiles, one status and the shutdown sessions), lone and 200 at once, on the handler
// with its steps and a loopback Discord that records each callback. Beside it, in the same rounds
// and on the same loopback Discord, a minimal echo of the same exchange: the callback alone, sent
// through the same REST client. The counters are ratios to the echo, each the median of the rounds':
// `lone_vs_echo` (a lone choice's median time from the click to its callback) and `p99_vs_echo` (the
// 99th percentile of a burst).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <stdexcept>
#include <vector>

#include "../tests/fakes/discord/fake_discord.hpp"
#include "bench_database.hpp"
#include "database/db_conn.hpp"
#include "database/db_manager.hpp"
#include "database/schema.hpp"
#include "discord_echo.hpp"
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

constexpr int kBurst = 200;
constexpr int kLoneClicks = 5;

struct SelectSetup {
    explicit SelectSetup(int profile_count) : profiles(profile_count) {
        root = fs::temp_directory_path() / ("vam-discord-select-" + std::to_string(std::random_device{}()));
        fs::create_directories(root);
        const auto path = (root / database::kDatabaseFileName).string();
        auto conn = database::init_database(path);
        if (!conn.ok()) throw std::runtime_error(conn.error());
        std::string values;
        for (int i = 0; i < profiles; ++i)
            values += std::string(i ? "," : "") + "('u-" + std::to_string(i) + "', 'Server " +
                      std::to_string(i) + "', '', 't-" + std::to_string(i) + "')";
        if (auto s = conn->execute_batch(
                "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES " + values);
            !s.ok())
            throw std::runtime_error(s.error());
        bench::expect_rows(*conn, "profiles", profiles);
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

    // Handles `count` choices at once (or only answers them, for the echo); the time from each
    // click to its recorded callback.
    std::vector<double> burst(int count, bool echo = false) {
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
            in.values = {"uuid:u-" + std::to_string(in.id % static_cast<std::uint64_t>(profiles))};
            in.user_id = 222;
            in.user_name = "kai";
            in.member = discord::Interaction::Member{{}, discord::kAdministratorPermission};
            sent[i] = Clock::now();
            if (echo)
                spawn(answer(*rest, std::move(in)), "bench echo");
            else
                spawn(handler.handle_interaction(*rest, std::move(in)), "bench click");
        }
        // Each choice makes one request, its callback; they are looked up once they are all in, so
        // that the waiting takes no lock from the stand-in's thread while it answers.
        if (!bench::poll_until([&] { return fake.request_count() >= before + count; },
                               std::chrono::seconds(60)))
            throw std::runtime_error("callbacks missing");
        std::vector<double> took(count);
        for (int i = 0; i < count; ++i) {
            const std::string id = std::to_string(first + i + 1);
            const auto callback =
                fake.first_request_to("POST", "/interactions/" + id + "/tok-" + id + "/callback");
            if (!callback) throw std::runtime_error("no callback for " + id);
            took[i] = std::chrono::duration<double>(callback->at - sent[i]).count();
        }
        return took;
    }

    [[nodiscard]] static awaitable<void> answer(discord::RestClient& rest, discord::Interaction in) {
        (void)co_await rest.create_interaction_response(
            in.id, in.token, Json{{"type", 4}, {"data", {{"content", "Server 1 - Offline"}, {"flags", 64}}}});
    }

    int profiles;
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

double p99_of(std::vector<double> took) {
    std::sort(took.begin(), took.end());
    return took[took.size() * 99 / 100];
}

// The handler and the echo in each round, one after the other, so that both see the same load.
void BM_ProfileSelectBurst(benchmark::State& state) {
    SelectSetup s(static_cast<int>(state.range(0)));
    bench::VersusEcho rounds;
    for (auto _ : state) {
        std::vector<double> lone, echo_lone;
        for (int i = 0; i < kLoneClicks; ++i) {
            echo_lone.push_back(s.burst(1, true)[0]);
            lone.push_back(s.burst(1)[0]);
        }
        const double echo_burst = p99_of(s.burst(kBurst, true));
        const double burst = p99_of(s.burst(kBurst));
        rounds.add(bench::median(lone), burst, bench::median(echo_lone), echo_burst);
    }
    rounds.report(state);
}
BENCHMARK(BM_ProfileSelectBurst)->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    return vam::bench::run_with_the_programs_workers(argc, argv);
}
