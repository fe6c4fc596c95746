#pragma once
// The schedule commands that restarts and shutdowns share (set, get, update, delete and the list
// with next times), written once over a `Kind` that names each one's table, queue, words and own
// switches. Each module's handlers call these; what only restarts do (the start-up update
// conflict) is a hook of the kind.
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "commands/automated_restarts_commands/support.hpp"
#include "commands/profile_commands.hpp"
#include "database/profiles.hpp"
#include "logging/log.hpp"
#include "utils/time.hpp"

namespace vam::commands::automated_restarts_commands {

// The update that writes every shared field of a create request.
inline void copy_shared_fields(AutomatedScheduleUpdateFields& u, const AutomatedScheduleFields& c) {
    u.enabled = c.enabled;
    u.schedule_type = c.schedule_type;
    u.schedule_value = c.schedule_value;
    bool AutomatedScheduleFields::*const from[] = {
        &AutomatedScheduleFields::monday,    &AutomatedScheduleFields::tuesday,
        &AutomatedScheduleFields::wednesday, &AutomatedScheduleFields::thursday,
        &AutomatedScheduleFields::friday,    &AutomatedScheduleFields::saturday,
        &AutomatedScheduleFields::sunday};
    std::optional<bool> AutomatedScheduleUpdateFields::*const to[] = {
        &AutomatedScheduleUpdateFields::monday,    &AutomatedScheduleUpdateFields::tuesday,
        &AutomatedScheduleUpdateFields::wednesday, &AutomatedScheduleUpdateFields::thursday,
        &AutomatedScheduleUpdateFields::friday,    &AutomatedScheduleUpdateFields::saturday,
        &AutomatedScheduleUpdateFields::sunday};
    for (std::size_t i = 0; i < 7; ++i) u.*to[i] = c.*from[i];
    u.reason = c.reason;
}

// What every kind has in the same shape: its types, its queue and its memory of queued runs in the
// schedulers' state, and the summary of a row. A kind derives from it and adds its words, its table,
// its next time and its hooks.
template <class RowT, class CreateT, class UpdateT, class SummaryT, auto Queue, auto RunsQueued>
struct ScheduleKindBase {
    using Row = RowT;
    using Create = CreateT;
    using Update = UpdateT;
    using Summary = SummaryT;
    static auto& queue(AutomatedSchedulerState& s) { return s.*Queue; }
    static auto& runs_queued(AutomatedSchedulerState& s) { return s.*RunsQueued; }
    static Summary summary(Row row, std::string name, std::optional<std::int64_t> next) {
        return {std::move(row), std::move(name), next};
    }
};

// `Kind` gives: Row, Create, Update, Summary; kModule, kWord ("restart"), kTag ("[RESTART]");
// table(), queue(state), runs_queued(state), next_time(row, now, zone memo), summary(row, name, next),
// copy_own(update, create), check_own(conn, uuid, wants_update) and wants_update(create / update).
template <class Kind>
struct ScheduleConfigs {
    using Row = typename Kind::Row;
    using Create = typename Kind::Create;
    using Update = typename Kind::Update;
    using Summary = typename Kind::Summary;
    struct RowsAndNames {
        std::vector<Row> rows;
        std::unordered_map<std::string, std::string> names;
    };

    static std::string tag(const std::string& name, const std::string& uuid) {
        return std::string(Kind::kTag) + " [" + name + " (" + uuid + ")] ";
    }

    // Takes the profile's scheduled runs out of the kind's queue; "Queue lock error: " + the cause.
    static Result<std::size_t> clear_queued(AutomatedSchedulerState& state, const std::string& profile_uuid) {
        auto queue = Kind::queue(state).lock();
        if (!queue.ok()) return err("Queue lock error: " + queue.error());
        return remove_scheduled_entries(**queue, Kind::runs_queued(state), profile_uuid);
    }

    [[nodiscard]] static awaitable<Result<std::vector<Summary>>> list_with_next_time(
        std::shared_ptr<DbConn> db, std::int64_t now) {
        // The rows and their profiles' names in one read.
        auto read = co_await with_db(db, [](database::Connection& c) -> Result<RowsAndNames> {
            VAM_TRY(auto read_all, database::ReadTransaction::begin(c));
            VAM_TRY(auto rows, Kind::table().list(c));
            VAM_TRY(auto names, database::profile_names(c));
            return RowsAndNames{std::move(rows), std::move(names)};
        });
        if (!read.ok()) co_return err(read.take_error());
        auto& [rows, names] = *read;
        std::vector<Summary> out;
        out.reserve(rows.size());
        platform::LocalTimeMemo zone;  // rows at the same times of day ask the zone once
        for (auto& row : rows) {
            auto named = names.find(row.profile_uuid);
            std::string name = named != names.end() ? named->second : "Unknown Profile";
            std::optional<std::int64_t> next;
            if (row.enabled) next = Kind::next_time(row, now, zone);
            out.push_back(Kind::summary(std::move(row), std::move(name), next));
        }
        co_return out;
    }

