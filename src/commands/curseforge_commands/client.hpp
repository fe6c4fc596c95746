#pragma once
// The client of the mod web service: one mod (cache first) or up to a batch of mods per request,
// with one attempt policy, one request spacing for the whole process and one wording of the
// service's refusals for the operator.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/db_conn.hpp"
#include "model/mod_cache.hpp"
#include "model/web_services.hpp"
#include "runtime/clock.hpp"
#include "runtime/runtime.hpp"
#include "services/curseforge_api.hpp"
#include "services/http_client.hpp"
#include "services/setup_context.hpp"

namespace vam::commands::curseforge_commands {

inline constexpr const char* kCurseForgeKeyMissing =
    "CurseForge API key not configured. Please set it in settings.";
inline constexpr const char* kCurseForgeConsoleUrl = "https://console.curseforge.com/";
inline constexpr int kCurseForgeRetries = 3;
inline constexpr std::chrono::milliseconds kCurseForgeFirstPause{1000};
inline constexpr std::chrono::milliseconds kCurseForgeSpacing{250};

// The texts that tell the two kinds of fetch apart in replies and log lines.
struct FetchWording {
    const char* transport;       // before the transport error's text
    const char* retry;           // "Retry attempt "
    const char* request_failed;  // "Request failed on attempt "
    const char* retryable;
    const char* non_retryable;
    const char* exhausted;  // before the retry count
};

// The process-wide request spacing, the pauses between attempts and the request limits. Registered
// once; tests set the clock and the pause so that no test waits for them.
class CurseForgeClient {
  public:
    Clock clock;
    std::function<awaitable<void>(std::chrono::milliseconds)> pause = [](std::chrono::milliseconds d) {
        return sleep_for(d);
    };
    CurseForgeLimits limits;
    // Milliseconds since 1970 of the latest request; 0 before the first.
    std::atomic<std::uint64_t> last_curseforge_request_ms{0};

    // Completes once the spacing since the previous request has passed, and records the new request.
    [[nodiscard]] awaitable<void> wait_for_curseforge_rate_limit();

    // Up to four attempts of `request`; the 2xx response, or the operator's message of the last
    // failure. The key never appears in a message or a log line.
    [[nodiscard]] awaitable<Result<HttpResponse>> send_with_retries(const HttpClient& http,
                                                                    HttpRequest request,
                                                                    const FetchWording& wording,
                                                                    const std::string& key);
};

void build_curseforge_client(SetupContext& ctx);

// The message for a status outside 2xx (the body as received, possibly empty); logs it.
std::string curseforge_status_error_message(std::uint16_t status, const std::string& body);
CachedModData cached_mod_from_curseforge(CurseForgeModData mod);

// The mod from the cache, or fetched, stored and returned.
[[nodiscard]] awaitable<Result<CachedModData>> fetch_curseforge_mod(std::string mod_id,
                                                                    std::shared_ptr<DbConn> db,
                                                                    std::shared_ptr<HttpClient> http,
                                                                    std::shared_ptr<CurseForgeClient> client);
// The mod from the service, whatever the cache holds; its row is replaced only once it arrived.
[[nodiscard]] awaitable<Result<CachedModData>> fetch_and_store_curseforge_mod(
    std::string mod_id, std::shared_ptr<DbConn> db, std::shared_ptr<HttpClient> http,
    std::shared_ptr<CurseForgeClient> client);
// The mods of one request, in the answer's order; the cache is the caller's.
[[nodiscard]] awaitable<Result<std::vector<CachedModData>>> fetch_curseforge_mods_batch(
    std::shared_ptr<HttpClient> http, std::vector<std::int64_t> ids, std::string api_key,
    std::string base_url, std::shared_ptr<CurseForgeClient> client);

// The API key as stored (none stored: empty) and the service's address, read under one lock. An
// address that is refused leaves `base_url` empty and says why in `refused`, so that a missing key
// is still told first.
struct CurseForgeAccess {
    std::string api_key;
    std::string base_url;
    std::string refused;
};
Result<CurseForgeAccess> read_curseforge_access(database::Connection& conn);
// The same through the shared connection, ending with the operator's text when the key is missing
// or the address refused.
[[nodiscard]] awaitable<Result<CurseForgeAccess>> curseforge_access(std::shared_ptr<DbConn> db);

}  // namespace vam::commands::curseforge_commands
