/*
 * Checks offline servers' files on request from Discord and posts the outcome to the bot's
 * channel. The two start functions answer the click at once and leave the work to spawned tasks,
 * which report later through send_channel_message. A single server gets its own message, while the
 * tasks of a bulk run share one BulkVerification whose destructor sends the summary. Each message
 * reads its target from the stored settings and is fitted to the length limit just before it is
 * sent.
 */
#include "services/discord/utils.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "database/db_conn.hpp"
#include "database/discord.hpp"
#include "logging/log.hpp"
#include "model/discord.hpp"
#include "model/error_text.hpp"
#include "services/discord/limits.hpp"
#include "services/discord/panel.hpp"
#include "services/server_control.hpp"

namespace vam::discord {

namespace {

constexpr const char* kDiscordUtilsLog = "services::discord::utils";
// One server's outcome in a bulk run; `error` is filled only when `success` is false.
struct VerificationEntry {
    std::string name;
    bool success = false;
    std::optional<std::string> error;
};

// `total` is the number of servers chosen, while `entries` holds those that reported. With three
// chosen, two verified and one failed, the heading reads (2/3) and both lists appear.
std::string bulk_summary(std::uint64_t user_id, std::size_t total,
                         const std::vector<VerificationEntry>& entries) {
    std::size_t succeeded = 0;
    for (const auto& e : entries) succeeded += e.success ? 1 : 0;
    std::string out = user_mention(user_id) + " **Bulk Verification Complete** (" +
                      std::to_string(succeeded) + "/" + std::to_string(total) + ")\n\n";
    if (succeeded > 0) {
        out += "**Successful:**\n";
        for (const auto& e : entries)
            if (e.success) out += "\u2022 `" + e.name + "`\n";
    }
    // Compared with the entries rather than `total`, so the heading appears only when there is a
    // failed entry to list under it. A task that ended without adding one shows up only as a gap
    // in the count.
    if (succeeded < entries.size()) {
        out += "\n**Failed:**\n";
        for (const auto& e : entries)
            if (!e.success) out += "\u2022 `" + e.name + "` - " + e.error.value_or("Unknown error") + "\n";
    }
    return out;
}

// One bulk run's results. The per-server tasks hold it; when the last of them has ended, however it
// ended, the summary goes out.
struct BulkVerification {
    ipc::AppHandle app;
    std::uint64_t user_id = 0;
    // Set before the first task is spawned; the tasks themselves only read `app` and call add().
    std::size_t total = 0;
    std::mutex m;
    std::vector<VerificationEntry> entries;

