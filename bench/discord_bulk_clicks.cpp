// "bulk_verify_update" clicks on a running bot with 10, 100 and 500 profiles (each installed and
// registered with the status service, as start-up registers them), over the loopback Discord, lone
// and in a burst of 200 at once. Beside it, in the same rounds, a minimal echo of the same exchange
// on another instance of the same loopback Discord (bench/discord_echo.hpp). Each click is timed from
// its INTERACTION_CREATE to its one reply, which must be the prompt (a type-4 reply counting every
// profile, with its two buttons): a click answered otherwise stops the benchmark. The counters are
// ratios to the echo's reply: `lone_vs_echo` (a lone click's median, target at most 5 at 500
// profiles) and `p99_vs_echo` (a burst's 99th percentile, target at most 1.5), each the median of
// the rounds' ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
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
#include "services/discord/service.hpp"
#include "services/server_status_service.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vam;
using Clock = std::chrono::steady_clock;

constexpr int kBurst = 200;
constexpr int kLoneClicks = 20;

void run_sql(database::Connection& conn, const std::string& sql) {
    auto done = conn.execute_batch(sql);
    if (!done.ok()) throw std::runtime_error(done.error());
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

struct BulkClickSetup {
    explicit BulkClickSetup(int profiles)
        : prompt("\u26a0\ufe0f Are you sure you want to verify/update all " + std::to_string(profiles) +
                 " offline server(s)?") {
        root = fs::temp_directory_path() / ("vam-discord-clicks-" + std::to_string(std::random_device{}()));
        fs::create_directories(root);
        const auto path = (root / database::kDatabaseFileName).string();
        auto conn = database::init_database(path);
        if (!conn.ok()) throw std::runtime_error(conn.error());
        std::string sql = "BEGIN;";
        for (int i = 0; i < profiles; ++i) {
            const std::string n = std::to_string(i);
            const auto win64 = root / n / "ShooterGame" / "Binaries" / "Win64";
            fs::create_directories(win64);
            std::ofstream(win64 / "ArkAscendedServer.exe") << "exe";
            sql += "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('u-" + n +
                   "', 'Server " + n + "', '" + (root / n).string() + "', 't-" + n + "');";
        }
        sql += "COMMIT;";
        run_sql(*conn, sql);
        bench::expect_rows(*conn, "profiles", profiles);
        run_sql(*conn, "INSERT INTO settings (key, value) VALUES ('discord_api_base_url', '" +
                           discord.api_base() + "')");
        run_sql(*conn,
                "UPDATE discord_settings SET enabled = 1, bot_token = 'tok-bench', channel_id = '123', "
                "panel_update_interval_secs = 3600");
        state->manage<DbConn>(std::make_shared<DbConn>(std::move(conn).value()));
        auto m = database::DatabaseManager::create(path);
        if (!m.ok()) throw std::runtime_error(m.error());
        state->manage<database::DatabaseManager>(*m);
        auto status = std::make_shared<ServerStatusService>(app, MarkerManager{}, nullptr);
        status->first_detection_delay = std::chrono::hours(1);
        for (int i = 0; i < profiles; ++i) {
            const std::string n = std::to_string(i);
            status->register_server("t-" + n, "Server " + n, (root / n).string());
        }
        state->manage<ServerStatusService>(status);
        bot = std::make_shared<discord::DiscordBotService>(app, markers);
        bot->gateway_options = [](discord::GatewayOptions& o) { o.jitter = [] { return 0.5; }; };
        if (auto started = block_on(bot->start()); !started.ok()) throw std::runtime_error(started.error());
        if (!discord.wait_until([&] { return !discord.frames_with_op(2).empty(); }))
            throw std::runtime_error("the bot never identified itself");
        if (!echo_discord.wait_until([&] { return echo_discord.connections() == 1; }))
            throw std::runtime_error("the echo never connected");
    }
    ~BulkClickSetup() {
        block_on(bot->stop());
        state->clear();
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // Sends the click and returns when it was sent; its id goes to `ids`.
    Clock::time_point click(test::FakeDiscord& to, std::vector<std::string>& ids) {
        const std::string id = std::to_string(++next_interaction);
        ids.push_back(id);
        const auto at = Clock::now();
        to.dispatch("INTERACTION_CREATE",
                    Json{{"id", id},
                         {"type", 3},
                         {"token", "itok-" + id},
                         {"application_id", discord.bot_user_id},
                         {"data", {{"custom_id", "bulk_verify_update"}, {"component_type", 2}}},
                         {"member",
                          {{"user", {{"id", "222"}, {"username", "kai"}}},
                           {"roles", Json::array()},
                           {"permissions", "8"}}}});
        return at;
    }
    // Seconds from each sending to its reply; empty when one never came, and the reason in `wrong`
    // when the bot answered with anything but the prompt. The wait counts requests, which costs the
    // fake nothing; the bot's panel makes requests of its own, so the count is raised until every
    // reply is in. Each click's reply is then looked up in the fake's index, those of a click that is
    // complete never again.
    std::vector<double> latencies(test::FakeDiscord& from, std::size_t before,
                                  const std::vector<std::string>& ids,
                                  const std::vector<Clock::time_point>& sent) {
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        std::vector<double> out(ids.size());
        std::size_t complete = 0;  // the clicks before it have their reply
        for (std::size_t wanted = before + ids.size();;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (!bench::poll_until([&] { return from.request_count() >= wanted; }, left)) return {};
            const std::size_t seen = from.request_count();
            for (; complete < ids.size(); ++complete) {
                const auto reply = from.first_request_to(
                    "POST", "/interactions/" + ids[complete] + "/itok-" + ids[complete] + "/callback");
                if (!reply) break;
                if (&from == &discord && !is_prompt(reply->json())) {
                    wrong = "a click was answered with " + reply->body;
                    return {};
                }
                out[complete] = std::chrono::duration<double>(reply->at - sent[complete]).count();
            }
            if (complete == ids.size()) return out;
            wanted = seen + 1;
        }
    }
    bool is_prompt(const Json& reply) const {
        if (reply.value("type", 0) != 4 || !reply.contains("data")) return false;
        const Json& data = reply["data"];
        const auto content = data.value("content", std::string());
        return content.rfind(prompt, 0) == 0 && data.contains("components") &&
               data["components"][0]["components"].size() == 2;
    }

    // Lone clicks, then a burst, at `to`; empty when an answer never came.
    struct Round {
        double lone = 0;  // the median
        double p99 = 0;
    };
    std::optional<Round> round(test::FakeDiscord& to) {
        std::vector<double> lone;
        for (int i = 0; i < kLoneClicks; ++i) {
            std::vector<std::string> ids;
            const auto before = to.request_count();
            std::vector<Clock::time_point> sent{click(to, ids)};
            auto l = latencies(to, before, ids, sent);
            if (l.empty()) return std::nullopt;
            lone.push_back(l[0]);
        }
        std::vector<std::string> ids;
        std::vector<Clock::time_point> sent;
        const auto before = to.request_count();
        for (int i = 0; i < kBurst; ++i) sent.push_back(click(to, ids));
        auto burst = latencies(to, before, ids, sent);
        if (burst.empty()) return std::nullopt;
        return Round{bench::median(lone), percentile(burst, 0.99)};
    }

    const std::string prompt;  // how the bot's reply must begin
    std::string wrong;         // why the bot's answer was not the prompt
    test::FakeDiscord discord;
    test::FakeDiscord echo_discord;
    bench::DiscordEcho echo{echo_discord};
    fs::path root;
    std::shared_ptr<AppState> state = std::make_shared<AppState>();
    ipc::AppHandle app{state, nullptr};
    MarkerManager markers;
    std::shared_ptr<discord::DiscordBotService> bot;
    int next_interaction = 1000;
};

// The bot and the echo in each round, one after the other, so that both see the same load.
void BM_BulkVerifyClicksAtOnce(benchmark::State& state) {
    BulkClickSetup s(static_cast<int>(state.range(0)));
    bench::VersusEcho rounds;
    for (auto _ : state) {
        const auto echoed = s.round(s.echo_discord);
        if (!echoed) return state.SkipWithError("a click got no callback from the echo");
        const auto bot = s.round(s.discord);
        if (!bot)
            return state.SkipWithError(s.wrong.empty() ? "a click got no reply from the bot"
                                                       : s.wrong.c_str());
        rounds.add(bot->lone, bot->p99, echoed->lone, echoed->p99);
    }
    rounds.report(state);
}
BENCHMARK(BM_BulkVerifyClicksAtOnce)
    ->Arg(10)
    ->Arg(100)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    return vam::bench::run_with_the_programs_workers(argc, argv);
}
