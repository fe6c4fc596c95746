#include "commands/discord_commands.hpp"

#include "database/discord.hpp"
#include "logging/log.hpp"
#include "model/error_text.hpp"
#include "services/discord/rest.hpp"
#include "services/discord/utils.hpp"

namespace vam::commands::discord_commands {

namespace {

constexpr const char* kDiscordCommandsLog = "commands::discord_commands";

}  // namespace

[[nodiscard]] awaitable<Result<DiscordSettings>> get_discord_settings(Db db) {
    auto row =
        co_await with_db(db.ptr, [](database::Connection& c) { return database::load_discord_settings(c); });
    if (!row.ok())
        VAM_LOG_ERROR(kDiscordCommandsLog, "[DISCORD] Failed to retrieve Discord settings: {}", row.error());
    co_return row;
}

[[nodiscard]] awaitable<Result<DiscordSettings>> set_discord_settings(Db db,
                                                                      UpdateDiscordSettingsRequest settings) {
    auto row = co_await with_db(
        db.ptr, [settings = std::move(settings)](database::Connection& c) -> Result<DiscordSettings> {
            VAM_TRY_VOID(database::update_discord_settings(c, settings));
            return database::load_discord_settings(c);
        });
    if (!row.ok())
        VAM_LOG_ERROR(kDiscordCommandsLog, "[DISCORD] Failed to update Discord settings: {}", row.error());
    co_return row;
}

[[nodiscard]] awaitable<Status> send_discord_test_embed(Db db) {
    auto target = co_await with_db(db.ptr, discord::read_message_target);
    if (!target.ok()) {
        VAM_LOG_ERROR(kDiscordCommandsLog, "[DISCORD] Failed to send test embed: {}", target.error());
        co_return err(target.take_error());
    }
    VAM_LOG_INFO(kDiscordCommandsLog, "[DISCORD] Sending test message to channel {}", target->channel);
    discord::RestClient client(std::move(target->rest));
    auto sent = co_await client.create_message(target->channel, Json{{"content", kTestMessage}});
    if (!sent.ok()) {
        const std::string text = "Failed to send test message: " + sent.error();
        VAM_LOG_ERROR(kDiscordCommandsLog, "[DISCORD] Failed to send test embed: {}", text);
        co_return err(text);
    }
    VAM_LOG_INFO(kDiscordCommandsLog, "[DISCORD] Test message sent");
    co_return Status{};
}

[[nodiscard]] awaitable<Result<std::vector<DiscordButtonPermission>>> get_discord_button_permissions(Db db) {
    auto rows = co_await with_db(
        db.ptr, [](database::Connection& c) { return database::list_discord_button_permissions(c); });
    if (!rows.ok())
        VAM_LOG_ERROR(kDiscordCommandsLog, "[DISCORD] Failed to retrieve button permissions: {}",
                      rows.error());
    co_return rows;
}

[[nodiscard]] awaitable<Result<std::vector<DiscordButtonPermission>>> update_discord_button_permissions(
    Db db, std::vector<UpdateButtonPermissionRequest> permissions) {
    auto rows =
        co_await with_db(db.ptr,
                         [permissions = std::move(permissions)](
                             database::Connection& c) -> Result<std::vector<DiscordButtonPermission>> {
                             for (const auto& p : permissions)
                                 VAM_TRY_VOID(database::update_discord_button_permission(c, p));
                             return database::list_discord_button_permissions(c);
                         });
    if (!rows.ok())
        VAM_LOG_ERROR(kDiscordCommandsLog, "[DISCORD] Failed to update button permissions: {}", rows.error());
    co_return rows;
}

[[nodiscard]] awaitable<Status> start_discord_service(Bot bot) {
    auto started = co_await bot->start();
    if (!started.ok())
        VAM_LOG_ERROR(kDiscordCommandsLog, "[DISCORD] Failed to start Discord bot service: {}",
                      started.error());
    co_return started;
}

[[nodiscard]] awaitable<Status> stop_discord_service(Bot bot) {
    co_await bot->stop();
    co_return Status{};
}

[[nodiscard]] awaitable<Result<bool>> get_discord_service_status(Bot bot) {
    co_return bot->is_running();
}

}  // namespace vam::commands::discord_commands
