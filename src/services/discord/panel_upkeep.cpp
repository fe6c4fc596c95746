// The upkeep of the panel message. Wherever it cannot tell whether a panel already exists (no
// access to the history, a request that failed) it skips the refresh rather than post a second one.
#include <algorithm>

#include "database/db_conn.hpp"
#include "database/discord.hpp"
#include "logging/log.hpp"
#include "services/discord/panel.hpp"

namespace vam::discord {

namespace {

constexpr const char* kDiscordPanelUpkeepLog = "services::discord::panel";

std::optional<std::uint64_t> upkeep_id_of(const Json& v) {
    if (v.is_string()) return parse_discord_id(v.get<std::string>());
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    return std::nullopt;
}

std::optional<std::uint64_t> message_id_of(const Json& message) {
    if (!message.is_object() || !message.contains("id")) return std::nullopt;
    return upkeep_id_of(message["id"]);
}

[[nodiscard]] awaitable<Status> store_id(const std::shared_ptr<DbConn>& db, std::optional<std::string> id) {
    co_return co_await with_db(db, [id = std::move(id)](database::Connection& c) {
        return database::store_panel_message_id(c, id);
    });
}

void set_attempts(PanelMemory& memory, std::uint32_t value) {
    std::lock_guard l(memory.attempts_m);
    memory.panel_missing_attempts = value;
}

std::uint32_t count_miss(PanelMemory& memory) {
    std::lock_guard l(memory.attempts_m);
    if (memory.panel_missing_attempts < std::numeric_limits<std::uint32_t>::max())
        ++memory.panel_missing_attempts;
    return memory.panel_missing_attempts;
}

// Where the panel lives: the channel, or its forum thread in that mode.
Result<std::uint64_t> panel_target(const DiscordSettings& s) {
    const auto channel = stored_discord_id(s.channel_id);
    if (!channel) return err("Channel ID not set");
    if (s.panel_mode == PanelMode::ForumThread)
        return forum_thread_id_or_error(stored_discord_id(s.forum_thread_id).value_or(0));
    return *channel;
}

[[nodiscard]] awaitable<std::optional<std::uint64_t>> bot_user_id(RestClient& rest, PanelMemory& memory) {
    {
        std::lock_guard l(memory.user_m);
        if (memory.cached_bot_user_id) co_return memory.cached_bot_user_id;
    }
    auto me = co_await rest.get_current_user();
    std::optional<std::uint64_t> id;
    if (me.ok() && me->is_object() && me->contains("id")) id = upkeep_id_of((*me)["id"]);
    if (!id) {
        VAM_LOG_WARN(kDiscordPanelUpkeepLog,
                     "[DISCORD] Failed to fetch bot user ID for panel verification: {}",
                     me.ok() ? std::string("the answer carries no user id") : me.error());
        co_return std::nullopt;
    }
    std::lock_guard l(memory.user_m);
    memory.cached_bot_user_id = id;
    co_return id;
}

// What one call found out about the panel before it creates or edits.
struct Finding {
    std::optional<std::uint64_t> panel_id;
    bool ownership_verified = false;
    bool missing = true;
};

}  // namespace

bool is_missing_access_error(std::string_view text) {
    for (std::string_view needle : {"Missing Access", "Missing Permissions", "50001", "50013"})
        if (text.find(needle) != std::string_view::npos) return true;
    return false;
}

RestFailure classify_rest_failure(std::string_view error_text) {
    const RestError e = rest_error_of_text(error_text);
    const auto code = e.code.value_or(0);
    if (code == 10008 || e.status == 404) return RestFailure::MessageGone;
    if (code == 50001 || code == 50013) return RestFailure::MissingAccess;
    if (code == 50035 || e.status == 400) return RestFailure::Rejected;
    return RestFailure::Other;
}

std::uint32_t panel_retry_limit(std::int64_t interval_secs) {
    const std::int64_t interval = interval_secs >= 1 ? interval_secs : 30;
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>((interval + 119) / interval, 2, 6));
}

bool is_panel_message(const Json& message, std::optional<std::uint64_t> bot_user_id) {
    if (!message.is_object()) return false;
    if (bot_user_id) {
        const auto author = message.find("author");
        if (author == message.end() || !author->is_object() || !author->contains("id")) return false;
        if (upkeep_id_of((*author)["id"]) != bot_user_id) return false;
    }
    const auto embeds = message.find("embeds");
    if (embeds == message.end() || !embeds->is_array()) return false;
    for (const auto& e : *embeds) {
        if (!e.is_object() || !e.contains("author") || !e["author"].is_object()) continue;
        const auto& name = e["author"].value("name", Json());
        if (name.is_string() && name.get<std::string>().rfind(kPanelNamePrefix, 0) == 0) return true;
    }
    return false;
}

