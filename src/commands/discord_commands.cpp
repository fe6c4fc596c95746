#include "commands/discord_commands.hpp"

#include "database/discord.hpp"
#include "logging/log.hpp"
#include "model/error_text.hpp"
#include "services/discord/rest.hpp"

namespace vam::commands::discord_commands {

namespace {

constexpr const char* kModule = "commands::discord_commands";

// What the test needs of the database, read under one hold of the lock.
struct TestTarget {
    std::uint64_t channel = 0;
    discord::RestOptions rest;
};

Result<TestTarget> test_target(database::Connection& c) {
    auto read = database::load_discord_settings(c);
    if (!read.ok()) return prefixed("Failed to read Discord settings: ", read.error());
    const DiscordSettings& s = *read;
    const std::string token = s.bot_token.value_or("");
    if (token.empty()) return err("Discord bot token is not set");
    const auto channel = stored_discord_id(s.channel_id);
    if (!channel) return err("Discord channel ID is not set");
    TestTarget target{*channel, discord::rest_options_from_settings(c, token)};
    if (s.panel_mode == "forum_thread") {
        VAM_TRY(target.channel, forum_thread_id_or_error(stored_discord_id(s.forum_thread_id).value_or(0)));
    }
    return target;
}

}  // namespace

awaitable<Result<DiscordSettings>> get_discord_settings(Db db) {
    auto row =
        co_await with_db(db.ptr, [](database::Connection& c) { return database::load_discord_settings(c); });
    if (!row.ok()) VAM_LOG_ERROR(kModule, "[DISCORD] Failed to retrieve Discord settings: {}", row.error());
    co_return row;
}

awaitable<Result<DiscordSettings>> set_discord_settings(Db db, UpdateDiscordSettingsRequest settings) {
    auto row = co_await with_db(
        db.ptr, [settings = std::move(settings)](database::Connection& c) -> Result<DiscordSettings> {
            VAM_TRY_VOID(database::update_discord_settings(c, settings));
            return database::load_discord_settings(c);
        });
    if (!row.ok()) VAM_LOG_ERROR(kModule, "[DISCORD] Failed to update Discord settings: {}", row.error());
    co_return row;
}

awaitable<Status> send_discord_test_embed(Db db) {
    auto target = co_await with_db(db.ptr, test_target);
    if (!target.ok()) {
        VAM_LOG_ERROR(kModule, "[DISCORD] Failed to send test embed: {}", target.error());
        co_return err(target.take_error());
    }
    VAM_LOG_INFO(kModule, "[DISCORD] Sending test message to channel {}", target->channel);
    discord::RestClient client(std::move(target->rest));
    auto sent = co_await client.create_message(target->channel, Json{{"content", kTestMessage}});
    if (!sent.ok()) {
        const std::string text = "Failed to send test message: " + sent.error();
        VAM_LOG_ERROR(kModule, "[DISCORD] Failed to send test embed: {}", text);
        co_return err(text);
    }
    VAM_LOG_INFO(kModule, "[DISCORD] Test message sent");
    co_return Status{};
}

awaitable<Result<std::vector<DiscordButtonPermission>>> get_discord_button_permissions(Db db) {
    auto rows = co_await with_db(
        db.ptr, [](database::Connection& c) { return database::list_discord_button_permissions(c); });
    if (!rows.ok())
        VAM_LOG_ERROR(kModule, "[DISCORD] Failed to retrieve button permissions: {}", rows.error());
    co_return rows;
}

awaitable<Result<std::vector<DiscordButtonPermission>>> update_discord_button_permissions(
    Db db, std::vector<UpdateButtonPermissionRequest> permissions) {
    auto rows =
        co_await with_db(db.ptr,
                         [permissions = std::move(permissions)](
                             database::Connection& c) -> Result<std::vector<DiscordButtonPermission>> {
                             for (const auto& p : permissions)
                                 VAM_TRY_VOID(database::update_discord_button_permission(c, p));
                             return database::list_discord_button_permissions(c);
                         });
    if (!rows.ok()) VAM_LOG_ERROR(kModule, "[DISCORD] Failed to update button permissions: {}", rows.error());
    co_return rows;
}

awaitable<Status> start_discord_service(Bot bot) {
    auto started = co_await bot->start();
    if (!started.ok())
        VAM_LOG_ERROR(kModule, "[DISCORD] Failed to start Discord bot service: {}", started.error());
    co_return started;
}

awaitable<Status> stop_discord_service(Bot bot) {
    co_await bot->stop();
    co_return Status{};
}

awaitable<Result<bool>> get_discord_service_status(Bot bot) {
    co_return bot->is_running();
}

}  // namespace vam::commands::discord_commands
