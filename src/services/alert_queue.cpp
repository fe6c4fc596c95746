/*
 * Turns server status changes into webhook messages. Accepted alerts collect in a mutex-guarded
 * list, and a single coroutine on a strand takes them out in batches. For each alert it reads the
 * database rows, fills the template's placeholders and tries the configured destinations in turn.
 * Callers on other threads touch the list and the atomic flags directly, while timer cancellations
 * are posted to the strand. The queue must be owned by a shared_ptr before an alert is queued or
 * the processor is started or stopped, because those calls use shared_from_this.
 */
#include "services/alert_queue.hpp"

#include <cstdio>

#include "database/db_conn.hpp"
#include "logging/log.hpp"
#include "model/error_text.hpp"
#include "model/json_text.hpp"
#include "model/stored_json.hpp"
#include "services/shutdown_sessions.hpp"
#include "services/shutdown_templates.hpp"

namespace vam {

namespace {

constexpr const char* kAlertQueueLog = "services::alert_queue";

using commands::server_management::unescape_newlines;

// The member pointer picks the column, so one helper serves the five placeholder texts. The
// fallback covers a missing appearance row and a null column; a column stored as an empty string
// counts as set and yields empty text.
std::string text_or(const std::optional<database::DiscordAppearanceSettings>& a,
                    std::optional<std::string> database::DiscordAppearanceSettings::*column,
                    const char* fallback) {
    if (a && (*a).*column) return unescape_newlines(*((*a).*column));
    return fallback;
}

// A type other than "game", "mods" or "combined" matches neither this test nor the next, so both
// placeholders then get their "none" text.
bool game_involved(const std::string& t) {
    return t == "game" || t == "combined";
}
bool mods_involved(const std::string& t) {
    return t == "mods" || t == "combined";
}

std::string join(const std::vector<std::string>& items, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += sep;
        out += items[i];
    }
    return out;
}

// ["A", "B"], as the context's mods appear in the log.
std::string list_literal(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        out += "\"" + items[i] + "\"";
    }
    return out + "]";
}

struct PlaceholderTexts {
    std::string game_active, game_none, mods_active, mods_none, list_prefix;
};

// Example: type "mods" with A and B gives the game's "none" text, and for mods either the active
// text with "{mods}" replaced by "A, B" or, when that text has no "{mods}", the prefix form "Mods
// updating: A, B". An empty list keeps the active text as it stands.
std::pair<std::string, std::string> update_values(const PlaceholderTexts& t, const std::string& update_type,
                                                  const std::vector<std::string>& mods) {
    std::string game = game_involved(update_type) ? t.game_active : t.game_none;
    std::string mod;
    if (!mods_involved(update_type)) {
        mod = t.mods_none;
    } else if (mods.empty()) {
        mod = t.mods_active;
    } else {
        const std::string names = join(mods, ", ");
        mod = t.mods_active.find("{mods}") != std::string::npos ? replace_all(t.mods_active, "{mods}", names)
                                                                : t.list_prefix + " " + names;
    }
    return {std::move(game), std::move(mod)};
}

