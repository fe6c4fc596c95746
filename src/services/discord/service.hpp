#pragma once
// The Discord bot: one gateway connection with the stored token and the panel loop that keeps the
// control-panel message up to date. Its running state is the marker discord_bot_running. A start and
// a stop take one lock, so a stop that meets a start stops what that start made. The token is never
// logged or shown.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "ipc/command.hpp"
#include "markers/server_state.hpp"
#include "runtime/periodic.hpp"
#include "runtime/result.hpp"
#include "runtime/runtime.hpp"
#include "services/discord/gateway.hpp"
#include "services/discord/handler.hpp"
#include "services/discord/panel.hpp"
#include "services/discord/rest.hpp"
#include "services/setup_context.hpp"

namespace vam::discord {

inline constexpr std::chrono::seconds kFirstPanelRefresh{2};
inline constexpr std::chrono::seconds kShardShutdownWait{10};

class DiscordBotService : public std::enable_shared_from_this<DiscordBotService> {
  public:
    DiscordBotService(ipc::AppHandle app, MarkerManager markers);

    // Connects the bot and starts the panel loop; success at once while running or while another
    // start is under way. Fails with "Failed to read Discord settings: ...", "Discord bot token is
    // not set" or "Failed to create Discord client: ...". It does not look at the setting `enabled`.
    [[nodiscard]] awaitable<Status> start();
    // Ends the panel loop, closes the gateway (waiting at most `shard_shutdown_wait` for it to end)
    // and clears the running state. Nothing happens while the bot is stopped.
    [[nodiscard]] awaitable<void> stop();
    bool is_running() const;
    // The channel id of the last start, none when it was absent, unreadable or 0.
    std::optional<std::uint64_t> panel_channel() const;

    // Tests shorten the waits, set the clock and the panel's sources, and trust their TLS stand-in.
    std::chrono::milliseconds first_panel_refresh = kFirstPanelRefresh;
    std::chrono::milliseconds shard_shutdown_wait = kShardShutdownWait;
    // How often the loop looks whether the next refresh is due.
    std::chrono::milliseconds panel_poll = std::chrono::milliseconds(250);
    std::function<std::chrono::system_clock::time_point()> clock = [] {
        return std::chrono::system_clock::now();
    };
    PanelSources panel_sources;
    std::function<void(GatewayOptions&)> gateway_options;

  private:
    struct ClientRun;
    class StartStopLock;

    [[nodiscard]] awaitable<Status> start_locked();
    [[nodiscard]] awaitable<void> stop_locked();
    [[nodiscard]] awaitable<void> run_discord_client(std::shared_ptr<ClientRun> run, std::string url);
    [[nodiscard]] awaitable<void> panel_loop(LoopGeneration::Ticket ticket, std::shared_ptr<RestClient> rest);

    ipc::AppHandle app_;
    MarkerManager markers_;
    std::shared_ptr<StartStopLock> lock_;
    std::atomic<bool> start_in_progress_{false};
    // A click on the panel's refresh asked for a refresh before the interval is up.
    std::atomic<bool> refresh_requested_{false};
    LoopGeneration panel_generation_;
    std::shared_ptr<PanelMemory> memory_ = std::make_shared<PanelMemory>();
    mutable std::mutex slot_m_;  // the client slot and the channel
    std::shared_ptr<ClientRun> shard_manager_;
    std::uint64_t client_generation_ = 0;
    std::optional<std::uint64_t> channel_;
};

void build_discord_bot_service(SetupContext& ctx);
void stop_discord_bot_service(const ipc::AppHandle& app);
// A second after launch: starts the bot when the stored settings have it enabled.
[[nodiscard]] awaitable<void> start_discord_bot_at_launch(SetupContext ctx);

}  // namespace vam::discord
