/*
 * Sends the requests for one mod or a batch of mods to the CurseForge web API and turns the
 * answers into cache records. Both fetches put the key in a header and go through
 * send_with_retries, which spaces requests by the shared time of the latest one, repeats failures
 * that may pass and words the final one. The single fetch reads key and address itself through
 * curseforge_access and stores its record; the batch fetch is given both and leaves storing to its
 * caller.
 */
#include "commands/curseforge_commands/client.hpp"

#include "database/mods.hpp"
#include "database/settings.hpp"
#include "logging/log.hpp"
#include "model/json_text.hpp"
#include "services/alert_service.hpp"

namespace vam::commands::curseforge_commands {

namespace {

constexpr const char* kCurseforgeCommandsClientLog = "commands::curseforge_commands";

// Filled by position in the order of FetchWording. All members have the same type, so two swapped
// texts still compile. Numbers are appended directly, hence the trailing spaces: the retry text
// becomes "Retry attempt 1/3 after 1000ms delay". Only the first text reaches the caller's
// message; the others go to the log.
constexpr FetchWording kOneMod{
    "Failed to fetch mod from CurseForge: ",        "[CURSEFORGE] Retry attempt ",
    "[CURSEFORGE] Request failed on attempt ",      "[CURSEFORGE] Retryable error on attempt ",
    "[CURSEFORGE] Non-retryable error on attempt ", "[CURSEFORGE] All "};
constexpr FetchWording kBatch{"Failed to POST to CurseForge: ",
                              "[CURSEFORGE] Batch retry attempt ",
                              "[CURSEFORGE] Batch request failed on attempt ",
                              "[CURSEFORGE] Retryable batch error on attempt ",
                              "[CURSEFORGE] Non-retryable batch error on attempt ",
                              "[CURSEFORGE] Batch fetch: all "};

// Any copy of the key in a text from outside (an answer that echoes the request) is masked.
std::string without_key(std::string text, const std::string& key) {
    if (key.size() < 4) return text;  // a short key would mask ordinary words
    // The search resumes behind the three asterisks, so the mask is not scanned again and the loop
    // ends even for a key made of asterisks. With the key "abcd", "x=abcd;" becomes "x=***;".
    for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + 3))
        text.replace(at, key.size(), "***");
    return text;
}

// A header value with a line break or NUL would split the request; it is never sent.
bool sendable_header_value(const std::string& value) {
    // The explicit length of 3 keeps the NUL in the set; built from the bare literal, the string
    // would end before it.
    return value.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

// Content-Type describes a body, so only the batch POST asks for it; the single GET has none.
HttpHeaders curseforge_headers(const std::string& key, bool json_body) {
    HttpHeaders h{{"x-api-key", key}, {"User-Agent", kCurseForgeUserAgent}};
    if (json_body) h.emplace_back("Content-Type", "application/json");
    h.emplace_back("Accept", "application/json");
    return h;
}

// Too many requests and server errors may pass with time. Other statuses, such as 401 or 404,
// would most likely repeat, so they end the attempts at once.
bool retryable_status(long status) {
    return status == 429 || (status >= 500 && status <= 599);
}

}  // namespace

// Measures from the latest request of any fetch that shares this client. With the latest at 10000
// and now at 10100, 100 ms have passed and the remaining 150 of the 250 are waited.
awaitable<void> CurseForgeClient::wait_for_curseforge_rate_limit() {
    const std::uint64_t now = clock.unix_millis();
    const std::uint64_t last = last_curseforge_request_ms.load();
    if (last != 0) {
        // After the clock is set back, `now` lies below `last` and the unsigned difference would
        // wrap to a huge value. Counting it as 0 waits the full spacing instead.
        const std::uint64_t since = now > last ? now - last : 0;
        const auto spacing = static_cast<std::uint64_t>(kCurseForgeSpacing.count());
        if (since < spacing) {
            const std::uint64_t rest = spacing - since;
            VAM_LOG_DEBUG(kCurseforgeCommandsClientLog,
                          "[CURSEFORGE] Rate limiting: waiting {}ms before next request", rest);
            co_await pause(std::chrono::milliseconds(rest));
        }
    }
    // The clock is read again because the pause may have moved it on; storing the earlier `now`
    // would let the next request start too soon.
    last_curseforge_request_ms.store(clock.unix_millis());
}