    [[nodiscard]] static awaitable<Result<Row>> set(std::shared_ptr<DbConn> db, std::string profile_uuid,
                                                    Create config, ipc::AppHandle app) {
        auto state = scheduler_state_handle(app);
        co_return co_await with_db(db, [&](database::Connection& c) -> Result<Row> {
            const std::string pre = tag(database::get_profile_name(c, profile_uuid), profile_uuid);
            VAM_LOG_INFO(Kind::kModule, "{}Setting automated {} config - enabled: {}, {}: {}", pre,
                         Kind::kWord, bool_text(config.enabled), Kind::kOwnFlag,
                         bool_text(Kind::wants_update(config)));
            // Refusals come before the queue is touched, so a refused change drops no due run.
            if (config.schedule_type == ScheduleType::Interval)
                VAM_TRY_VOID(check_interval_value(config.schedule_value));
            VAM_TRY_VOID(Kind::check_own(c, profile_uuid, Kind::wants_update(config)));
            VAM_TRY(const std::size_t removed, clear_queued(*state, profile_uuid));
            if (removed > 0)
                VAM_LOG_INFO(Kind::kModule, "{}Cleared {} old scheduled {}(s)", pre, removed, Kind::kWord);
            if (config.schedule_type == ScheduleType::Interval)
                if (auto anchored = normalize_schedule_value(config.schedule_value, unix_seconds_now()))
                    config.schedule_value = std::move(*anchored);

            VAM_TRY(auto existing, Kind::table().find(c, profile_uuid));
            if (existing) {
                VAM_LOG_INFO(Kind::kModule, "{}Updating existing {} configuration", pre, Kind::kWord);
                Update u;
                copy_shared_fields(u, config);
                Kind::copy_own(u, config);
                return Kind::table().update(c, profile_uuid, u);
            }
            VAM_LOG_INFO(Kind::kModule, "{}Creating new {} configuration", pre, Kind::kWord);
            // The schedule belongs to the profile the page names; a copied request may still carry
            // the uuid of the profile it was copied from.
            if (config.profile_uuid != profile_uuid)
                VAM_LOG_WARN(Kind::kModule, "{}Request names profile {}; storing the schedule for {}", pre,
                             config.profile_uuid, profile_uuid);
            config.profile_uuid = profile_uuid;
            return Kind::table().insert(c, config);
        });
    }

    [[nodiscard]] static awaitable<Result<std::optional<Row>>> get(std::shared_ptr<DbConn> db,
                                                                   std::string profile_uuid) {
        co_return co_await with_db(db, [&](database::Connection& c) -> Result<std::optional<Row>> {
            auto found = Kind::table().find(c, profile_uuid);
            if (!found.ok()) {
                VAM_LOG_ERROR(Kind::kModule, "{} Failed to get {} config for profile {}: {}", Kind::kTag,
                              Kind::kWord, profile_uuid, found.error());
                return err(found.take_error());
            }
            if (!*found) return std::optional<Row>{};
            Row row = std::move(**found);
            if (row.schedule_type == ScheduleType::Interval) {
                const std::int64_t reference =
                    parse_utc_datetime(row.updated_at).value_or(unix_seconds_now());
                if (auto anchored = normalize_schedule_value(row.schedule_value, reference)) {
                    Update u;
                    u.schedule_value = std::move(*anchored);
                    VAM_TRY(row, Kind::table().update(c, profile_uuid, u));
                }
            }
            return std::optional<Row>(std::move(row));
        });
    }

    [[nodiscard]] static awaitable<Result<Row>> update(std::shared_ptr<DbConn> db, std::string profile_uuid,
                                                       Update update) {
        co_return co_await with_db(db, [&](database::Connection& c) -> Result<Row> {
            const std::string pre = tag(database::get_profile_name(c, profile_uuid), profile_uuid);
            VAM_LOG_INFO(Kind::kModule, "{}Updating {} configuration", pre, Kind::kWord);
            std::optional<ScheduleType> effective = update.schedule_type;
            if (!effective) {
                VAM_TRY(auto stored, Kind::table().find(c, profile_uuid));
                if (stored) effective = stored->schedule_type;
            }
            auto failed = [&](std::string e) -> Err {
                VAM_LOG_ERROR(Kind::kModule, "{}Failed to update {} config: {}", pre, Kind::kWord, e);
                return err(std::move(e));
            };
            if (effective == ScheduleType::Interval && update.schedule_value)
                if (auto checked = check_interval_value(*update.schedule_value); !checked.ok())
                    return failed(checked.take_error());
            if (auto own = Kind::check_own(c, profile_uuid, Kind::wants_update(update)); !own.ok())
                return failed(own.take_error());
            if (effective == ScheduleType::Interval && update.schedule_value)
                if (auto anchored = normalize_schedule_value(*update.schedule_value, unix_seconds_now()))
                    update.schedule_value = std::move(*anchored);
            auto row = Kind::table().update(c, profile_uuid, update);
            if (!row.ok()) return failed(row.take_error());
            return row;
        });
    }

    [[nodiscard]] static awaitable<Status> remove(std::shared_ptr<DbConn> db, std::string profile_uuid,
                                                  ipc::AppHandle app) {
        auto state = scheduler_state_handle(app);
        co_return co_await with_db(db, [&](database::Connection& c) -> Status {
            const std::string pre = tag(database::get_profile_name(c, profile_uuid), profile_uuid);
            VAM_LOG_INFO(Kind::kModule, "{}Deleting {} configuration", pre, Kind::kWord);
            VAM_TRY(const std::size_t removed, clear_queued(*state, profile_uuid));
            if (removed > 0)
                VAM_LOG_INFO(Kind::kModule, "{}Removed {} queued {}(s)", pre, removed, Kind::kWord);
            auto deleted = Kind::table().remove(c, profile_uuid);
            std::optional<std::string> failure;
            if (!deleted.ok())
                failure = "Failed to delete automated " + std::string(Kind::kWord) + ": " + deleted.error();
            else if (*deleted == 0)
                failure = "Automated " + std::string(Kind::kWord) + " configuration not found";
            if (failure) {
                VAM_LOG_ERROR(Kind::kModule, "{}Failed to delete {} config: {}", pre, Kind::kWord, *failure);
                return err(*failure);
            }
            return {};
        });
    }

  private:
    static const char* bool_text(bool b) { return b ? "true" : "false"; }
};

}  // namespace vam::commands::automated_restarts_commands