namespace {

// The stored id first: a panel in place costs one read. Nothing found means the history is searched;
// a read that fails otherwise skips this refresh rather than post a second panel.
[[nodiscard]] awaitable<Result<std::optional<Finding>>> stored_panel(RestClient& rest, std::uint64_t target,
                                                                     const DiscordSettings& settings,
                                                                     std::optional<std::uint64_t> user) {
    using Found = std::optional<Finding>;
    if (!settings.panel_message_id.has_value()) {
        VAM_LOG_INFO(kDiscordPanelUpkeepLog,
                     "[DISCORD] No panel message ID stored, searching for existing panel");
        co_return Found{};
    }
    const auto stored = stored_discord_id(settings.panel_message_id);
    if (!stored) {
        VAM_LOG_WARN(kDiscordPanelUpkeepLog, "[DISCORD] Invalid panel message ID format: {}",
                     *settings.panel_message_id);
        co_return Found{};
    }
    auto message = co_await rest.get_message(target, *stored);
    if (message.ok()) {
        if (is_panel_message(*message, user)) co_return Found{Finding{*stored, user.has_value(), false}};
        VAM_LOG_WARN(kDiscordPanelUpkeepLog,
                     "[DISCORD] Stored panel message {} does not look like the control panel, searching "
                     "for existing panel",
                     *stored);
        co_return Found{};
    }
    switch (classify_rest_failure(message.error())) {
        case RestFailure::MessageGone:
            VAM_LOG_INFO(kDiscordPanelUpkeepLog,
                         "[DISCORD] Panel message {} not found (deleted or unreadable), searching for "
                         "existing panel",
                         *stored);
            co_return Found{};
        case RestFailure::MissingAccess:
            VAM_LOG_WARN(kDiscordPanelUpkeepLog,
                         "[DISCORD] Missing access to read stored panel message {}: {}. Check Read "
                         "Message History permissions.",
                         *stored, message.error());
            co_return err("Missing access to verify panel message");
        default:
            VAM_LOG_WARN(kDiscordPanelUpkeepLog,
                         "[DISCORD] Failed to verify panel message {}: {}. Skipping update to avoid "
                         "duplicate.",
                         *stored, message.error());
            co_return err("Failed to verify panel message: " + message.error());
    }
}

// The panel among the channel's last 25 messages; one found there is stored again.
[[nodiscard]] awaitable<Result<Finding>> panel_from_history(RestClient& rest,
                                                            const std::shared_ptr<DbConn>& db,
                                                            std::uint64_t target,
                                                            std::optional<std::uint64_t> user,
                                                            bool stored_present) {
    Finding found;
    auto history = co_await rest.get_messages(target, 25);
    if (history.ok()) {
        if (history->is_array())
            for (const auto& m : *history) {
                if (!is_panel_message(m, user)) continue;
                const auto id = message_id_of(m);
                if (!id) continue;
                found = {*id, user.has_value(), false};
                break;
            }
        if (found.panel_id) {
            VAM_CO_TRY_VOID(co_await store_id(db, std::to_string(*found.panel_id)));
            VAM_LOG_INFO(kDiscordPanelUpkeepLog,
                         "[DISCORD] Recovered panel message ID {} from channel history", *found.panel_id);
        }
    } else if (classify_rest_failure(history.error()) == RestFailure::MissingAccess) {
        if (stored_present) {
            VAM_LOG_WARN(kDiscordPanelUpkeepLog,
                         "[DISCORD] Cannot read message history to confirm panel state; skipping update to "
                         "avoid duplicates. Ensure the bot has Read Message History permission.");
            co_return err("Missing access to read message history for panel lookup");
        }
        VAM_LOG_WARN(kDiscordPanelUpkeepLog,
                     "[DISCORD] Cannot read message history for panel lookup; creating new panel without "
                     "history access.");
    } else {
        VAM_LOG_WARN(kDiscordPanelUpkeepLog, "[DISCORD] Failed to query recent messages for panel lookup: {}",
                     history.error());
        co_return err("Failed to query recent messages for panel lookup: " + history.error());
    }
    co_return found;
}

// A panel that should exist is given a few refreshes to show up before another is posted: true
// while it is still given time.
bool wait_for_missing_panel(PanelMemory& memory, std::uint32_t retry_limit, std::int64_t interval) {
    const std::uint32_t misses = count_miss(memory);
    if (misses < retry_limit) {
        VAM_LOG_WARN(kDiscordPanelUpkeepLog,
                     "[DISCORD] Panel missing (attempt {}/{}). Will retry before reposting.", misses,
                     retry_limit);
        return true;
    }
    VAM_LOG_INFO(kDiscordPanelUpkeepLog, "[DISCORD] Panel still missing after {} attempts (~{}s). Reposting.",
                 misses, static_cast<std::int64_t>(misses) * interval);
    set_attempts(memory, 0);
    return false;
}

// A sticky panel that is no longer the channel's newest message is deleted to be posted again.
[[nodiscard]] awaitable<void> keep_panel_sticky(RestClient& rest, std::uint64_t target, Finding& found) {
    if (!found.ownership_verified) {
        VAM_LOG_DEBUG(kDiscordPanelUpkeepLog,
                      "[DISCORD] Sticky panel check skipped because panel message ownership is not "
                      "verified");
        co_return;
    }
    auto newest = co_await rest.get_messages(target, 1);
    if (!newest.ok()) {
        VAM_LOG_WARN(kDiscordPanelUpkeepLog, "[DISCORD] Could not fetch recent messages for sticky check: {}",
                     newest.error());
        co_return;
    }
    if (!newest->is_array() || newest->empty() || message_id_of(newest->front()) == found.panel_id) co_return;
    VAM_LOG_INFO(kDiscordPanelUpkeepLog,
                 "[DISCORD] Sticky panel: Panel is not the latest message, reposting...");
    auto deleted = co_await rest.delete_message(target, *found.panel_id);
    if (deleted.ok()) {
        found.missing = true;
    } else if (classify_rest_failure(deleted.error()) == RestFailure::MessageGone) {
        VAM_LOG_INFO(kDiscordPanelUpkeepLog,
                     "[DISCORD] Sticky panel: Old panel message {} already missing, recreating",
                     *found.panel_id);
        found.missing = true;
    } else {
        VAM_LOG_WARN(kDiscordPanelUpkeepLog,
                     "[DISCORD] Sticky panel: Could not delete old panel message {}: {}. Skipping "
                     "repost to avoid duplicates.",
                     *found.panel_id, deleted.error());
    }
}

[[nodiscard]] awaitable<Status> post_panel(const ipc::AppHandle& app, RestClient& rest,
                                           const std::shared_ptr<DbConn>& db, PanelMemory& memory,
                                           const PanelSources& sources, std::uint64_t target) {
    VAM_LOG_INFO(kDiscordPanelUpkeepLog, "[DISCORD] Creating new control panel message");
    const auto content = co_await build_control_panel(app, sources);
    auto created = co_await rest.create_message(target, content.message());
    if (!created.ok()) {
        VAM_LOG_WARN(kDiscordPanelUpkeepLog, "[DISCORD] Failed to create panel message: {}", created.error());
        co_return err(created.take_error());
    }
    const auto id = message_id_of(*created);
    if (!id) co_return err("Discord answered the new panel message without an id");
    VAM_CO_TRY_VOID(co_await store_id(db, std::to_string(*id)));
    set_attempts(memory, 0);
    VAM_LOG_INFO(kDiscordPanelUpkeepLog, "[DISCORD] Control panel message created with ID {}", *id);
    co_return Status{};
}

[[nodiscard]] awaitable<void> edit_panel(const ipc::AppHandle& app, RestClient& rest,
                                         const std::shared_ptr<DbConn>& db, const PanelSources& sources,
                                         std::uint64_t target, std::uint64_t panel_id) {
    const auto content = co_await build_control_panel(app, sources);
    auto edited = co_await rest.edit_message(target, panel_id, content.message());
    if (edited.ok()) co_return;
    VAM_LOG_WARN(kDiscordPanelUpkeepLog, "[DISCORD] Failed to edit panel message {}: {}", panel_id,
                 edited.error());
    // A refused body stays refused: clearing the id would only find the same message again and
    // send the same edit, refresh after refresh.
    if (classify_rest_failure(edited.error()) == RestFailure::MessageGone) {
        VAM_LOG_INFO(kDiscordPanelUpkeepLog,
                     "[DISCORD] Clearing stored panel message ID {} to trigger recreation on next cycle",
                     panel_id);
        (void)co_await store_id(db, std::nullopt);
    }
}

}  // namespace

