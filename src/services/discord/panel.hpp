#pragma once
// The bot's control panel: one message in the operator's channel or forum thread listing every
// server with its state, with the bulk buttons and the server menu. Its content is composed anew for
// every refresh; its upkeep finds the message again after restarts, posts it when it is gone and
// never posts a second one while it cannot tell whether one exists.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/command.hpp"
#include "model/discord.hpp"
#include "model/json.hpp"
#include "model/profile.hpp"
#include "model/server_status.hpp"
#include "model/web_services.hpp"
#include "runtime/result.hpp"
#include "runtime/runtime.hpp"
#include "services/discord/rest.hpp"

namespace vam::discord {

// Every panel's author name begins with this: the upkeep knows its own message by it.
inline constexpr std::string_view kPanelNamePrefix = "ARK Server Control Panel";
inline constexpr std::string_view kPanelFooter = "Kestrav's ARK: Reridore Ascended\u2122 Server Manager";
inline constexpr std::string_view kPanelLogoUrl = "https://velkor-ark-manager.app/assets/logo-animated.gif";
inline constexpr std::string_view kPanelUsageHint =
    "Use the buttons to bulk control servers or select a server to manage individually.";
// One player count exchange; a later answer leaves the server shown without a count.
inline constexpr std::chrono::seconds kPlayerCountLimit{5};

// Whether the server executable of an installation exists.
bool server_exe_path(const std::string& install_path);

// One profile as the panel sees it at the moment of a build.
struct PanelServer {
    Profile profile;
    std::optional<ServerStatus> status;  // none: no entry in the status map
    std::optional<std::uint64_t> process_start_time;
    bool installed = false;
    std::optional<std::uint32_t> players;     // asked only for Online servers with counts shown
    std::optional<std::string> update_stage;  // the running automatic update's stage description
    std::optional<std::string> version;
};

// Everything a build reads, gathered before the content is composed.
struct PanelInputs {
    std::optional<DiscordSettings> settings;  // none: the read failed
    // The game-services status; none when the line is not shown or no status service is registered.
    std::optional<ComponentStatus> game_services;
    std::string status_page_url;
    std::vector<PanelServer> servers;              // every profile, by name
    std::map<std::string, bool> enabled_controls;  // button id to enabled; a missing id is enabled
    // The select menu's profiles, read again; none when that read failed.
    std::optional<std::vector<PanelServer>> menu_servers;
};

struct ControlPanelContent {
    Json embed;
    Json components = Json::array();  // 0 to 3 action rows
    // The message body of a create or an edit.
    Json message() const;
};

// Whether a profile belongs on the panel: a status other than Offline, or an installation.
bool listed_on_panel(const PanelServer& server);
// The panel name: the prefix, with " - " and the trimmed nickname when one is set.
std::string panel_name(const std::optional<DiscordSettings>& settings);
// "59s", "1m", "1h 0m", "1d 1h"; none unless the start is before `now`.
std::optional<std::string> uptime_text(std::optional<std::uint64_t> start, std::uint64_t now);
// The short label of an update stage description.
std::string update_stage_label(std::string_view description);
// The field value of one server.
std::string server_text(const PanelServer& server, const DiscordSettings& flags, std::uint64_t now);
ControlPanelContent compose_control_panel(const PanelInputs& in, std::chrono::system_clock::time_point now);

// The player count of an online server, blocking; none when it cannot be had.
using PlayerCountReader = std::function<std::optional<std::uint32_t>(const Profile& profile)>;
// What a build reads through the registered objects; tests replace the player counts.
struct PanelSources {
    PlayerCountReader player_count;  // empty: the registered configuration cache and RCON pool
    std::function<std::chrono::system_clock::time_point()> clock = [] {
        return std::chrono::system_clock::now();
    };
    std::chrono::milliseconds player_count_limit = kPlayerCountLimit;
};

// The counts of `online` asked all at once on the blocking pool; the build waits at most `limit`
// for them, and a count that comes later is dropped (its exchange ends on its own time-outs).
[[nodiscard]] awaitable<void> read_player_counts(std::vector<PanelServer*> online, PlayerCountReader read,
                                                 std::chrono::milliseconds limit);

// Reads every source (a failed one has its fallback) and composes the content; never fails.
[[nodiscard]] awaitable<ControlPanelContent> build_control_panel(ipc::AppHandle app,
                                                                 PanelSources sources = {});

// ---- Upkeep.

// The upkeep's memory across refreshes, held by the bot service.
struct PanelMemory {
    std::mutex user_m;
    std::optional<std::uint64_t> cached_bot_user_id;  // cleared by each start of the bot
    std::mutex attempts_m;
    std::uint32_t panel_missing_attempts = 0;
};

// How the upkeep reads a failed request, from the client's HTTP status and Discord's code.
enum class RestFailure { MessageGone, MissingAccess, Rejected, Other };
RestFailure classify_rest_failure(std::string_view error_text);
// For callers that hold only a text: "Missing Access", "Missing Permissions", "50001" or "50013".
bool is_missing_access_error(std::string_view text);

// Refreshes: (interval + 119) / interval, at least 2 and at most 6.
std::uint32_t panel_retry_limit(std::int64_t interval_secs);
// A message is the panel: by the bot when its id is known, with an embed author name of the prefix.
bool is_panel_message(const Json& message, std::optional<std::uint64_t> bot_user_id);

// One refresh: makes sure one panel message exists at the target and shows the current content.
[[nodiscard]] awaitable<Status> ensure_control_panel(ipc::AppHandle app, RestClient& rest,
                                                     std::shared_ptr<PanelMemory> memory,
                                                     PanelSources sources = {});

}  // namespace vam::discord