// kCurseForgeRetries counts the attempts after the first, so the loop runs up to 3 + 1 = 4 times.
// A transport error or a retryable status goes on to the next round; a 2xx answer or any other
// status returns at once.
awaitable<Result<HttpResponse>> CurseForgeClient::send_with_retries(const HttpClient& http,
                                                                    HttpRequest request,
                                                                    const FetchWording& w,
                                                                    const std::string& key) {
    std::string last_error;
    auto wait = kCurseForgeFirstPause;
    request.connect_timeout = limits.connect;
    request.timeout = limits.total;
    request.https_only = true;  // redirects too: the key must not travel in clear
    for (int attempt = 0; attempt <= kCurseForgeRetries; ++attempt) {
        if (attempt > 0) {
            VAM_LOG_INFO(kCurseforgeCommandsClientLog, "{}{}/{} after {}ms delay", w.retry, attempt,
                         kCurseForgeRetries, wait.count());
            co_await pause(wait);
            // The pauses grow 1000, 2000, 4000 ms, so at most 7 seconds are spent here, on top of
            // the requests and their spacing.
            wait *= 2;
        }
        // Placed inside the loop and after the pause, so that retries are spaced and recorded like
        // first attempts.
        co_await wait_for_curseforge_rate_limit();
        // The request is passed without a move, since a later attempt sends it again. A key that
        // cannot go into a header gives an error of the same type, with nothing sent.
        Result<HttpResponse> response =
            sendable_header_value(key)
                ? co_await http.send_async(request)
                : Result<HttpResponse>(err(std::string("the API key cannot be sent as a header value")));
        if (!response.ok()) {
            last_error = w.transport + without_key(response.error(), key);
            VAM_LOG_WARN(kCurseforgeCommandsClientLog, "{}{}: {}", w.request_failed, attempt + 1, last_error);
            continue;
        }
        if (response->is_success()) co_return std::move(response).value();
        // Masking has to come before the wording, because curseforge_status_error_message logs the
        // body for some statuses and can put it into the returned text.
        last_error = curseforge_status_error_message(static_cast<std::uint16_t>(response->status),
                                                     without_key(response->body, key));
        if (!retryable_status(response->status)) {
            VAM_LOG_ERROR(kCurseforgeCommandsClientLog, "{}{}: {}", w.non_retryable, attempt + 1, last_error);
            co_return err(last_error);
        }
        VAM_LOG_WARN(kCurseforgeCommandsClientLog, "{}{}: {}", w.retryable, attempt + 1, last_error);
    }
    // Reached only when no attempt succeeded or ended early. The caller gets the last attempt's
    // text; the earlier ones are found only in the log.
    VAM_LOG_ERROR(kCurseforgeCommandsClientLog, "{}{} retries exhausted. Last error: {}", w.exhausted,
                  kCurseForgeRetries, last_error);
    co_return err(last_error);
}

