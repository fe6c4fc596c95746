/*
 * Finds which mods of a server profile have a release on CurseForge that is newer than the date in
 * the local cache. check_mod_updates drives the run: profile, launch options, cached rows, API
 * key, batched requests and date comparison, where an error in one step is handed to the caller
 * instead of the later steps' result. The helpers in auto_update work on text and JSON alone,
 * while the coroutines reach the database, the launch options and the network through the service
 * they are given. Ids stay text keys and become numbers for the request and the matching. On the
 * way, a cached date that cannot be parsed is replaced.
 */
#include "services/auto_update_service/mod_check.hpp"

#include <charconv>
#include <limits>

#include "database/mods.hpp"
#include "database/profiles.hpp"
#include "database/settings.hpp"
#include "logging/log.hpp"
#include "model/error_text.hpp"
#include "services/alert_service.hpp"
#include "services/auto_update_service.hpp"
#include "utils/time.hpp"

namespace vam {

namespace auto_update {

// For "mods" set to " 12, ,34-dev" and "passivemods" set to "56" the result is "12", "34-dev",
// "56"; the suffix stays on here and is taken off later by mod_key.
std::vector<std::string> collect_mod_ids(const std::vector<ModListArgument>& arguments) {
    std::vector<std::string> ids;
    // The outer loop runs over the names, so the "mods" ids come first even where "passivemods"
    // stands earlier among the arguments.
    for (const char* name : {"mods", "passivemods"}) {
        for (const auto& a : arguments) {
            // A disabled argument is passed over without ending the search, so a later enabled one
            // of the same name still counts.
            if (a.name != name || !a.enabled) continue;
            if (a.value && !a.value->empty()) {
                std::string_view rest = *a.value;
                for (;;) {
                    const auto comma = rest.find(',');
                    const std::string_view piece = trim_whitespace(rest.substr(0, comma));
                    // The piece is copied into a string of its own, because the view points into
                    // the argument's value and the list must be able to outlive it.
                    if (!piece.empty()) ids.emplace_back(piece);
                    // Without a comma, substr(0, npos) has already taken the whole remainder, so
                    // the last piece needs no special case. The exit must come before
                    // remove_prefix: npos + 1 wraps to 0, nothing would be removed and the loop
                    // would not end.
                    if (comma == std::string_view::npos) break;
                    rest.remove_prefix(comma + 1);
                }
            }
            // This stands outside the value test: the first enabled argument settles the name even
            // when its value is missing or empty, and a second one adds nothing.
            break;
        }
    }
    return ids;
}

// The suffix is matched case-sensitively and removed once: "123-dev" gives "123", "123-dev-dev"
// gives "123-dev", and "-dev" alone gives an empty key, which parse_mod_number later refuses.
std::string mod_key(std::string_view id) {
    constexpr std::string_view kDev = "-dev";
    // The length is tested first, since for a shorter id the unsigned subtraction would wrap and
    // substr would throw.
    if (id.size() >= kDev.size() && id.substr(id.size() - kDev.size()) == kDev) id.remove_suffix(kDev.size());
    return std::string(id);
}

// Examples: "+42" gives 42, "-7" gives -7, while "", "-", "12a" and " 12" give none. Surrounding
// spaces are not tolerated, so callers pass trimmed ids.
std::optional<std::int64_t> parse_mod_number(std::string_view key) {
    bool negative = false;
    if (!key.empty() && (key.front() == '+' || key.front() == '-')) {
        negative = key.front() == '-';
        // The sign is taken off because from_chars accepts a leading minus but no plus; a minus is
        // put back below.
        key.remove_prefix(1);
    }
    // Reached by an empty key and by a lone sign alike.
    if (key.empty()) return std::nullopt;
    // This also refuses a second sign: from "+-5" the text "-5" would be left, which from_chars
    // would accept as -5.
    for (char c : key)
        if (c < '0' || c > '9') return std::nullopt;
    // The digits as one negative or positive number, so the most negative value fits too.
    const std::string text = (negative ? "-" : "") + std::string(key);
    std::int64_t v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Overflow ends here: "9223372036854775808" is one above the largest value and gives none
    // instead of a wrapped number.
    if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return v;
}

// The result has as many entries as the array. An element that is not an object still adds an
// entry with the fallbacks, and a field of the wrong type leaves just that field at its fallback.
std::vector<FetchedMod> fetched_mods(const Json& body) {
    std::vector<FetchedMod> out;
    if (!body.is_object()) return out;
    auto data = body.find("data");
    if (data == body.end() || !data->is_array()) return out;
    for (const auto& element : *data) {
        FetchedMod m;
        if (element.is_object()) {
            if (auto id = element.find("id"); id != element.end() && id->is_number_integer())
                m.id = static_cast<std::int32_t>(id->is_number_unsigned()
                                                     ? static_cast<std::int64_t>(id->get<std::uint64_t>())
                                                     : id->get<std::int64_t>());
            if (auto name = element.find("name"); name != element.end() && name->is_string())
                m.name = name->get<std::string>();
            if (auto date = element.find("dateReleased"); date != element.end() && date->is_string())
                m.date_released = date->get<std::string>();
            // Just the first entry of latestFiles is looked at. The array and emptiness tests must
            // precede the index, because indexing a const array past its end is undefined.
            if (auto files = element.find("latestFiles");
                files != element.end() && files->is_array() && !files->empty() && (*files)[0].is_object()) {
                const Json& first = (*files)[0];
                if (auto size = first.find("fileSizeOnDisk");
                    size != first.end() && size->is_number_integer()) {
                    // An unsigned value above the signed maximum would turn negative in the cast,
                    // so the size is then left unset; a value not held as unsigned fits as it is.
                    if (!size->is_number_unsigned())
                        m.file_size_on_disk = size->get<std::int64_t>();
                    else if (size->get<std::uint64_t>() <=
                             static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                        m.file_size_on_disk = static_cast<std::int64_t>(size->get<std::uint64_t>());
                }
            }
        }
        out.push_back(std::move(m));
    }
    return out;
}

}  // namespace auto_update

namespace {

constexpr const char* kAutoUpdateServiceModCheckLog = "services::auto_update_service";

// One configured id on its way through the check. Without a cached record the mod is still
// requested but cannot be compared, so it is not reported as an update.
struct ModRow {
    std::string key;
    std::optional<database::CachedModData> cached;
};

}  // namespace

namespace {

using ModUpdates = std::vector<ModUpdateInfo>;

[[nodiscard]] awaitable<Result<Profile>> mod_check_profile(AutoUpdateService& s,
                                                           const std::string& profile_uuid) {
    auto profile = co_await with_db(
        s.db, [uuid = profile_uuid](database::Connection& c) -> Result<std::optional<Profile>> {
            VAM_TRY(auto all, database::get_all_profiles(c));
            for (auto& p : all)
                if (p.uuid == uuid) return std::optional<Profile>(std::move(p));
            return std::optional<Profile>{};
        });
    if (!profile.ok()) {
        VAM_LOG_ERROR(
            kAutoUpdateServiceModCheckLog,
            "[AUTO-UPDATE] Failed to list profiles when checking mod updates (profile_uuid: {}): {}",
            profile_uuid, profile.error());
        co_return err(profile.take_error());
    }
    // The Result holds an optional, which keeps a failed query apart from an unknown uuid. Both
    // end as errors for the caller, with different texts.
    if (!*profile) {
        VAM_LOG_ERROR(kAutoUpdateServiceModCheckLog,
                      "[AUTO-UPDATE] Profile not found when checking mod updates (profile_uuid: {})",
                      profile_uuid);
        co_return err(std::string("Profile not found"));
    }
    co_return std::move(**profile);
}

// The ids of the enabled "mods" and "passivemods" launch options.
[[nodiscard]] awaitable<Result<std::vector<std::string>>> mod_check_ids(AutoUpdateService& s,
                                                                        const Profile& p) {
    auto arguments =
        co_await blocking([options = s.launch_options,
                           path = p.install_path]() -> Result<std::vector<auto_update::ModListArgument>> {
            // Missing launch options must be an error: an empty list would be read by
            // check_mod_updates as a server without mods.
            if (!options) return err(std::string("Launch options are not available"));
            return options->mod_lists(path);
        });
    if (!arguments.ok()) {
        VAM_LOG_ERROR(kAutoUpdateServiceModCheckLog,
                      "[AUTO-UPDATE] Failed to read cmdline config from install_path '{}': {}",
                      p.install_path, arguments.error());
        VAM_LOG_ERROR(kAutoUpdateServiceModCheckLog,
                      "[AUTO-UPDATE] Failed to get mod IDs from cmdline config for profile '{}' (uuid: {}, "
                      "install_path: {}): {}",
                      p.name, p.uuid, p.install_path, arguments.error());
        co_return err(arguments.take_error());
    }
    co_return auto_update::collect_mod_ids(*arguments);
}

// The rows keep the order and number of the ids, duplicates included, and are read in a single
// with_db call.
[[nodiscard]] awaitable<Result<std::vector<ModRow>>> mod_check_cached_rows(AutoUpdateService& s,
                                                                           std::vector<std::string> ids) {
    co_return co_await with_db(
        s.db, [ids = std::move(ids)](database::Connection& c) -> Result<std::vector<ModRow>> {
            std::vector<ModRow> out;
            for (const auto& id : ids) {
                ModRow row{auto_update::mod_key(id), std::nullopt};
                // A failed lookup is treated like a mod that is not cached, so one bad row does
                // not end the check for the others.
                if (auto cached = database::get_cached_mod(c, row.key); cached.ok())
                    row.cached = std::move(*cached);
                out.push_back(std::move(row));
            }
            return out;
        });
}

[[nodiscard]] awaitable<Result<std::string>> mod_check_api_key(AutoUpdateService& s) {
    auto key = co_await with_db(
        s.db, [](database::Connection& c) { return database::read_setting(c, kCurseForgeApiKeySetting); });
    if (!key.ok()) {
        VAM_LOG_ERROR(kAutoUpdateServiceModCheckLog, "[AUTO-UPDATE] Failed to get CurseForge API key: {}",
                      key.error());
        co_return err(key.take_error());
    }
    // An absent setting and an empty one come together here and are both reported as not
    // configured; a failed read was returned above with its own error.
    std::string api_key = *key ? (*key)->value : std::string();
    if (api_key.empty()) {
        VAM_LOG_ERROR(kAutoUpdateServiceModCheckLog, "[AUTO-UPDATE] CurseForge API key not configured");
        co_return err(std::string("CurseForge API key not configured"));
    }
    co_return api_key;
}

// One POST of up to a batch of ids; the first failed batch fails the check.
[[nodiscard]] awaitable<Result<std::vector<auto_update::FetchedMod>>> fetch_mod_batch(
    AutoUpdateService& s, const std::string& url, const std::string& api_key, Json mod_ids) {
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = {{"x-api-key", api_key},
                       {"User-Agent", kCurseForgeUserAgent},
                       {"Content-Type", "application/json"},
                       {"Accept", "application/json"}};
    // For the ids 12 and 34 the body is {"modIds":[12,34]}.
    request.body = json_write(Json{{"modIds", std::move(mod_ids)}});
    // Both limits hold for one request, so a check of several batches can take longer than the
    // total given here.
    request.connect_timeout = s.curseforge_limits.connect;
    request.timeout = s.curseforge_limits.total;
    auto response = co_await s.http_client->send_async(std::move(request));
    if (!response.ok()) {
        VAM_LOG_ERROR(kAutoUpdateServiceModCheckLog, "[AUTO-UPDATE] Failed to batch fetch mods: {}",
                      response.error());
        co_return err("Failed to batch fetch mods: " + response.error());
    }
    if (!response->is_success()) {
        const std::string status = http_status_text(response->status);
        VAM_LOG_ERROR(kAutoUpdateServiceModCheckLog, "[AUTO-UPDATE] CurseForge batch API error: {}", status);
        co_return err("CurseForge API error: " + status);
    }
    // Text that is not JSON fails the batch, but valid JSON without a data array does not:
    // fetched_mods then gives no entries.
    auto body = json_parse_value(response->body);
    if (!body.ok()) {
        VAM_LOG_ERROR(kAutoUpdateServiceModCheckLog, "[AUTO-UPDATE] Failed to parse batch response: {}",
                      body.error());
        co_return err("Failed to parse response: " + body.error());
    }
    co_return auto_update::fetched_mods(*body);
}

[[nodiscard]] awaitable<Result<std::vector<auto_update::FetchedMod>>> fetch_mod_releases(
    AutoUpdateService& s, const std::string& api_key, const std::vector<std::int64_t>& request_ids) {
    auto base = co_await with_db(s.db, [](database::Connection& c) { return curseforge_base_url(c); });
    if (!base.ok()) co_return err(base.take_error());
    const std::string url = *base + "/v1/mods";
    std::vector<auto_update::FetchedMod> fetched;
    // Batches go out one after the other. Were the batch size 50, 120 ids would be sent as 50, 50
    // and 20, with std::min cutting the last one short.
    for (std::size_t start = 0; start < request_ids.size(); start += kCurseForgeBatchSize) {
        const std::size_t end = std::min(request_ids.size(), start + kCurseForgeBatchSize);
        Json mod_ids = Json::array();
        for (std::size_t i = start; i < end; ++i) mod_ids.push_back(request_ids[i]);
        VAM_CO_TRY(auto batch, co_await fetch_mod_batch(s, url, api_key, std::move(mod_ids)));
        for (auto& m : batch) fetched.push_back(std::move(m));
    }
    VAM_LOG_INFO(kAutoUpdateServiceModCheckLog, "[AUTO-UPDATE] Batch fetched {} mods from CurseForge",
                 fetched.size());
    co_return fetched;
}

// A cached date that cannot be read is replaced by the release's, so the next check compares.
[[nodiscard]] awaitable<void> repair_cached_mod_date(AutoUpdateService& s, const ModRow& row,
                                                     const auto_update::FetchedMod& match) {
    // row.cached must be set, which newer_mod_releases has tested before calling. The repair
    // starts from a copy, so fields not changed below are written back as they were.
    database::CachedModData repaired = *row.cached;
    repaired.mod_id = row.key;
    if (repaired.name.empty()) repaired.name = match.name;
    repaired.last_updated = match.date_released;
    // A release without a size leaves the known one in place.
    if (match.file_size_on_disk) repaired.file_size_on_disk = match.file_size_on_disk;
    auto written = co_await with_db(
        s.db, [repaired](database::Connection& c) { return database::store_mod_data(c, repaired); });
    // A failed write is just logged: the comparison of the remaining mods goes on, and the old
    // date stays to be met again by the next check.
    if (!written.ok())
        VAM_LOG_WARN(kAutoUpdateServiceModCheckLog,
                     "[AUTO-UPDATE] Failed to update cached mod data for {}: {}", row.key, written.error());
}

// The mods whose release on CurseForge is newer than the cached one.
[[nodiscard]] awaitable<ModUpdates> newer_mod_releases(AutoUpdateService& s, const std::vector<ModRow>& rows,
                                                       const std::vector<auto_update::FetchedMod>& fetched) {
    // Updates come out in the order of the configured ids. Two ids with the same key, such as "12"
    // and "12-dev", are compared separately.
    ModUpdates updates;
    for (const auto& row : rows) {
        const auto number = auto_update::parse_mod_number(row.key);
        if (!number || !row.cached) continue;
        // Matching goes by number and not by position, so elements that are missing from the
        // answer or come in another order do not shift the result. The narrower id is widened,
        // which keeps large keys from being cut to fit.
        const auto match = std::find_if(fetched.begin(), fetched.end(), [&](const auto& f) {
            return static_cast<std::int64_t>(f.id) == *number;
        });
        if (match == fetched.end()) continue;
        const auto& cached = *row.cached;
        auto stored = parse_rfc3339(cached.last_updated);
        if (!stored.ok()) {
            VAM_LOG_WARN(
                kAutoUpdateServiceModCheckLog,
                "[AUTO-UPDATE] Failed to parse stored date for mod {} (will update last_updated): {}",
                row.key, stored.error());
            // With no readable stored date there is nothing to compare, so no update is reported
            // for this mod in this run.
            co_await repair_cached_mod_date(s, row, *match);
            continue;
        }
        auto released = parse_rfc3339(match->date_released);
        if (!released.ok()) {
            VAM_LOG_WARN(kAutoUpdateServiceModCheckLog,
                         "[AUTO-UPDATE] Failed to parse released date for mod {}: {}", row.key,
                         released.error());
            continue;
        }
        // The parsed times are compared and not their texts, since 12:00+02:00 and 10:00Z name the
        // same instant. Equal times are no update.
        if (*released > *stored) {
            VAM_LOG_INFO(kAutoUpdateServiceModCheckLog,
                         "[AUTO-UPDATE] Update available for mod {} ('{}'): {} -> {}", row.key, match->name,
                         cached.last_updated, match->date_released);
            updates.push_back(
                ModUpdateInfo{match->id, match->name, "", match->date_released, match->file_size_on_disk});
        }
    }
    co_return updates;
}

}  // namespace

awaitable<Result<std::vector<ModUpdateInfo>>> AutoUpdateService::check_mod_updates(std::string profile_uuid) {
    VAM_CO_TRY(const Profile p, co_await mod_check_profile(*this, profile_uuid));
    VAM_CO_TRY(auto ids, co_await mod_check_ids(*this, p));
    // Returning before the API key is read lets a server without mods pass the check with no key
    // configured.
    if (ids.empty()) co_return ModUpdates{};
    VAM_LOG_INFO(kAutoUpdateServiceModCheckLog,
                 "[AUTO-UPDATE] Batch checking {} mods for updates (profile: {}, uuid: {})", ids.size(),
                 p.name, p.uuid);
    // The ids are moved away here, so their count has to be logged before this.
    VAM_CO_TRY(auto rows, co_await mod_check_cached_rows(*this, std::move(ids)));
    VAM_CO_TRY(auto api_key, co_await mod_check_api_key(*this));
    std::vector<std::int64_t> request_ids;
    // Keys that are not numbers drop out of the request but stay in rows, where newer_mod_releases
    // skips them by the same parse: "12-dev", "abc" and "34" request 12 and 34.
    for (const auto& row : rows)
        if (auto n = auto_update::parse_mod_number(row.key)) request_ids.push_back(*n);
    if (request_ids.empty()) co_return ModUpdates{};
    VAM_CO_TRY(auto fetched, co_await fetch_mod_releases(*this, api_key, request_ids));
    ModUpdates updates = co_await newer_mod_releases(*this, rows, fetched);
    VAM_LOG_INFO(kAutoUpdateServiceModCheckLog,
                 "[AUTO-UPDATE] Found {} mod updates for profile '{}' (uuid: {})", updates.size(), p.name,
                 p.uuid);
    co_return updates;
}

}  // namespace vam
