// 200 "bulk_verify_update" clicks arriving at once on a running bot with 500 profiles, over the
// loopback Discord: each click's time from its INTERACTION_CREATE to its callback. The counter
// `p99_vs_lone` is the 99th percentile of a burst against the median of lone clicks, with the
// target 10.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "../tests/fakes/discord/fake_discord.hpp"
#include "database/db_conn.hpp"
#include "database/db_manager.hpp"
#include "database/schema.hpp"
#include "program_runtime.hpp"
#include "rounds.hpp"
#include "runtime/app_state.hpp"
#include "services/discord/service.hpp"
#include "services/server_status_service.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vam;
using Clock = std::chrono::steady_clock;

constexpr int kProfiles = 500;
constexpr int kBurst = 200;
constexpr int kLoneClicks = 20;

void run_sql(database::Connection& conn, const std::string& sql) {
    auto done = conn.execute_batch(sql);
    if (!done.ok()) throw std::runtime_error(done.error());
}

struct BulkClickSetup {
    BulkClickSetup() {
        root = fs::temp_directory_path() / ("vam-discord-clicks-" + std::to_string(std::random_device{}()));
        fs::create_directories(root);
        const auto path = (root / database::kDatabaseFileName).string();
        auto conn = database::init_database(path);
        if (!conn.ok()) throw std::runtime_error(conn.error());
        std::string sql = "BEGIN;";
        for (int i = 0; i < kProfiles; ++i) {
            const std::string n = std::to_string(i);
            sql += "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('u-" + n +
                   "', 'Server " + n + "', '" + (root / n).string() + "', 't-" + n + "');";
        }
        sql += "COMMIT;";
        run_sql(*conn, sql);
        run_sql(*conn, "INSERT INTO settings (key, value) VALUES ('discord_api_base_url', '" +
                           discord.api_base() + "')");
        run_sql(*conn,
                "UPDATE discord_settings SET enabled = 1, bot_token = 'tok-bench', channel_id = '123', "
                "panel_update_interval_secs = 3600");
        state->manage<DbConn>(std::make_shared<DbConn>(std::move(conn).value()));
        auto m = database::DatabaseManager::create(path);
        if (!m.ok()) throw std::runtime_error(m.error());
        state->manage<database::DatabaseManager>(*m);
        state->manage<ServerStatusService>(
            std::make_shared<ServerStatusService>(app, MarkerManager{}, nullptr));
        bot = std::make_shared<discord::DiscordBotService>(app, markers);
        bot->gateway_options = [](discord::GatewayOptions& o) { o.jitter = [] { return 0.5; }; };
        if (auto started = block_on(bot->start()); !started.ok()) throw std::runtime_error(started.error());
        if (!discord.wait_until([&] { return !discord.frames_with_op(2).empty(); }))
            throw std::runtime_error("the bot never identified itself");
    }
    ~BulkClickSetup() {
        block_on(bot->stop());
        state->clear();
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // Sends the click and returns when it was sent; its id goes to `ids`.
    Clock::time_point click(std::vector<std::string>& ids) {
        const std::string id = std::to_string(++next_interaction);
        ids.push_back(id);
        const auto at = Clock::now();
        discord.dispatch("INTERACTION_CREATE",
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
    // Seconds from each sending to its callback; empty when a callback never came. Each click makes
    // exactly one request (its callback), so the wait counts requests, which costs the fake nothing;
    // the bot's panel makes requests of its own, so the count is raised until every callback is in.
    std::vector<double> latencies(std::size_t before, const std::vector<std::string>& ids,
                                  const std::vector<Clock::time_point>& sent) {
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        for (std::size_t wanted = before + ids.size();;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (!bench::poll_until([&] { return discord.request_count() >= wanted; }, left)) return {};
            std::map<std::string, Clock::time_point> answered;
            const auto requests = discord.requests();
            for (const auto& r : requests)
                if (r.method == "POST") answered.emplace(r.path, r.at);
            std::vector<double> out;
            for (std::size_t i = 0; i < ids.size(); ++i) {
                auto it = answered.find("/interactions/" + ids[i] + "/itok-" + ids[i] + "/callback");
                if (it == answered.end()) break;
                out.push_back(std::chrono::duration<double>(it->second - sent[i]).count());
            }
            if (out.size() == ids.size()) return out;
            wanted = requests.size() + 1;
        }
    }

    test::FakeDiscord discord;
    fs::path root;
    std::shared_ptr<AppState> state = std::make_shared<AppState>();
    ipc::AppHandle app{state, nullptr};
    MarkerManager markers;
    std::shared_ptr<discord::DiscordBotService> bot;
    int next_interaction = 1000;
};

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

void BM_BulkVerifyClicksAtOnce(benchmark::State& state) {
    BulkClickSetup s;
    std::vector<double> lone_medians, burst_p99s;
    for (auto _ : state) {
        std::vector<double> lone;
        for (int i = 0; i < kLoneClicks; ++i) {
            std::vector<std::string> ids;
            const auto before = s.discord.request_count();
            std::vector<Clock::time_point> sent{s.click(ids)};
            auto l = s.latencies(before, ids, sent);
            if (l.empty()) return state.SkipWithError("a lone click got no callback");
            lone.push_back(l[0]);
        }
        std::vector<std::string> ids;
        std::vector<Clock::time_point> sent;
        const auto before = s.discord.request_count();
        for (int i = 0; i < kBurst; ++i) sent.push_back(s.click(ids));
        auto burst = s.latencies(before, ids, sent);
        if (burst.empty()) return state.SkipWithError("a click of the burst got no callback");
        lone_medians.push_back(bench::median(lone));
        burst_p99s.push_back(percentile(burst, 0.99));
    }
    const double lone = bench::median(lone_medians);
    const double p99 = bench::median(burst_p99s);
    state.counters["lone_ms"] = 1000 * lone;
    state.counters["burst_p99_ms"] = 1000 * p99;
    state.counters["p99_vs_lone"] = p99 / lone;
}
BENCHMARK(BM_BulkVerifyClicksAtOnce)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    return vam::bench::run_with_the_programs_workers(argc, argv);
}
