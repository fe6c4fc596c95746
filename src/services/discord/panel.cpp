#include "services/discord/panel.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "database/db_conn.hpp"
#include "database/discord.hpp"
#include "database/profiles.hpp"
#include "logging/log.hpp"
#include "runtime/periodic.hpp"
#include "services/auto_update_service.hpp"
#include "services/config_cache.hpp"
#include "services/eos_status_service.hpp"
#include "services/rcon_client.hpp"
#include "services/rcon_pool.hpp"
#include "services/server_status_service.hpp"
#include "utils/time.hpp"

namespace vam::discord {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMostFields = 25;
constexpr std::size_t kMostOptions = 25;

std::string trimmed(std::string_view s) {
    const auto blank = [](unsigned char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return std::string(s);
}

const char* status_text(std::optional<ServerStatus> status) {
    switch (status.value_or(ServerStatus::Offline)) {
        case ServerStatus::Offline:
            return "\U0001F534 Offline";
        case ServerStatus::Starting:
            return "\U0001F7E1 Starting";
        case ServerStatus::Online:
            return "\U0001F7E2 Online";
        case ServerStatus::Stopping:
            return "\U0001F7E0 Stopping";
        case ServerStatus::Updating:
            return "\U0001F504 Updating";
        case ServerStatus::CheckingUpdates:
            return "\U0001F50D Checking Updates";
        case ServerStatus::Verifying:
            return "\U0001F50D Verifying";
    }
    return "\U0001F534 Offline";
}

struct GameServicesLine {
    const char* emoji;
    const char* label;
    bool link;
};

GameServicesLine game_services_line(ComponentStatus s) {
    switch (s) {
        case ComponentStatus::Operational:
            return {"\U0001F7E2", "Operational", false};
        case ComponentStatus::DegradedPerformance:
            return {"\U0001F7E1", "Degraded Performance", true};
        case ComponentStatus::PartialOutage:
            return {"\U0001F7E0", "Partial Outage", true};
        case ComponentStatus::MajorOutage:
            return {"\U0001F534", "Major Outage", true};
        case ComponentStatus::UnderMaintenance:
            return {"\U0001F527", "Under Maintenance", true};
        case ComponentStatus::Unknown:
            break;
    }
    return {"\u26AA", "Unknown", true};
}

// The flags a build uses when the settings cannot be read.
DiscordSettings fallback_flags() {
    DiscordSettings s;
    s.show_eos_status = true;
    s.show_player_count = true;
    s.show_uptime = false;
    s.show_server_version = false;
    return s;
}

bool control_enabled(const std::map<std::string, bool>& enabled, const std::string& id) {
    auto it = enabled.find(id);
    return it == enabled.end() || it->second;
}

Json button(const char* id, const char* label, int style) {
    return Json{{"type", 2}, {"style", style}, {"label", label}, {"custom_id", id}};
}

Json panel_action_row(Json components) {
    return Json{{"type", 1}, {"components", std::move(components)}};
}

std::uint64_t unix_seconds(std::chrono::system_clock::time_point t) {
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
    return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

}  // namespace

bool server_exe_path(const std::string& install_path) {
    if (install_path.empty()) return false;
    // One path made in one piece: a count checks every offline profile's installation.
    static constexpr std::string_view kExe = "/ShooterGame/Binaries/Win64/ArkAscendedServer.exe";
    std::string exe;
    exe.reserve(install_path.size() + kExe.size());
    exe += install_path;
    exe += kExe;
    std::error_code ec;
    const auto st = fs::status(exe, ec);
    return !ec && fs::exists(st);
}

Json ControlPanelContent::message() const {
    return Json{{"embeds", Json::array({embed})}, {"components", components}};
}

bool listed_on_panel(const PanelServer& server) {
    if (server.status && *server.status != ServerStatus::Offline) return true;
    return server.installed;
}

std::string panel_name(const std::optional<DiscordSettings>& settings) {
    std::string name(kPanelNamePrefix);
    if (settings && settings->panel_nickname) {
        const std::string nick = trimmed(*settings->panel_nickname);
        if (!nick.empty()) name += " - " + nick;
    }
    return name;
}

std::optional<std::string> uptime_text(std::optional<std::uint64_t> start, std::uint64_t now) {
    if (!start || *start >= now) return std::nullopt;
    const std::uint64_t d = now - *start;
    if (d < 60) return std::to_string(d) + "s";
    if (d < 3600) return std::to_string(d / 60) + "m";
    if (d < 86400) return std::to_string(d / 3600) + "h " + std::to_string((d / 60) % 60) + "m";
    return std::to_string(d / 86400) + "d " + std::to_string((d / 3600) % 24) + "h";
}

std::string update_stage_label(std::string_view description) {
    static const std::pair<std::string_view, std::string_view> kLabels[] = {
        {"Checking for updates...", "Checking"},
        {"Preparing for shutdown...", "Prep shutdown"},
        {"Waiting for graceful shutdown to complete...", "Shutting down"},
        {"Updating game files...", "Updating files"},
        {"Updating cache...", "Updating cache"},
        {"Starting server...", "Starting"},
        {"Update completed", "Completed"},
        {"Update failed", "Failed"},
    };
    for (const auto& [from, to] : kLabels)
        if (description == from) return std::string(to);
    return std::string(description);
}

std::string server_text(const PanelServer& server, const DiscordSettings& flags, std::uint64_t now) {
    const ServerStatus status = server.status.value_or(ServerStatus::Offline);
    std::string text = status_text(server.status);
    if (status == ServerStatus::Online && flags.show_player_count && server.players)
        text += " (" + std::to_string(*server.players) + " players)";
    if ((status == ServerStatus::Stopping || status == ServerStatus::Updating ||
         status == ServerStatus::CheckingUpdates) &&
        server.update_stage)
        text += " (" + update_stage_label(*server.update_stage) + ")";
    if (status == ServerStatus::Online && flags.show_uptime)
        if (auto up = uptime_text(server.process_start_time, now)) text += "\n\u23F1\uFE0F " + *up;
    if (flags.show_server_version && server.version) text += "\n\U0001F4E6 v" + *server.version;
    return text;
}

ControlPanelContent compose_control_panel(const PanelInputs& in, std::chrono::system_clock::time_point now) {
    const DiscordSettings flags = in.settings ? *in.settings : fallback_flags();
    ControlPanelContent out;

    std::string description;
    if (flags.show_eos_status && in.game_services) {
        const auto line = game_services_line(*in.game_services);
        description = std::string(line.emoji) + " **Epic Online Services:** " + line.label;
        if (line.link) description += " ([more info](" + in.status_page_url + "))";
        description += "\n\n";
    }
    description += kPanelUsageHint;

    Json fields = Json::array();
    const std::uint64_t now_s = unix_seconds(now);
    for (const auto& server : in.servers) {
        if (fields.size() == kMostFields) break;
        if (!listed_on_panel(server)) continue;
        fields.push_back(Json{
            {"name", server.profile.name}, {"value", server_text(server, flags, now_s)}, {"inline", true}});
    }
    out.embed = Json{{"type", "rich"},
                     {"author", Json{{"name", panel_name(in.settings)}, {"icon_url", kPanelLogoUrl}}},
                     {"description", description},
                     {"fields", std::move(fields)},
                     {"footer", Json{{"text", kPanelFooter}}},
                     {"timestamp", format_rfc3339(now)}};

    const auto& on = in.enabled_controls;
    Json row1 = Json::array();
    if (control_enabled(on, "bulk_start")) row1.push_back(button("bulk_start", "Bulk Start", 3));
    if (control_enabled(on, "bulk_stop_safe"))
        row1.push_back(button("bulk_stop_safe", "Bulk Stop (Safe)", 1));
    if (control_enabled(on, "bulk_stop_graceful"))
        row1.push_back(button("bulk_stop_graceful", "Bulk Stop (Graceful)", 2));
    if (control_enabled(on, "bulk_kill")) row1.push_back(button("bulk_kill", "Bulk Kill", 4));
    if (!row1.empty()) out.components.push_back(panel_action_row(std::move(row1)));
    if (control_enabled(on, "bulk_verify_update"))
        out.components.push_back(
            panel_action_row(Json::array({button("bulk_verify_update", "Bulk Verify/Update (Offline)", 1)})));
    if (control_enabled(on, "profile_select") && in.menu_servers) {
        Json options = Json::array();
        for (const auto& s : *in.menu_servers) {
            if (options.size() == kMostOptions) break;
            if (s.installed)
                options.push_back(Json{{"label", s.profile.name}, {"value", "uuid:" + s.profile.uuid}});
        }
        if (!options.empty())
            out.components.push_back(panel_action_row(Json::array({Json{{"type", 3},
                                                                        {"custom_id", "profile_select"},
                                                                        {"placeholder", "Select a server..."},
                                                                        {"options", std::move(options)}}})));
    }
    return out;
}

namespace {

// The count of one server over RCON through the registered configuration cache and RCON pool.
std::optional<std::uint32_t> rcon_player_count(ConfigCache& cache, RconPool& pool, const Profile& profile) {
    constexpr const char* kModule = "services::discord::panel";
    VAM_LOG_DEBUG(kModule, "=== RCON Player Count Check Starting (Cached) ===");
    auto config = cache.get_rcon_config(profile.install_path);
    if (!config.ok()) return std::nullopt;
    auto reply = pool.execute(config->key(), *config, "ListPlayers");
    if (!reply.ok()) return std::nullopt;
    VAM_LOG_DEBUG(kModule, "RCON ListPlayers response received:");
    VAM_LOG_DEBUG(kModule, "Response body length: {} characters", reply->size());
    VAM_LOG_DEBUG(kModule, "Raw response: '{}'", *reply);
    auto count = parse_player_count(*reply);
    const std::uint32_t players = count.ok() ? *count : 0;
    VAM_LOG_DEBUG(kModule, "Parsed player count: {} players", players);
    VAM_LOG_DEBUG(kModule, "=== RCON Player Count Check Complete ===");
    return players;
}

}  // namespace

namespace {

struct PlayerCounts {
    std::mutex m;
    std::vector<std::optional<std::uint32_t>> counts;
    std::size_t left = 0;
    WakeSignal done;
};

[[nodiscard]] awaitable<void> read_one_count(std::shared_ptr<PlayerCounts> shared, PlayerCountReader read,
                                             std::size_t i, Profile profile) {
    auto count = co_await blocking([&read, &profile] { return read(profile); });
    bool last = false;
    {
        std::lock_guard l(shared->m);
        shared->counts[i] = count;
        last = --shared->left == 0;
    }
    if (last) shared->done.wake();
}

}  // namespace

[[nodiscard]] awaitable<void> read_player_counts(std::vector<PanelServer*> online, PlayerCountReader read,
                                                 std::chrono::milliseconds limit) {
    if (online.empty()) co_return;
    auto shared = std::make_shared<PlayerCounts>();
    shared->counts.resize(online.size());
    shared->left = online.size();
    for (std::size_t i = 0; i < online.size(); ++i)
        spawn(read_one_count(shared, read, i, online[i]->profile), "panel player count");
    co_await shared->done.sleep_for(limit, [shared] {
        std::lock_guard l(shared->m);
        return shared->left > 0;
    });
    std::lock_guard l(shared->m);
    for (std::size_t i = 0; i < online.size(); ++i) online[i]->players = shared->counts[i];
}

namespace {

std::vector<PanelServer> panel_servers(const std::vector<Profile>& profiles,
                                       const std::map<std::string, ServerStatusInfo>& statuses) {
    std::vector<PanelServer> out;
    for (const auto& p : profiles) {
        PanelServer s;
        s.profile = p;
        if (auto it = statuses.find(p.tracking_id); it != statuses.end()) {
            s.status = it->second.status;
            s.process_start_time = it->second.process_start_time;
        }
        s.installed = server_exe_path(p.install_path);
        out.push_back(std::move(s));
    }
    return out;
}

}  // namespace

[[nodiscard]] awaitable<ControlPanelContent> build_control_panel(ipc::AppHandle app, PanelSources sources) {
    PanelInputs in;
    auto db = app.state->try_get<DbConn>();
    if (db) {
        auto settings =
            co_await with_db(db, [](database::Connection& c) { return database::load_discord_settings(c); });
        if (settings.ok()) in.settings = std::move(settings).value();
    }
    const DiscordSettings flags = in.settings ? *in.settings : fallback_flags();

    if (flags.show_eos_status)
        if (auto eos = app.state->try_get<EosStatusService>()) {
            in.game_services = (co_await eos->get_status()).status;
            in.status_page_url = kEosStatusBaseUrlDefault;
        }

    std::vector<Profile> profiles;
    if (db) {
        auto read =
            co_await with_db(db, [](database::Connection& c) { return database::list_profiles_sorted(c); });
        if (read.ok()) profiles = std::move(read).value();
    }
    auto status_service = app.state->try_get<ServerStatusService>();
    const auto statuses =
        status_service ? status_service->get_all_statuses() : std::map<std::string, ServerStatusInfo>{};
    in.servers = panel_servers(profiles, statuses);

    auto updates = app.state->try_get<AutoUpdateService>();
    std::vector<PanelServer*> online;
    std::size_t listed = 0;
    for (auto& s : in.servers) {
        if (!listed_on_panel(s)) continue;
        if (listed++ == kMostFields) break;
        const ServerStatus status = s.status.value_or(ServerStatus::Offline);
        if (status == ServerStatus::Online && flags.show_player_count) online.push_back(&s);
        if (updates && (status == ServerStatus::Stopping || status == ServerStatus::Updating ||
                        status == ServerStatus::CheckingUpdates))
            if (auto progress = updates->update_stage_description(s.profile.uuid))
                s.update_stage = progress->stage_description;
        if (flags.show_server_version && status_service)
            s.version = status_service->server_version(s.profile.tracking_id);
    }
    PlayerCountReader read = sources.player_count;
    if (!read)
        if (auto cache = app.state->try_get<ConfigCache>()) {
            auto pool = rcon_pool_of(app);
            read = [cache, pool](const Profile& p) { return rcon_player_count(*cache, *pool, p); };
        }
    if (read) co_await read_player_counts(std::move(online), std::move(read), sources.player_count_limit);
    const auto finished = sources.clock();

    if (db) {
        auto perms = co_await with_db(
            db, [](database::Connection& c) { return database::list_discord_button_permissions(c); });
        if (perms.ok())
            for (const auto& p : *perms) in.enabled_controls[p.button_id] = p.enabled;
        if (control_enabled(in.enabled_controls, "profile_select")) {
            auto again = co_await with_db(
                db, [](database::Connection& c) { return database::list_profiles_sorted(c); });
            if (again.ok()) in.menu_servers = panel_servers(*again, statuses);
        }
    }
    co_return compose_control_panel(in, finished);
}

}  // namespace vam::discord