    // Tasks may finish at the same moment on different threads, so the vector grows only under the
    // lock. Entries stand in the order the servers finished, not in name order.
    void add(VerificationEntry e) {
        std::lock_guard l(m);
        entries.push_back(std::move(e));
    }
    ~BulkVerification() {
        // The destructor can't wait for the send, so it hands it to a new task. The app handle and
        // the finished text are passed as arguments, which the coroutine keeps in its own frame,
        // because the members are gone by the time it runs. No lock is needed to read `entries`:
        // the last holder has let go.
        spawn(
            [](ipc::AppHandle app, std::string message) -> awaitable<void> {
                auto sent = co_await send_channel_message(app, std::move(message));
                if (!sent.ok())
                    VAM_LOG_ERROR(kDiscordUtilsLog, "[DISCORD] Failed to send bulk verification summary: {}",
                                  sent.error());
            }(app, bulk_summary(user_id, total, entries)),
            "discord verification summary");
    }
};

// Taking `app` by reference is fine only while the caller awaits this directly and keeps the
// handle in its own frame, as both callers here do. Don't spawn it by itself.
[[nodiscard]] awaitable<Status> verify(const ipc::AppHandle& app, std::string uuid) {
    auto verifier = app.state->try_get<ServerFileVerifier>();
    if (!verifier) co_return err("Server file verification is not available");
    co_return co_await verifier->verify_server_files(std::move(uuid));
}

// Takes its strings by value because it is spawned and outlives the profile list they come from.
// Success and failure both end in a message that mentions the user who asked.
[[nodiscard]] awaitable<void> report_verification(ipc::AppHandle app, std::string uuid, std::string name,
                                                  std::uint64_t user_id) {
    auto verified = co_await verify(app, std::move(uuid));
    std::string message;
    if (verified.ok()) {
        VAM_LOG_INFO(kDiscordUtilsLog, "[DISCORD] Verification completed for server '{}'", name);
        message = user_mention(user_id) + " \u2705 **Verification Complete**\n`" + name +
                  "` has been successfully verified/updated.";
    } else {
        VAM_LOG_ERROR(kDiscordUtilsLog, "[DISCORD] Verification failed for server '{}': {}", name,
                      verified.error());
        message = user_mention(user_id) + " \u274c **Verification Failed**\n`" + name +
                  "` failed to verify/update.\nError: " + verified.error();
    }
    // The result has nowhere else to go: when the post fails, only the log tells of it.
    auto sent = co_await send_channel_message(app, std::move(message));
    if (!sent.ok())
        VAM_LOG_ERROR(kDiscordUtilsLog, "[DISCORD] Failed to send completion message: {}", sent.error());
}

// Holding `run` until this task ends is what delays the summary; dropping the last reference sends
// it.
[[nodiscard]] awaitable<void> verify_one_of_bulk(std::shared_ptr<BulkVerification> run, std::string uuid,
                                                 std::string name) {
    auto verified = co_await verify(run->app, std::move(uuid));
    if (verified.ok()) {
        VAM_LOG_INFO(kDiscordUtilsLog, "[DISCORD] Bulk verification completed for server '{}'", name);
        // `name` is moved only here, after the log line above has used it; the failure branch
        // keeps the same order.
        run->add({std::move(name), true, std::nullopt});
    } else {
        VAM_LOG_ERROR(kDiscordUtilsLog, "[DISCORD] Bulk verification failed for server '{}': {}", name,
                      verified.error());
        run->add({std::move(name), false, verified.error()});
    }
}

}  // namespace

std::string shown_message_text(std::string text) {
    if (text.empty()) return std::string(kNoServersManaged);
    if (text_characters(text) <= kMessageLimit) return text;
    // Room for the line of the ellipsis after the kept lines.
    const std::size_t room = kMessageLimit - 1 - text_characters(kCutMark);
    std::string_view rest = text;
    // An offset in bytes for the final substr, whereas `kept_chars` counts characters for the
    // limit. The two drift apart as soon as the text holds a bullet or an emoji.
    std::size_t kept = 0;  // bytes of the whole lines that fit
    std::size_t kept_chars = 0;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        // The line break before a line counts once something has been kept: lines of 3 and 4
        // characters give 3, then 3 + 1 + 4 = 8.
        const std::size_t with = kept_chars + (kept > 0 ? 1 : 0) + text_characters(line);
        if (with > room) break;
        kept = line.data() + line.size() - text.data();
        kept_chars = with;
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    // Not even the first line fitted, so the text is cut inside that line and the mark follows
    // directly, without a line break of its own.
    if (kept == 0)
        return std::string(first_characters(text, kMessageLimit - text_characters(kCutMark))) +
               std::string(kCutMark);
    // `kept` stops before the line break of the last kept line, so one is added here; `room` has
    // already set it aside along with the mark.
    return text.substr(0, kept) + "\n" + std::string(kCutMark);
}

// Runs inside one hold of the database and is called anew for each message, so a changed token,
// channel or mode applies from the next message on.
Result<MessageTarget> read_message_target(database::Connection& c) {
    auto read = database::load_discord_settings(c);
    if (!read.ok()) return prefixed("Failed to read Discord settings: ", read.error());
    const DiscordSettings& s = *read;
    const std::string token = s.bot_token.value_or("");
    if (token.empty()) return err("Discord bot token is not set");
    // Checked before the mode is looked at, so a forum-thread setup needs a channel id too.
    const auto channel = stored_discord_id(s.channel_id);
    if (!channel) return err("Discord channel ID is not set");
    MessageTarget target{*channel, rest_options_from_settings(c, token)};
    if (s.panel_mode == PanelMode::ForumThread) {
        // A missing thread id is passed on as 0, which counts as none and makes this function
        // return the error.
        VAM_TRY(target.channel, forum_thread_id_or_error(stored_discord_id(s.forum_thread_id).value_or(0)));
    }
    return target;
}

[[nodiscard]] awaitable<Status> send_channel_message(ipc::AppHandle app, std::string content) {
    auto db = app.state->try_get<DbConn>();
    if (!db) co_return err("Failed to read Discord settings: no database");
    // Everything needed is copied into the target here, so the database isn't held while Discord
    // is being called.
    auto target = co_await with_db(db, read_message_target);
    if (!target.ok()) co_return err(target.take_error());
    RestClient client(std::move(target->rest));
    auto sent = co_await client.create_message(target->channel,
                                               Json{{"content", shown_message_text(std::move(content))}});
    if (!sent.ok()) co_return err("Failed to send message: " + sent.error());
    co_return Status{};
}

std::string user_mention(std::uint64_t user_id) {
    return "<@" + std::to_string(user_id) + ">";
}

// The reply only says whether the work was started. How it ended comes later, as a message from
// report_verification.
[[nodiscard]] awaitable<ActionReply> start_verify_update(ipc::AppHandle app, std::string profile_uuid,
                                                         std::uint64_t user_id) {
    const auto profiles = co_await profiles_in_name_order(app);
    // Points into `profiles`, which must stay unchanged until the last use of `p`.
    const Profile* p = nullptr;
    for (const auto& candidate : profiles)
        if (candidate.uuid == profile_uuid) {
            p = &candidate;
            break;
        }
    if (!p) co_return ActionReply{false, "Profile not found: " + profile_uuid};
    // The state is a snapshot taken at this moment; nothing here keeps the server offline
    // afterwards.
    if (!counts_as_offline(status_copy(app), p->tracking_id))
        co_return ActionReply{false, "Server '" + p->name + "' must be offline to verify/update."};
    spawn(report_verification(app, p->uuid, p->name, user_id), "discord verification");
    co_return ActionReply{true,
                          "Verification/update started for '" + p->name + "'. Check the panel for progress."};
}

[[nodiscard]] awaitable<std::pair<std::uint32_t, std::string>> start_bulk_verify_update(
    ipc::AppHandle app, std::uint64_t user_id) {
    const auto profiles = co_await profiles_in_name_order(app);
    const StatusCopy statuses = status_copy(app);
    std::vector<const Profile*> chosen;
    // Offline alone isn't enough: a server whose executable isn't found under its install path is
    // left out.
    for (const auto& p : profiles)
        if (counts_as_offline(statuses, p.tracking_id) && server_exe_path(p.install_path))
            chosen.push_back(&p);
    // Returns before a run exists, since destroying even an empty one would post a summary.
    if (chosen.empty())
        co_return std::pair<std::uint32_t, std::string>{0, "No offline servers to verify/update."};
    // This local reference lasts through the loop, so the summary can't go out early when the
    // first tasks finish before the later ones are spawned.
    auto run = std::make_shared<BulkVerification>();
    run->app = app;
    run->user_id = user_id;
    run->total = chosen.size();
    std::string names;
    for (const Profile* p : chosen) {
        if (!names.empty()) names += ", ";
        names += p->name;
        spawn(verify_one_of_bulk(run, p->uuid, p->name), "discord bulk verification");
    }
    const auto n = static_cast<std::uint32_t>(chosen.size());
    co_return std::pair<std::uint32_t, std::string>{n, "Verification/update started for " +
                                                           std::to_string(n) + " server(s): " + names +
                                                           ". Check the panel for progress."};
}

}  // namespace vam::discord