// Flushes after each line, so progress shows at once even when the stream is a pipe or a file.
void print_default(bool error, const std::string& line) {
    std::FILE* stream = error ? stderr : stdout;
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

// What the database holds for one delivery, read under the lock in one go.
struct DeliveryRows {
    std::string profile_uuid;
    std::optional<database::AlertSettings> settings;  // none or disabled: nothing to send
    std::string nothing_to_send;                      // why, when there are no settings
    database::AlertMessage message;
    std::optional<database::DiscordAppearanceSettings> appearance;
    WebhookClient client;
};

// An error result makes the processor retry the alert, while an ok result without settings ends it
// with the reason in nothing_to_send. A missing profile or template counts as an error; missing or
// disabled settings do not.
Result<DeliveryRows> read_delivery_rows(database::Connection& c, const std::string& tracking_id,
                                        const std::string& alert_type) {
    DeliveryRows rows;
    auto uuid = database::profile_uuid_for_tracking_id(c, tracking_id);
    if (!uuid.ok()) return prefixed("Error getting profile UUID: ", uuid.error());
    if (!*uuid) return err("No profile found for tracking ID: " + tracking_id);
    rows.profile_uuid = **uuid;
    auto settings = database::get_alert_settings(c, rows.profile_uuid);
    if (!settings.ok()) return prefixed("Error getting alert settings: ", settings.error());
    if (!*settings) {
        rows.nothing_to_send = "no alert settings for this server";
        return rows;
    }
    if (!(*settings)->enabled) {
        rows.nothing_to_send = "alerts are disabled for this server";
        return rows;
    }
    // Set only after the enabled check, because the caller takes a filled settings field to mean
    // that there is something to send.
    rows.settings = std::move(*settings);
    auto message = database::get_alert_message_by_type(c, alert_type);
    if (!message.ok()) return prefixed("Error getting alert message: ", message.error());
    if (!*message) return err("No message configured for alert type: " + alert_type);
    rows.message = std::move(**message);
    // The look is optional: when it can't be loaded the field stays empty, and the alert still
    // goes out with the built-in texts.
    if (auto appearance = database::load_discord_appearance_settings(c); appearance.ok())
        rows.appearance = std::move(appearance).value();
    rows.client = webhook_client_from_settings(c);
    return rows;
}

// Treats an empty column like a null one, so a destination that was cleared to "" is skipped and
// not tried.
bool present(const std::optional<std::string>& s) {
    return s && !s->empty();
}

}  // namespace

// ---- Update placeholders

std::pair<std::string, std::string> enrich_update_placeholders(
    const ipc::AppHandle& app, const std::string& profile_uuid, const std::string& alert_type,
    const std::optional<database::DiscordAppearanceSettings>& a) {
    using A = database::DiscordAppearanceSettings;
    // All five texts are resolved before the alert type is looked at, since other alert types need
    // the two "none" texts as well.
    const PlaceholderTexts t{
        text_or(a, &A::placeholder_game_update_active, "Game update in progress."),
        text_or(a, &A::placeholder_game_update_none, "No game update."),
        text_or(a, &A::placeholder_mod_update_active, "Mods may also be updating."),
        text_or(a, &A::placeholder_mod_update_none, "No mod updates."),
        text_or(a, &A::placeholder_mod_update_list_prefix, "Mods updating:"),
    };
    if (alert_type != "server_updating") return {t.game_none, t.mods_none};

    auto info = app.state ? app.state->try_get<UpdateAlertInfo>() : nullptr;
    if (!info)
        VAM_LOG_INFO(kAlertQueueLog,
                     "[ALERT] No update service registered; update placeholders use their defaults");
    const bool updating = info && info->has_active_session(profile_uuid);
    VAM_LOG_INFO(kAlertQueueLog, "[ALERT] Checking session for profile {}: is_profile_updating={}",
                 profile_uuid, updating);
    if (updating) {
        // The session is asked about twice, so it may have ended since has_active_session
        // answered. With no progress to read, control falls through to the alert context below.
        if (auto progress = info->get_session_progress(profile_uuid)) {
            VAM_LOG_INFO(kAlertQueueLog, "[ALERT] Found active session for profile {}: update_type={}",
                         profile_uuid, progress->update_type);
            std::vector<std::string> names;
            if (progress->updated_mods) {
                // A list that can't be parsed leaves the names empty, and update_values then uses
                // the general mods text; the alert itself is not held back.
                if (auto mods = parse_mod_update_list(*progress->updated_mods); mods.ok())
                    for (const auto& m : *mods) names.push_back(m.name);
            }
            auto values = update_values(t, progress->update_type, names);
            VAM_LOG_INFO(
                kAlertQueueLog,
                "[ALERT] Enriched placeholders from active session: game_update='{}', mod_update='{}'",
                values.first, values.second);
            return values;
        }
    }
    auto context = info ? info->get_alert_context(profile_uuid) : std::nullopt;
    if (!context) {
        VAM_LOG_INFO(kAlertQueueLog,
                     "[ALERT] No active session or alert context for profile {}, using defaults",
                     profile_uuid);
        // With neither a session nor a context the kind of update is unknown, so both active texts
        // are used.
        return {t.game_active, t.mods_active};
    }
    VAM_LOG_INFO(kAlertQueueLog, "[ALERT] Found alert context for profile {}: update_type={}, mods={}",
                 profile_uuid, context->update_type, list_literal(context->mods));
    auto values = update_values(t, context->update_type, context->mods);
    VAM_LOG_INFO(kAlertQueueLog,
                 "[ALERT] Enriched placeholders from alert context: game_update='{}', mod_update='{}'",
                 values.first, values.second);
    return values;
}