// The four statuses with fixed advice leave the body out entirely. A 5xx body goes to the log but
// not into the reply, and for any remaining status the body is part of both.
std::string curseforge_status_error_message(std::uint16_t status, const std::string& body) {
    const std::string text = http_status_text(status);
    switch (status) {
        case 401:
            VAM_LOG_ERROR(kCurseforgeCommandsClientLog,
                          "[CURSEFORGE] API returned 401 Unauthorized - invalid API key");
            return std::string(
                       "CurseForge API key is invalid or expired. Please check your API key in settings "
                       "or generate a new one at ") +
                   kCurseForgeConsoleUrl;
        case 403:
            VAM_LOG_ERROR(kCurseforgeCommandsClientLog,
                          "[CURSEFORGE] API returned 403 Forbidden - likely rate limited or invalid API key");
            return "CurseForge API access forbidden (403). This usually means your API key has been "
                   "temporarily "
                   "rate-limited, Please wait a few minutes and try again or generate a new API key";
        case 404:
            VAM_LOG_ERROR(kCurseforgeCommandsClientLog, "[CURSEFORGE] API returned 404 - mod not found");
            return "Mod not found on CurseForge. Please verify the mod ID is correct.";
        case 429:
            VAM_LOG_ERROR(kCurseforgeCommandsClientLog,
                          "[CURSEFORGE] API returned 429 Too Many Requests - rate limited");
            return "CurseForge API rate limit exceeded. Please wait a few minutes before trying again.";
        default:
            break;
    }
    if (status >= 500 && status <= 599) {
        VAM_LOG_ERROR(kCurseforgeCommandsClientLog, "[CURSEFORGE] API returned server error {}: {}", text,
                      body);
        return "CurseForge server error (" + text + "). Please try again later.";
    }
    VAM_LOG_ERROR(kCurseforgeCommandsClientLog, "[CURSEFORGE] API request failed with status {}: {}", text,
                  body);
    return "CurseForge API request failed with status: " + text + " - " + body;
}

// Consumes the service's record. Parts the answer lacks (logo, authors, files) leave the matching
// cache fields at their defaults, and of several authors or files only the first is kept.
CachedModData cached_mod_from_curseforge(CurseForgeModData mod) {
    CachedModData m;
    // The cache key is the service's own number in plain decimal, so a mod asked for as "+7" is
    // stored under "7".
    m.mod_id = std::to_string(mod.id);
    m.name = std::move(mod.name);
    if (mod.logo) m.thumbnail_url = std::move(mod.logo->thumbnail_url);
    // The names differ between the two sides: the cache's date_released takes the service's
    // creation date, and last_updated takes its release date.
    m.date_released = std::move(mod.date_created);
    m.description = std::move(mod.summary);
    m.download_count = mod.download_count;
    if (!mod.authors.empty()) m.author = std::move(mod.authors.front().name);
    m.website_url = std::move(mod.links.website_url);
    m.last_updated = std::move(mod.date_released);
    if (mod.latest_files && !mod.latest_files->empty())
        m.file_size_on_disk = mod.latest_files->front().file_size_on_disk;
    return m;
}

Result<CurseForgeAccess> read_curseforge_access(database::Connection& conn) {
    CurseForgeAccess access;
    // A failing read returns here, whereas a setting that is simply absent leaves api_key empty
    // for the caller to judge.
    VAM_TRY(auto row, database::read_setting(conn, kCurseForgeApiKeySetting));
    if (row) access.api_key = std::move(row->value);
    auto base = curseforge_base_url(conn);
    if (base.ok())
        access.base_url = std::move(base).value();
    else
        access.refused = base.take_error();
    return access;
}

// A caller that gets a value can rely on a non-empty key and an address that was not refused. Each
// of the three failures is logged here, so callers just pass the error on.
[[nodiscard]] awaitable<Result<CurseForgeAccess>> curseforge_access(std::shared_ptr<DbConn> db) {
    auto access = co_await with_db(db, [](database::Connection& c) { return read_curseforge_access(c); });
    if (!access.ok()) {
        VAM_LOG_ERROR(kCurseforgeCommandsClientLog, "[CURSEFORGE] Failed to retrieve API key: {}",
                      access.error());
        co_return err(access.take_error());
    }
    if (access->api_key.empty()) {
        VAM_LOG_WARN(kCurseforgeCommandsClientLog, "[CURSEFORGE] CurseForge API key not configured");
        co_return err(std::string(kCurseForgeKeyMissing));
    }
    if (!access->refused.empty()) {
        VAM_LOG_ERROR(kCurseforgeCommandsClientLog, "[CURSEFORGE] {}", access->refused);
        co_return err(access->refused);
    }
    co_return std::move(access).value();
}

