#include "services/rcon_game_log_service.hpp"

#include <algorithm>
#include <cstdio>
#include <set>

#include "database/profiles.hpp"
#include "database/rcon_game_logs.hpp"
#include "ipc/event_list.hpp"
#include "ipc/events.hpp"
#include "runtime/periodic.hpp"
#include "services/pass_profiles.hpp"
#include "utils/console.hpp"
#include "utils/rcon_text.hpp"
#include "utils/siphash.hpp"
#include "utils/time.hpp"

namespace vam {

namespace {

std::int64_t unix_now() {
    return unix_seconds_now();
}

bool text_contains(std::string_view hay, std::string_view needle) {
    return hay.find(needle) != std::string_view::npos;
}

// Written as whole lines: the service's threads print beside the launch tasks'.
void print_err(const std::string& line) {
    print_line_err(line);
}
void print_out(const std::string& line) {
    print_line_out(line);
}

}  // namespace

SplitLogLine split_log_timestamp(std::string_view line) {
    auto colon = line.find(':');
    if (colon != std::string_view::npos && colon >= 16 && colon <= 24) {
        auto prefix = line.substr(0, colon);
        if (text_contains(prefix, ".") && text_contains(prefix, "_"))
            return {prefix, rcon_text::trim(line.substr(colon + 1))};
    }
    return {std::nullopt, line};
}

std::uint64_t game_log_line_key(std::string_view line) {
    auto split = split_log_timestamp(line);
    std::string bytes(split.message);
    bytes.push_back('\xFF');
    if (split.timestamp) {
        bytes.append(*split.timestamp);
        bytes.push_back('\xFF');
    }
    return siphash13(bytes);
}

namespace {

// The line lower-cased as far as the patterns below can tell: ASCII letters, and the Kelvin sign,
// the one character outside ASCII whose lower case is an ASCII letter ("k").
std::string pattern_lower(std::string_view line) {
    std::string t = rcon_text::ascii_lower(line);
    for (auto p = t.find("\xE2\x84\xAA"); p != std::string::npos; p = t.find("\xE2\x84\xAA", p))
        t.replace(p, 3, "k");
    return t;
}

}  // namespace

std::string classify_game_log_line(std::string_view line) {
    std::string t = pattern_lower(line);
    // A kill line is "... was killed!" or "... was killed by ...!": it ends with the "!" (a bare
    // "was killed" is not one); creatures carry their species in parentheses, so two of them mean a
    // creature was killed by a creature.
    const auto end = t.find_last_not_of(" \t\r\n");
    const bool ends_with_bang = end != std::string::npos && t[end] == '!';
    if (text_contains(t, "was killed") && ends_with_bang && !text_contains(t, "tribemember") &&
        !text_contains(t, "your ") && !text_contains(t, "<richcolor")) {
        auto parens = std::count(line.begin(), line.end(), '(');
        return parens >= 2 ? "dino_death" : "player_death";
    }
    if (text_contains(t, "tamed")) return "tame";
    if ((text_contains(t, "joined this ark") ||
         (text_contains(t, "connected") && !text_contains(t, "disconnected"))) &&
        !text_contains(t, "joined tribe"))
        return "player_join";
    if ((text_contains(t, "left this ark") || text_contains(t, "disconnected")) &&
        !text_contains(t, "left tribe"))
        return "player_leave";
    if (text_contains(t, "tribe")) return "tribe";
    return "game_log";
}

GameLogLines::GameLogLines(std::string_view reply) : pieces_(rcon_text::split_lines(reply)) {}

std::optional<std::string> GameLogLines::next() {
    while (pos_ < pieces_.size()) {
        auto piece = pieces_[pos_++];
        auto t = rcon_text::trim(piece);
        if (t.empty() || text_contains(t, "Server received") || text_contains(t, "no response")) continue;
        return std::string(piece);
    }
    return std::nullopt;
}

void SeenLineWindow::insert(std::uint64_t key) {
    if (!set_.insert(key).second) return;
    order_.push_back(key);
    if (order_.size() > kCapacity) {
        set_.erase(order_.front());
        order_.pop_front();
    }
}

RconGameLogService::RconGameLogService(ipc::AppHandle app, std::shared_ptr<DbConn> db,
                                       ServerStatusLookup status, MarkerManager markers,
                                       std::shared_ptr<RconPool> pool, std::shared_ptr<ConfigCache> cache)
    : app_(std::move(app)),
      db_(std::move(db)),
      status_(std::move(status)),
      markers_(std::move(markers)),
      pool_(std::move(pool)),
      cache_(std::move(cache)) {}

Status RconGameLogService::start() {
    VAM_TRY_VOID(MarkerManager::claim_flag(markers_.rcon_game_log_running, "rcon_game_log_running",
                                           "RCON game log service is already running"));
    print_out("RCON game log service started");
    (void)ipc::emit::rcon_game_log_service_started(app_, {});
    spawn(run(), "RCON game log service");
    return {};
}

awaitable<void> RconGameLogService::run() {
    auto self = shared_from_this();
    auto ticket = generation_.start();
    co_await run_periodically(
        PeriodicSchedule{period},
        [self, ticket] {
            return ticket.current() && MarkerManager::read_flag(self->markers_.rcon_game_log_running);
        },
        [self] { return self->run_pass(); });
}

awaitable<void> RconGameLogService::run_pass() {
    ++pass_counter_;
    auto listed_profiles = co_await list_pass_profiles(db_);
    if (!listed_profiles.ok()) {
        print_err(listed_profiles.error());
        co_return;
    }
    const auto& profiles = *listed_profiles;

    if (pass_counter_ >= kPrunePasses) {
        pass_counter_ = 0;
        std::set<std::string> listed;
        for (const auto& p : profiles) listed.insert(p.uuid);
        {
            std::lock_guard l(polling_m_);
            std::erase_if(polling_active_, [&](const auto& e) { return !listed.count(e.first); });
        }
        std::lock_guard l(seen_m_);
        std::erase_if(seen_lines_, [&](const auto& e) { return !listed.count(e.first); });
    }

    for (const auto& profile : profiles) {
        auto status = status_ ? status_(profile.tracking_id) : std::nullopt;
        if (status == ServerStatus::Online) {
            {
                std::lock_guard l(polling_m_);
                polling_active_[profile.uuid] = true;
            }
            if (auto fetched = co_await blocking([this, &profile] { return fetch_lines(profile); }))
                co_await process_lines(profile, *fetched);
            continue;
        }
        bool was_active = false;
        {
            std::lock_guard l(polling_m_);
            auto it = polling_active_.find(profile.uuid);
            if (it != polling_active_.end() && it->second) {
                it->second = false;
                was_active = true;
            }
        }
        if (was_active) {
            std::lock_guard l(seen_m_);
            seen_lines_.erase(profile.uuid);
        }
    }
}

std::optional<RconGameLogService::Fetched> RconGameLogService::fetch_lines(const Profile& profile) {
    auto config = cache_->get_rcon_config(profile.install_path);
    if (!config.ok()) {
        print_err("[RCON Logs] Error polling logs for " + profile.name + ": " + config.error());
        return std::nullopt;
    }
    auto key = config->key();

    auto collect = [](const std::string& reply, const char* source) {
        Fetched f;
        f.source = source;
        GameLogLines lines(reply);
        while (auto line = lines.next()) f.lines.push_back(std::move(*line));
        return f;
    };

    auto game_log = pool_->execute(key, *config, "GetGameLog");
    if (!game_log.ok()) {
        print_err("GetGameLog failed (this is common): " + game_log.error());
    } else if (!rcon_text::is_blank(*game_log) &&
               !text_contains(*game_log, "Server received. But no response") &&
               !text_contains(*game_log, "No response")) {
        auto f = collect(*game_log, "GetGameLog");
        if (!f.lines.empty()) return f;
    }

    auto chat = pool_->execute(key, *config, "GetChat");
    if (!chat.ok()) {
        print_err("GetChat also failed: " + chat.error());
        return std::nullopt;
    }
    if (rcon_text::is_blank(*chat) || text_contains(*chat, "Server received. But no response"))
        return std::nullopt;
    auto f = collect(*chat, "GetChat");
    if (f.lines.empty()) return std::nullopt;
    return f;
}

awaitable<void> RconGameLogService::process_lines(const Profile& profile, const Fetched& fetched) {
    const std::int64_t timestamp = unix_now();
    const std::size_t total = fetched.lines.size();
    std::size_t fresh = 0;
    for (const auto& line : fetched.lines) {
        auto key = game_log_line_key(line);
        {
            std::lock_guard l(seen_m_);
            if (seen_lines_[profile.uuid].contains(key)) continue;
        }
        ++fresh;
        auto log_type = classify_game_log_line(line);
        auto stored = co_await with_db(
            db_,
            [&](database::Connection& c) -> Status {
                auto id = database::insert_rcon_game_log(c, profile.uuid, line, log_type, fetched.source,
                                                         timestamp);
                if (!id.ok()) return err("Failed to insert game log: " + id.error());
                return {};
            },
            [](const std::string& cause) -> Status {
                return err("Failed to acquire database lock for storing log: " + cause);
            });
        if (!stored.ok()) {
            print_err(stored.error());
            continue;
        }
        // Only a stored line counts as seen, so a line whose insert failed is stored when it comes again.
        {
            std::lock_guard l(seen_m_);
            seen_lines_[profile.uuid].insert(key);
        }
        auto sent = ipc::emit::rcon_game_log(
            app_, RconGameLogEvent{profile.uuid, profile.name, std::string(line), log_type, timestamp});
        if (!sent.ok()) print_err("Failed to emit game log event: " + sent.error());
    }
    if (fresh > 0)
        print_out("[RCON Logs] " + std::to_string(fresh) + " new logs from " + profile.name + " (received " +
                  std::to_string(total) + ", " + std::to_string(total - fresh) + " duplicates filtered)");
}

bool RconGameLogService::is_polling_active(const std::string& profile_uuid) {
    std::lock_guard l(polling_m_);
    auto it = polling_active_.find(profile_uuid);
    return it != polling_active_.end() && it->second;
}

}  // namespace vam