// ---- Statuses

std::optional<std::string> alert_type_for(ServerStatus s) {
    switch (s) {
        case ServerStatus::Offline:
            return "server_offline";
        case ServerStatus::Starting:
            return "server_starting";
        case ServerStatus::Online:
            return "server_online";
        case ServerStatus::Stopping:
            return "server_stopping";
        case ServerStatus::Updating:
            return "server_updating";
        case ServerStatus::CheckingUpdates:
            return "server_checking_updates";
        case ServerStatus::Verifying:
            return std::nullopt;
    }
    // Reached for a value that no case names; it sends nothing, as Verifying does.
    return std::nullopt;
}

// ---- The queue

AlertQueue::AlertQueue() : AlertQueue(Options()) {}

// Both timers are built on the strand, so strand_ has to stay declared before them in the class:
// members are initialised in declaration order. The runtime must be available by the time a queue
// is constructed.
AlertQueue::AlertQueue(Options options)
    : options_(std::move(options)),
      strand_(asio::make_strand(Runtime::get().io())),
      wake_timer_(strand_),
      sleep_timer_(strand_) {
    // The empty callbacks are filled here, so later code calls them without a check. The default
    // shift gives 1000 << 2 = 4000 ms before attempt 2 and 1000 << 3 = 8000 ms before attempt 3.
    if (!options_.retry_delay)
        options_.retry_delay = [](std::uint8_t attempt) {
            return std::chrono::milliseconds(1000ll << attempt);
        };
    if (!options_.print) options_.print = print_default;
    // shutdown_reason stays empty unless given: delivery then asks the application's shutdown sessions.
}

void AlertQueue::print(bool error, const std::string& line) const {
    options_.print(error, line);
}

void AlertQueue::enqueue(QueuedAlert alert) {
    const std::string name(enum_name(alert.status));
    // The status is part of the key, so a server that goes from stopping to offline within the
    // window still gets both alerts.
    const std::string key = alert.tracking_id + ":" + name;
    {
        // The clock and the print callback run while this mutex is held, so neither may call
        // enqueue or clear_dedup on the same queue.
        std::lock_guard l(last_m_);
        const auto now = options_.clock();
        // If the wall clock was set back, now lies before the stored time; the alert is then
        // accepted and the entry restarts from the new time. Age is cut to whole seconds: with a
        // window of 10, a repeat after 9.9 s counts as 9 and is dropped, and one after 10 s
        // passes.
        if (auto it = last_enqueued_.find(key); it != last_enqueued_.end() && now >= it->second) {
            const auto age = std::chrono::duration_cast<std::chrono::seconds>(now - it->second).count();
            if (static_cast<std::uint64_t>(age) < options_.dedup_window_secs) {
                print(false, "Deduplicating alert for " + alert.server_name + " - " + name + " (last sent " +
                                 std::to_string(age) + " seconds ago)");
                return;
            }
        }
        // Only accepted alerts move the time forward. With a window of 10, repeats at 0, 6 and 12
        // s give accepted, dropped, accepted, since 12 is measured from 0.
        last_enqueued_[key] = now;
    }
    {
        // Taken after last_m_ has been released, so the two mutexes are never held together. The
        // print below runs under this one, and its callback must not call pending_size.
        std::lock_guard l(pending_m_);
        pending_.push_back(alert);
        print(false, "Alert enqueued for " + alert.server_name + " - " + name +
                         ". Queue size: " + std::to_string(pending_.size()));
    }
    // Set after the alert is in the list and before the cancel is posted, so a processor that sees
    // the flag also finds the alert.
    wake_pending_ = true;
    // Timers may not be used from several threads at once, so the cancel runs on the strand. The
    // captured pointer keeps the queue alive until then.
    asio::post(strand_, [self = shared_from_this()] { self->wake_timer_.cancel(); });
}