// Only a clean miss leads to a request; a failing cache read ends the call with its error.
[[nodiscard]] awaitable<Result<CachedModData>> fetch_curseforge_mod(
    std::string mod_id, std::shared_ptr<DbConn> db, std::shared_ptr<HttpClient> http,
    std::shared_ptr<CurseForgeClient> client) {
    auto cached = co_await with_db(
        db, [mod_id](database::Connection& c) { return database::get_cached_mod(c, mod_id); });
    if (!cached.ok()) co_return err(cached.take_error());
    if (*cached) {
        VAM_LOG_INFO(kCurseforgeCommandsClientLog,
                     "[CURSEFORGE] Mod {} found in cache, returning cached data", mod_id);
        co_return std::move(**cached);
    }
    co_return co_await fetch_and_store_curseforge_mod(std::move(mod_id), std::move(db), std::move(http),
                                                      std::move(client));
}

// Key, request and parsing come before the store, and a failure in any of them returns with the
// cached row untouched. A failed store fails the call too, although the mod arrived.
[[nodiscard]] awaitable<Result<CachedModData>> fetch_and_store_curseforge_mod(
    std::string mod_id, std::shared_ptr<DbConn> db, std::shared_ptr<HttpClient> http,
    std::shared_ptr<CurseForgeClient> client) {
    auto access = co_await curseforge_access(db);
    if (!access.ok()) co_return err(access.take_error());
    HttpRequest request;
    // The id is the caller's text and is not checked to be a number here; encoding keeps a "/" or
    // "?" in it from changing the path.
    request.url = access->base_url + "/v1/mods/" + percent_encode(mod_id);
    request.headers = curseforge_headers(access->api_key, false);
    auto response = co_await client->send_with_retries(*http, std::move(request), kOneMod, access->api_key);
    if (!response.ok()) co_return err(response.take_error());
    auto body = json_read_text<CurseForgeModResponse>(response->body);
    if (!body.ok()) co_return err("Failed to parse CurseForge response: " + body.error());
    CachedModData mod = cached_mod_from_curseforge(std::move(body->data));
    // The callback stores its own copy, because the same record is returned afterwards.
    auto stored =
        co_await with_db(db, [mod](database::Connection& c) { return database::store_mod_data(c, mod); });
    if (!stored.ok()) co_return err(stored.take_error());
    co_return mod;
}

// The result is built from the answer alone and not matched against the ids, so callers must not
// pair the two by position.
[[nodiscard]] awaitable<Result<std::vector<CachedModData>>> fetch_curseforge_mods_batch(
    std::shared_ptr<HttpClient> http, std::vector<std::int64_t> ids, std::string api_key,
    std::string base_url, std::shared_ptr<CurseForgeClient> client) {
    using Mods = std::vector<CachedModData>;
    // Returning here sends nothing and leaves the shared request time alone.
    if (ids.empty()) co_return Mods{};
    HttpRequest request;
    request.method = "POST";
    request.url = base_url + "/v1/mods";
    request.headers = curseforge_headers(api_key, true);
    request.body = json_write_mod_ids_request(BatchModsRequest{std::move(ids)});
    auto response = co_await client->send_with_retries(*http, std::move(request), kBatch, api_key);
    if (!response.ok()) co_return err(response.take_error());
    auto body = json_read_text<BatchModsResponse>(response->body);
    if (!body.ok()) co_return err("Failed to parse CurseForge batch response: " + body.error());
    Mods out;
    out.reserve(body->data.size());
    for (auto& m : body->data) out.push_back(cached_mod_from_curseforge(std::move(m)));
    co_return out;
}

// One shared instance is what makes the spacing common to all fetches; a second client would keep
// its own last request time.
void build_curseforge_client(SetupContext& ctx) {
    ctx.manage(std::make_shared<CurseForgeClient>());
}

}  // namespace vam::commands::curseforge_commands
