#include "services/discord/service.hpp"

#include "database/db_conn.hpp"
#include "database/discord.hpp"
#include "logging/log.hpp"
#include "model/error_text.hpp"
#include "services/discord/bulk_flows.hpp"
#include "services/discord/server_flows.hpp"
#include "utils/console.hpp"

namespace vam::discord {

namespace {

constexpr const char* kDiscordServiceLog = "services::discord";

bool token_blank(std::string_view s) {
    return s.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

// What a start reads under one hold of the database.
struct StartSettings {
    std::string token;
    std::optional<std::string> channel_id;
    RestOptions rest;
};

}  // namespace

// A lock that waits without holding a worker thread, since a start and a stop wait on Discord.
class DiscordBotService::StartStopLock {
  public:
    [[nodiscard]] awaitable<void> lock() {
        while (held_.exchange(true))
            co_await released_.sleep_for(std::chrono::seconds(1), [this] { return held_.load(); });
    }
    void unlock() {
        held_.store(false);
        released_.wake();
    }

  private:
    std::atomic<bool> held_{false};
    WakeSignal released_;
};

// One connected client: its gateway and the signal of its end.
struct DiscordBotService::ClientRun {
    std::shared_ptr<Gateway> gateway;
    std::atomic<bool> ended{false};
    WakeSignal done;
};

DiscordBotService::DiscordBotService(ipc::AppHandle app, MarkerManager markers)
    : app_(std::move(app)), markers_(std::move(markers)), lock_(std::make_shared<StartStopLock>()) {}

bool DiscordBotService::is_running() const {
    return MarkerManager::read_flag(markers_.discord_bot_running);
}

std::optional<std::uint64_t> DiscordBotService::panel_channel() const {
    std::lock_guard l(slot_m_);
    return channel_;
}

awaitable<Status> DiscordBotService::start() {
    if (is_running()) co_return Status{};
    if (start_in_progress_.exchange(true)) co_return Status{};
    auto self = shared_from_this();
    co_await lock_->lock();
    Status started = co_await start_locked();
    lock_->unlock();
    start_in_progress_.store(false);
    co_return started;
}

awaitable<Status> DiscordBotService::start_locked() {
    // A stop that held the lock may have ended a bot started meanwhile; one still running stays.
    if (is_running()) co_return Status{};
    {
        std::lock_guard l(memory_->user_m);
        memory_->cached_bot_user_id.reset();
    }
    auto read =
        co_await with_db(app_.state->get<DbConn>(), [](database::Connection& c) -> Result<StartSettings> {
            auto s = database::load_discord_settings(c);
            if (!s.ok()) return err(s.take_error());
            StartSettings out;
            out.token = s->bot_token.value_or("");
            out.channel_id = s->channel_id;
            out.rest = rest_options_from_settings(c, out.token);
            return out;
        });
    if (!read.ok()) co_return prefixed("Failed to read Discord settings: ", read.error());
    if (token_blank(read->token)) co_return err("Discord bot token is not set");
    std::optional<std::uint64_t> channel;
    if (read->channel_id) channel = parse_discord_id(*read->channel_id);
    if (channel == 0u) channel.reset();

    // The client is built once Discord has named its gateway address for this token.
    auto rest = std::make_shared<RestClient>(std::move(read->rest));
    auto url = co_await rest->get_gateway_url();
    if (!url.ok()) co_return prefixed("Failed to create Discord client: ", url.error());
    GatewayOptions options;
    options.token = read->token;
    // Discord may never answer the close: the stop gives up first and says so, while the gateway
    // keeps trying a little longer.
    options.close_timeout = shard_shutdown_wait + std::chrono::seconds(5);
    if (gateway_options) gateway_options(options);
    std::weak_ptr<DiscordBotService> weak = weak_from_this();
    auto handler = std::make_shared<DiscordEventHandler>(app_, channel, [weak] {
        if (auto self = weak.lock()) self->refresh_requested_.store(true);
    });
    add_bulk_steps(*handler);
    add_server_steps(*handler);
    auto run = std::make_shared<ClientRun>();
    run->gateway =
        Gateway::create(std::move(options), [handler, rest](const std::string& event, const Json& data) {
            if (event == "READY")
                VAM_LOG_INFO(kDiscordServiceLog, "[DISCORD] Connected to the Discord gateway");
            if (event != "INTERACTION_CREATE") return;
            // Each click is answered in a task of its own, so a slow one never holds up the next.
            if (auto interaction = read_interaction(data))
                spawn(
                    [](std::shared_ptr<DiscordEventHandler> h, std::shared_ptr<RestClient> r,
                       Interaction in) -> awaitable<void> {
                        co_await h->handle_interaction(*r, std::move(in));
                    }(handler, rest, std::move(*interaction)),
                    "discord interaction");
        });

    // Running before the client task exists: a client refused at once then ends in the stopped state.
    {
        std::lock_guard l(slot_m_);
        (void)markers_.set_discord_bot_running(true);
        shard_manager_ = run;
        ++client_generation_;
        channel_ = channel;
    }
    // Each task holds the service from the moment it is made: a member coroutine only runs its first
    // line later, on the runtime, by which time a caller that dropped the service could have freed it.
    spawn(
        [](std::shared_ptr<DiscordBotService> self, std::shared_ptr<ClientRun> run,
           std::string url) -> awaitable<void> {
            co_await self->run_discord_client(std::move(run), std::move(url));
        }(shared_from_this(), run, std::move(*url)),
        "discord client");
    spawn(
        [](std::shared_ptr<DiscordBotService> self, LoopGeneration::Ticket ticket,
           std::shared_ptr<RestClient> rest) -> awaitable<void> {
            co_await self->panel_loop(std::move(ticket), std::move(rest));
        }(shared_from_this(), panel_generation_.start(), rest),
        "discord panel loop");
    co_return Status{};
}

awaitable<void> DiscordBotService::run_discord_client(std::shared_ptr<ClientRun> run, std::string url) {
    auto self = shared_from_this();
    const Status ended = co_await run->gateway->run(std::move(url));
    if (ended.ok())
        VAM_LOG_INFO(kDiscordServiceLog, "[DISCORD] Discord client disconnected gracefully");
    else
        VAM_LOG_ERROR(
            kDiscordServiceLog,
            "[DISCORD] Discord client ended with error: {}. Common causes: invalid bot token, missing "
            "Gateway Intents (enable MESSAGE CONTENT and SERVER MEMBERS in Discord Developer Portal), "
            "or network issues.",
            ended.error());
    {
        // Only the client in the slot owns the running state; a newer start's is left alone.
        std::lock_guard l(slot_m_);
        if (shard_manager_ == run) {
            (void)markers_.set_discord_bot_running(false);
            shard_manager_.reset();
        }
    }
    run->ended.store(true);
    run->done.wake();
}

awaitable<void> DiscordBotService::stop() {
    auto self = shared_from_this();
    co_await lock_->lock();
    co_await stop_locked();
    lock_->unlock();
}

awaitable<void> DiscordBotService::stop_locked() {
    if (!is_running()) co_return;
    panel_generation_.stop();
    std::shared_ptr<ClientRun> run;
    {
        std::lock_guard l(slot_m_);
        run = shard_manager_;
    }
    if (run) {
        run->gateway->shutdown();
        co_await run->done.sleep_for(shard_shutdown_wait, [run] { return !run->ended.load(); });
        if (!run->ended.load())
            VAM_LOG_WARN(
                kDiscordServiceLog,
                "[DISCORD] Timed out while waiting for shard shutdown; forcing local service state to "
                "stopped");
    }
    std::lock_guard l(slot_m_);
    (void)markers_.set_discord_bot_running(false);
    if (shard_manager_ == run) shard_manager_.reset();
}

awaitable<void> DiscordBotService::panel_loop(LoopGeneration::Ticket ticket,
                                              std::shared_ptr<RestClient> rest) {
    auto self = shared_from_this();
    auto next_due =
        std::make_shared<std::chrono::system_clock::time_point>(std::chrono::system_clock::time_point::min());
    // The loop looks often whether a refresh is due, since the interval is read anew after each one.
    PeriodicSchedule schedule{panel_poll, MissedTicks::AfterPass,
                              std::chrono::steady_clock::now() + first_panel_refresh};
    co_await run_periodically(
        std::move(schedule), [self, ticket] { return ticket.current() && self->is_running(); },
        [self, rest, next_due]() -> awaitable<void> {
            if (self->clock() < *next_due && !self->refresh_requested_.exchange(false)) co_return;
            auto done = co_await ensure_control_panel(self->app_, *rest, self->memory_, self->panel_sources);
            if (!done.ok())
                VAM_LOG_WARN(kDiscordServiceLog, "[DISCORD] Panel ensure/update error: {}", done.error());
            auto settings = co_await with_db(self->app_.state->get<DbConn>(), [](database::Connection& c) {
                return database::load_discord_settings(c);
            });
            std::int64_t interval = 30;
            if (settings.ok() && settings->panel_update_interval_secs >= 1)
                interval = settings->panel_update_interval_secs;
            *next_due = self->clock() + std::chrono::seconds(interval);
        });
}

void build_discord_bot_service(SetupContext& ctx) {
    ctx.manage(std::make_shared<DiscordBotService>(ctx.app, ctx.markers));
}

void stop_discord_bot_service(const ipc::AppHandle& app) {
    if (auto service = app.state->try_get<DiscordBotService>()) block_on(service->stop());
}

[[nodiscard]] awaitable<void> start_discord_bot_at_launch(SetupContext ctx) {
    auto settings = co_await with_db(
        ctx.get<DbConn>(), [](database::Connection& c) { return database::load_discord_settings(c); });
    if (!settings.ok() || !settings->enabled) co_return;
    auto started = co_await ctx.get<DiscordBotService>()->start();
    if (!started.ok()) print_line_err("Failed to start Discord service: " + started.error());
}

}  // namespace vam::discord