void AlertQueue::clear_dedup(const std::string& tracking_id) {
    // The colon keeps "srv1" from also matching the entries of "srv10".
    const std::string prefix = tracking_id + ":";
    std::lock_guard l(last_m_);
    for (auto it = last_enqueued_.begin(); it != last_enqueued_.end();)
        it = it->first.rfind(prefix, 0) == 0 ? last_enqueued_.erase(it) : std::next(it);
}

// Counts neither the batch being processed nor an alert sitting out its retry delay, as both have
// left the list.
std::size_t AlertQueue::pending_size() const {
    std::lock_guard l(pending_m_);
    return pending_.size();
}

void AlertQueue::start(ipc::AppHandle app) {
    // The flag is never reset, so a stopped queue can't be started again.
    if (started_.exchange(true)) return;
    asio::co_spawn(strand_, run_processor(std::move(app)), [](std::exception_ptr e) {
        if (e) report_task_exception(e, "alert queue processor");
    });
}

void AlertQueue::stop() {
    // Set before the cancels are posted: a processor about to sleep sees the flag, and one already
    // asleep is woken by the cancel.
    stopped_ = true;
    asio::post(strand_, [self = shared_from_this()] {
        self->wake_timer_.cancel();
        self->sleep_timer_.cancel();
    });
}

awaitable<bool> AlertQueue::wait(std::chrono::milliseconds d) {
    // A cancel that ran before the timer was armed has no effect on this wait, so the flag has to
    // be checked first.
    if (stopped_) co_return false;
    sleep_timer_.expires_after(d);
    boost::system::error_code ec;
    co_await sleep_timer_.async_wait(asio::redirect_error(use_awaitable, ec));
    co_return !stopped_;
}

// A wake-up given while the processor was busy is kept in wake_pending_, so it is never lost.
awaitable<bool> AlertQueue::wait_for_wake() {
    // The check and the arming of the timer run on the strand without a suspension between them,
    // so a posted cancel can't slip in there. A flag left over from alerts already taken costs one
    // extra empty pass in run_processor.
    while (!stopped_ && !wake_pending_.exchange(false)) {
        wake_timer_.expires_at(asio::steady_timer::time_point::max());
        boost::system::error_code ec;
        co_await wake_timer_.async_wait(asio::redirect_error(use_awaitable, ec));
    }
    co_return !stopped_;
}

