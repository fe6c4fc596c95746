#include "services/rcon_pool.hpp"

#include "logging/log.hpp"
#include "utils/rcon_text.hpp"

namespace vam {

namespace {

constexpr const char* kConsoleModule = "commands::rcon_commands";
constexpr const char* kPlayerModule = "commands::player_management_commands";

bool says_no_players(std::string_view trimmed) {
    return trimmed.find("No Players Connected") != std::string_view::npos ||
           trimmed.find("No Players") != std::string_view::npos;
}

// "N. name, id": only the first "." and the first "," count.
std::optional<RconPlayerEntry> numbered_entry(std::string_view line) {
    auto d = line.find('.');
    auto c = line.find(',');
    if (d == std::string_view::npos || c == std::string_view::npos || d == 0 || d >= c) return std::nullopt;
    auto number = rcon_text::parse_u32(line.substr(0, d));
    if (!number) return std::nullopt;
    auto name = rcon_text::trim(line.substr(d + 1, c - d - 1));
    auto id = rcon_text::trim(line.substr(c + 1));
    if (name.empty() || id.empty()) return std::nullopt;
    RconPlayerEntry e;
    e.index = *number;
    e.account_name = std::string(name);
    e.eosid = std::string(id);
    return e;
}

std::optional<RconPlayerEntry> steamid_entry(std::string_view line, std::uint32_t position) {
    constexpr std::string_view kMarker = "SteamID:";
    auto p = line.find(kMarker);
    if (p == std::string_view::npos) return std::nullopt;
    auto before = line.substr(0, p);
    while (!before.empty() && before.back() == ',') before.remove_suffix(1);
    auto name = rcon_text::trim(before);
    auto id = rcon_text::trim(line.substr(p + kMarker.size()));
    if (name.empty() || id.empty()) return std::nullopt;
    RconPlayerEntry e;
    e.index = position;
    e.account_name = std::string(name);
    e.eosid = std::string(id);
    return e;
}

Result<std::unique_ptr<RconClient>> connect_and_authenticate(const RconConfig& config,
                                                             std::chrono::milliseconds timeout, bool log) {
    auto endpoint = config.key();
    if (log) VAM_LOG_DEBUG(kConsoleModule, "[RCON] Creating RCON client for {}", endpoint);
    auto client = RconClient::connect(endpoint, timeout, timeout);
    if (!client.ok()) {
        if (log)
            VAM_LOG_ERROR(kConsoleModule, "[RCON] Failed to create RCON client for {}: {}", endpoint,
                          client.error());
        return err("Failed to create RCON client: " + client.error());
    }
    if (log) VAM_LOG_DEBUG(kConsoleModule, "[RCON] Authenticating RCON client");
    auto accepted = (*client)->authenticate(config.password);
    if (!accepted.ok()) {
        if (log)
            VAM_LOG_ERROR(kConsoleModule, "[RCON] RCON authentication failed for {}: {}", endpoint,
                          accepted.error());
        return err("RCON authentication failed: " + accepted.error());
    }
    if (!*accepted) {
        if (log)
            VAM_LOG_ERROR(kConsoleModule, "[RCON] RCON authentication was not successful for {}", endpoint);
        return err("RCON authentication was not successful");
    }
    if (log) VAM_LOG_INFO(kConsoleModule, "[RCON] RCON client authenticated successfully for {}", endpoint);
    return client;
}

}  // namespace

std::vector<RconPlayerEntry> parse_player_entries(std::string_view reply) {
    std::vector<RconPlayerEntry> out;
    auto trimmed = rcon_text::trim(reply);
    if (trimmed.empty() || says_no_players(trimmed)) return out;
    for (auto raw : rcon_text::split_lines(reply)) {
        auto line = rcon_text::trim(raw);
        if (line.empty()) continue;
        std::optional<RconPlayerEntry> e;
        if (line.find('.') != std::string_view::npos)
            e = numbered_entry(line);
        else
            e = steamid_entry(line, static_cast<std::uint32_t>(out.size()));
        if (e) out.push_back(std::move(*e));
    }
    return out;
}

Result<std::uint32_t> parse_player_count(std::string_view reply) {
    auto trimmed = rcon_text::trim(reply);
    if (trimmed.empty() || says_no_players(trimmed)) return 0u;
    std::uint32_t numbered = 0, steam = 0;
    for (auto raw : rcon_text::split_lines(reply)) {
        auto line = rcon_text::trim(raw);
        if (!line.empty() && line[0] >= '0' && line[0] <= '9' && line.find('.') != std::string_view::npos &&
            line.find(',') != std::string_view::npos)
            ++numbered;
        if (raw.find("SteamID") != std::string_view::npos) ++steam;
    }
    if (numbered > 0) return numbered;
    if (steam > 0) return steam;
    std::string shown(trimmed.substr(0, 200));
    return err("Unrecognised ListPlayers reply: '" + shown + "'");
}

PlayerListLines::PlayerListLines(std::string_view reply) : lines_(rcon_text::split_lines(reply)) {}

std::optional<std::string> PlayerListLines::next() {
    while (pos_ < lines_.size()) {
        auto line = lines_[pos_++];
        if (line.find("SteamID") == std::string_view::npos) continue;
        auto comma = line.find(',');
        return std::string(rcon_text::trim(comma == std::string_view::npos ? line : line.substr(0, comma)));
    }
    return std::nullopt;
}

Result<std::unique_ptr<RconClient>> create_rcon_client(const RconConfig& config,
                                                       std::chrono::milliseconds timeout) {
    return connect_and_authenticate(config, timeout, false);
}

Result<std::unique_ptr<RconClient>> open_rcon_client(const RconConfig& config,
                                                     std::chrono::milliseconds timeout) {
    return connect_and_authenticate(config, timeout, true);
}

Result<std::string> RconPool::execute(const std::string&, const RconConfig& config,
                                      const std::string& command) {
    auto done = exchange(config, command);
    if (done.connected && !done.reply.ok()) return err("RCON command failed: " + done.reply.error());
    return std::move(done.reply);
}

RconExchange RconPool::exchange(const RconConfig& config, const std::string& command, RconLines lines) {
    auto client = connect_and_authenticate(config, timeout_, lines == RconLines::Console);
    if (!client.ok()) return RconExchange{false, err(client.take_error())};
    return RconExchange{true, (*client)->execute(command)};
}

Status RconPool::try_login(const RconConfig& config, RconLines lines) {
    auto client = connect_and_authenticate(config, timeout_, lines == RconLines::Console);
    if (!client.ok()) return err(client.take_error());
    return {};
}

std::shared_ptr<RconPool> rcon_pool_of(const ipc::AppHandle& app) {
    if (auto pool = app.state ? app.state->try_get<RconPool>() : nullptr) return pool;
    return std::make_shared<RconPool>();
}

Result<RconPlayerList> RconPool::get_players_cached(const std::string& key, const RconConfig& config) {
    {
        std::lock_guard l(m_);
        auto it = player_cache_.find(key);
        if (it != player_cache_.end() && now_() - it->second.fetched_at < kPlayerCacheTtl)
            return it->second.list;
    }
    VAM_TRY(auto reply, execute(key, config, "ListPlayers"));
    RconPlayerList list;
    list.players = parse_player_entries(reply);
    list.player_count = static_cast<std::uint32_t>(list.players.size());
    list.raw_response = std::move(reply);
    std::lock_guard l(m_);
    player_cache_[key] = CachedPlayers{list, now_()};
    return list;
}

Result<std::uint32_t> RconPool::list_players(const std::string& key, const RconConfig& config) {
    VAM_TRY(auto list, get_players_cached(key, config));
    return list.player_count;
}

void RconPool::invalidate_players(const std::string& key) {
    std::lock_guard l(m_);
    player_cache_.erase(key);
}

void RconPool::remove_stale_players() {
    std::lock_guard l(m_);
    if (player_cache_.empty()) return;
    const auto now = now_();
    const auto limit = 10 * kPlayerCacheTtl;
    std::erase_if(player_cache_, [&](const auto& e) {
        auto age = e.second.fetched_at > now ? Clock::duration::zero() : now - e.second.fetched_at;
        return age >= limit;
    });
}

std::size_t RconPool::cached_player_lists() {
    std::lock_guard l(m_);
    return player_cache_.size();
}

Result<std::uint32_t> get_player_count_via_rcon(const std::string& install_path) {
    VAM_LOG_DEBUG(kPlayerModule, "=== Uncached RCON player count check ===");
    VAM_TRY(auto config, read_rcon_config(install_path));
    VAM_TRY(auto client, create_rcon_client(config));
    auto reply = client->execute("ListPlayers");
    if (!reply.ok()) return err("Failed to get player count via RCON: " + reply.error());
    VAM_LOG_DEBUG(kPlayerModule, "ListPlayers reply length: {} bytes", reply->size());
    VAM_LOG_DEBUG(kPlayerModule, "ListPlayers raw reply: '{}'", *reply);
    auto count = parse_player_count(*reply);
    if (count.ok()) VAM_LOG_DEBUG(kPlayerModule, "Parsed player count: {}", *count);
    VAM_LOG_DEBUG(kPlayerModule, "=== End of uncached RCON player count check ===");
    return count;
}

}  // namespace vam