[[nodiscard]] awaitable<Status> ensure_control_panel(ipc::AppHandle app, RestClient& rest,
                                                     std::shared_ptr<PanelMemory> memory,
                                                     PanelSources sources) {
    auto db = app.state->get<DbConn>();
    auto read =
        co_await with_db(db, [](database::Connection& c) { return database::load_discord_settings(c); });
    if (!read.ok()) co_return err(read.take_error());
    const DiscordSettings settings = std::move(read).value();
    VAM_CO_TRY(const std::uint64_t target, panel_target(settings));

    const auto user = co_await bot_user_id(rest, *memory);
    const std::int64_t interval =
        settings.panel_update_interval_secs >= 1 ? settings.panel_update_interval_secs : 30;
    const bool stored_present = settings.panel_message_id.has_value();
    VAM_CO_TRY(auto stored, co_await stored_panel(rest, target, settings, user));
    Finding found;
    if (stored) {
        found = *stored;
    } else {
        VAM_CO_TRY(found, co_await panel_from_history(rest, db, target, user, stored_present));
        if (!found.panel_id && stored_present &&
            wait_for_missing_panel(*memory, panel_retry_limit(interval), interval))
            co_return Status{};
    }
    if (found.panel_id) {
        set_attempts(*memory, 0);
        if (settings.sticky_panel) co_await keep_panel_sticky(rest, target, found);
    }
    if (found.missing) co_return co_await post_panel(app, rest, db, *memory, sources, target);
    co_await edit_panel(app, rest, db, sources, target, *found.panel_id);
    co_return Status{};
}

}  // namespace vam::discord