awaitable<void> AlertQueue::run_processor(ipc::AppHandle app) {
    auto self = shared_from_this();  // the task keeps the queue alive
    print(false,
          "Alert queue processor started (rate limit: " + std::to_string(options_.rate_limit_ms) + "ms)");
    while (!stopped_) {
        std::vector<QueuedAlert> batch;
        {
            std::lock_guard l(pending_m_);
            // Takes the whole list in one short lock, in arrival order. Deliveries then run
            // without the mutex, and alerts queued meanwhile form the next batch.
            batch.assign(pending_.begin(), pending_.end());
            pending_.clear();
        }
        if (batch.empty()) {
            if (!co_await wait_for_wake()) co_return;
            continue;
        }
        print(false, "Processing " + std::to_string(batch.size()) + " alert(s) sequentially");
        for (std::size_t i = 0; i < batch.size(); ++i) {
            const QueuedAlert& alert = batch[i];
            const std::string label = alert.server_name + " - " + std::string(enum_name(alert.status));
            print(false, "  -> " + label + " (attempt " + std::to_string(alert.attempts) + ")");
            auto outcome = co_await deliver(app, alert);
            // An ok outcome without text means sent, an ok outcome with text means nothing to
            // send, and only an error leads to a retry.
            if (outcome.ok() && !*outcome) {
                print(false, "Alert sent successfully for " + label);
            } else if (outcome.ok()) {
                print(false, "No alert sent for " + label + ": " + **outcome);
            } else {
                print(true, "Failed to process alert for " + label + ": " + outcome.error());
                if (alert.attempts < 3) {
                    QueuedAlert retry = alert;
                    ++retry.attempts;
                    const auto delay = options_.retry_delay(retry.attempts);
                    print(false, "Retrying alert in " + std::to_string(delay.count() / 1000) + "s (attempt " +
                                     std::to_string(retry.attempts) + "/3) for " + label);
                    // This wait holds up the rest of the batch too, as there is just one
                    // processor.
                    if (!co_await wait(delay)) co_return;
                    // Locked only after the wait, so the mutex is never held across a suspension.
                    // The retry skips enqueue, where de-duplication could drop it, and joins the
                    // end of the list; no wake-up is needed because the loop reads the list again
                    // before it sleeps.
                    std::lock_guard l(pending_m_);
                    pending_.push_back(std::move(retry));
                } else {
                    print(true,
                          "ALERT FAILED PERMANENTLY after 3 attempts for " + label + ": " + outcome.error());
                }
            }
            // Spaces deliveries but adds nothing after the last: with the defaults, three alerts
            // get two pauses of 500 ms, then the 100 ms pause below.
            if (i + 1 < batch.size() && !co_await wait(options_.batch_spacing)) co_return;
        }
        if (!co_await wait(std::chrono::milliseconds(options_.rate_limit_ms))) co_return;
    }
}

awaitable<Result<std::optional<std::string>>> AlertQueue::deliver(ipc::AppHandle app, QueuedAlert alert) {
    using Outcome = Result<std::optional<std::string>>;
    const auto alert_type = alert_type_for(alert.status);
    if (!alert_type) co_return Outcome(std::string("no alert is sent for this status"));
    auto db = app.state ? app.state->try_get<DbConn>() : nullptr;
    if (!db) co_return err("Database lock error: the shared connection is not registered");
    // The captured references stay valid because this coroutine's frame holds both values while it
    // is suspended. Everything needed is copied into the rows, so the slow web requests run after
    // the database callback has returned.
    auto read = co_await with_db(db, [&alert, &alert_type](database::Connection& c) {
        return read_delivery_rows(c, alert.tracking_id, *alert_type);
    });
    if (!read.ok()) co_return err(read.take_error());
    DeliveryRows rows = std::move(read).value();
    if (!rows.settings) co_return Outcome(rows.nothing_to_send);
    const database::AlertSettings& s = *rows.settings;
    rows.client.connect_timeout = options_.connect_timeout;
    rows.client.timeout = options_.request_timeout;

    const auto updates = enrich_update_placeholders(app, rows.profile_uuid, *alert_type, rows.appearance);
    const std::string& game_update = updates.first;
    const std::string& mod_update = updates.second;
    const std::string timestamp = alert_local_timestamp();
    // Stays empty for other alert types, so a "{reason}" in their templates vanishes;
    // update_context below works the same way.
    std::string reason;
    if (*alert_type == "server_stopping") {
        const std::string label = rows.appearance
                                      ? reason_label_or_default(rows.appearance->placeholder_reason_label)
                                      : std::string(kDefaultReasonLabel);
        const auto active_reason =
            options_.shutdown_reason
                ? options_.shutdown_reason(alert.tracking_id)
                : commands::server_management::get_active_shutdown_reason(
                      commands::server_management::shutdown_sessions(app), alert.tracking_id);
        reason = compose_reason_text(unescape_newlines(label), active_reason);
    }
    std::string update_context;
    if (*alert_type == "server_checking_updates") {
        // app.state needs no check here, because a null one would have left db empty and ended the
        // delivery above.
        auto info = app.state->try_get<UpdateAlertInfo>();
        auto context = info ? info->get_alert_context(rows.profile_uuid) : std::nullopt;
        update_context = update_context_text(
            context ? context->trigger_source : std::nullopt,
            rows.appearance ? rows.appearance->placeholder_update_context_startup : std::nullopt,
            rows.appearance ? rows.appearance->placeholder_update_context_shutdown : std::nullopt);
    }
    // The prefix replaces the name in the rendered text only; printed lines keep the alert's own
    // server name.
    const std::string server_name = s.server_prefix ? *s.server_prefix : alert.server_name;
    // The replacements run in this order over the growing text, so a value put in early is scanned
    // by the later steps: "{reason}" inside the game text is filled in, while "{server_name}"
    // there stays as written.
    auto render = [&](std::string text) {
        text = replace_all(std::move(text), "{server_name}", server_name);
        text = replace_all(std::move(text), "{timestamp}", timestamp);
        text = replace_all(std::move(text), "{game_update}", game_update);
        text = replace_all(std::move(text), "{mod_update}", mod_update);
        text = replace_all(std::move(text), "{reason}", reason);
        return replace_all(std::move(text), "{update_context}", update_context);
    };
    const std::string title = render(rows.message.title);
    const std::string message = render(rows.message.message);
    const std::string label = alert.server_name + " - " + std::string(enum_name(alert.status));

    // The destinations are tried independently, and one failing doesn't stop the next.
    int sent = 0;
    std::vector<std::string> errors;
    if (present(s.discord_webhook_url)) {
        auto r = co_await send_discord_webhook(rows.client, *s.discord_webhook_url, title, message,
                                               *alert_type, std::nullopt, rows.appearance);
        if (r.ok()) {
            ++sent;
            print(false, "Discord webhook sent for " + label);
        } else {
            errors.push_back("Discord: " + r.error());
        }
    }
    if (present(s.ifttt_webhook_key) && present(s.ifttt_event_name)) {
        auto r = co_await send_ifttt_webhook(rows.client, *s.ifttt_webhook_key, *s.ifttt_event_name, title,
                                             message);
        if (r.ok()) {
            ++sent;
            print(false, "IFTTT webhook sent for " + label);
        } else {
            errors.push_back("IFTTT: " + r.error());
        }
    }
    if (present(s.make_webhook_url)) {
        auto r = co_await send_make_webhook(rows.client, *s.make_webhook_url, title, message);
        if (r.ok()) {
            ++sent;
            print(false, "Make webhook sent for " + label);
        } else {
            errors.push_back("Make: " + r.error());
        }
    }
    // One success settles the alert. A retry would post again to the destinations already reached,
    // so the errors matter only when none was.
    if (sent > 0) {
        print(false,
              "Alert delivery successful for " + label + " (" + std::to_string(sent) + " webhooks sent)");
        co_return Outcome(std::nullopt);
    }
    if (!errors.empty()) co_return err("All webhooks failed: " + join(errors, "; "));
    // Nothing was sent and nothing failed, so no destination was filled in. This returns a reason
    // and not an error, because a retry would find the same settings.
    co_return Outcome(std::string("no alert destination is configured for this server"));
}

std::shared_ptr<AlertQueue> build_alert_queue(const ipc::AppHandle& app) {
    auto queue = std::make_shared<AlertQueue>();
    // The same object is registered under both types, so either lookup reaches one list and one
    // processor. app.state must not be null here.
    app.state->manage<AlertQueue>(queue);
    app.state->manage<AlertSink>(queue);
    queue->start(app);
    return queue;
}

}  // namespace vam
