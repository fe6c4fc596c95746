/*
 * Looks up mod details by id, from the local cache or from the CurseForge web API, and returns
 * them as cache records. The list commands turn the sent ids into numbers, cut them into chunks of
 * at most kCurseForgeBatchSize and request the chunks one after another, storing each chunk's
 * records before asking for the next. Key and address are read once per list call and serve all
 * its chunks. Database work sits in with_db callbacks, and no request is awaited inside one. A
 * single row that cannot be stored is only logged, while a failed request makes the command fail.
 */
#include "commands/curseforge_commands.hpp"

#include "database/mods.hpp"
#include "logging/log.hpp"
#include "services/auto_update_service/mod_check.hpp"

namespace vam::commands::curseforge_commands {

namespace {

constexpr const char* kCurseforgeCommandsLog = "commands::curseforge_commands";

using Mods = std::vector<CachedModData>;

// The ids to ask for: each sent id that reads as a number, with its text as sent (the cache key).
struct WantedMod {
    std::string key;
    std::int64_t number = 0;
};

// The batch request takes numbers only; order and duplicates stay as they were sent.
std::vector<std::int64_t> numbers_of(const std::vector<WantedMod>& chunk) {
    std::vector<std::int64_t> out;
    out.reserve(chunk.size());
    for (const auto& w : chunk) out.push_back(w.number);
    return out;
}

// One chunk of the ids to ask for, from `start`.
std::vector<WantedMod> chunk_at(const std::vector<WantedMod>& wanted, std::size_t start) {
    // The end is clamped to the list, so the last chunk may be short: were the batch size 50, 120
    // ids would give the ranges 0-50, 50-100 and 100-120. `start` must not lie past the end, which
    // both loops ensure with their own condition.
    return {
        wanted.begin() + static_cast<std::ptrdiff_t>(start),
        wanted.begin() + static_cast<std::ptrdiff_t>(std::min(wanted.size(), start + kCurseForgeBatchSize))};
}

// The references hold across the await because both callers keep the chunk and the access in their
// own coroutine frame and await this call at once.
[[nodiscard]] awaitable<Result<Mods>> fetch_chunk(const std::vector<WantedMod>& chunk,
                                                  const CurseForgeAccess& access, State<HttpClient> http,
                                                  Client client) {
    co_return co_await fetch_curseforge_mods_batch(http.ptr, numbers_of(chunk), access.api_key,
                                                   access.base_url, client.ptr);
}

// Drops the rows of `replaced` (ids as sent, which the service may spell otherwise: "+7" for 7),
// then stores the fetched records, in one transaction: one sync of the file per call. A failing
// delete or store is logged, the record kept.
[[nodiscard]] awaitable<Status> store_chunk(const std::shared_ptr<DbConn>& db,
                                            std::vector<std::string> replaced, Mods mods) {
    // The callback owns both lists by move, so it does not depend on this frame's parameters.
    co_return co_await with_db(
        db, [replaced = std::move(replaced), mods = std::move(mods)](database::Connection& c) {
            // Without a transaction the statements below still run, each on its own, and the
            // commit is skipped.
            auto tx = database::Transaction::begin(c);
            if (!tx.ok())
                VAM_LOG_WARN(kCurseforgeCommandsLog, "[CURSEFORGE] Storing mods one by one: {}", tx.error());
            // Deletes run before stores, so a key that is both replaced and stored again ends with
            // the new record.
            for (const auto& key : replaced)
                if (auto gone = database::delete_cached_mod(c, key); !gone.ok())
                    VAM_LOG_WARN(kCurseforgeCommandsLog, "[CURSEFORGE] Failed to delete cached mod {}: {}",
                                 key, gone.error());
            for (const auto& m : mods)
                if (auto s = database::store_mod_data(c, m); !s.ok())
                    VAM_LOG_WARN(kCurseforgeCommandsLog, "[CURSEFORGE] Failed to cache mod {}: {}", m.mod_id,
                                 s.error());
            if (tx.ok())
                if (auto committed = tx->commit(); !committed.ok())
                    VAM_LOG_WARN(kCurseforgeCommandsLog, "[CURSEFORGE] Failed to cache {} mods: {}",
                                 mods.size(), committed.error());
            // Success even when single rows or the commit failed, because the caller already holds
            // the fetched records and can return them. An error from this function therefore comes
            // from with_db itself.
            return Status{};
        });
}

}  // namespace

// The client answers from the cache when it has a row and sends a request only on a miss.
[[nodiscard]] awaitable<Result<CachedModData>> fetch_mod_from_curseforge(std::string mod_id, State<DbConn> db,
                                                                         State<HttpClient> http,
                                                                         Client client) {
    co_return co_await fetch_curseforge_mod(std::move(mod_id), db.ptr, http.ptr, client.ptr);
}

// Leaves out the cache lookup that fetch_mod_from_curseforge makes, so a request goes out even
// when a row exists.
[[nodiscard]] awaitable<Result<CachedModData>> refresh_mod_data(std::string mod_id, State<DbConn> db,
                                                                State<HttpClient> http, Client client) {
    VAM_LOG_INFO(kCurseforgeCommandsLog, "[CURSEFORGE] Refreshing mod data for mod_id: {}", mod_id);
    VAM_LOG_INFO(kCurseforgeCommandsLog, "[CURSEFORGE] Fetching fresh mod data from CurseForge API");
    co_return co_await fetch_and_store_curseforge_mod(std::move(mod_id), db.ptr, http.ptr, client.ptr);
}

// One database pass splits the ids into cached records and numbers to ask for; then the chunks are
// fetched. With "12", "abc" and "34" sent and only 12 cached, `found` holds 12, `wanted` holds 34
// and "abc" is dropped. A failed chunk ends the call with its error, but the chunks before it have
// already been passed to the cache.
[[nodiscard]] awaitable<Result<Mods>> fetch_mods_batch_cached(std::vector<std::string> mod_ids,
                                                              State<DbConn> db, State<HttpClient> http,
                                                              Client client) {
    VAM_LOG_DEBUG(kCurseforgeCommandsLog, "[CURSEFORGE] Batch fetching {} mods (with cache check)",
                  mod_ids.size());
    if (mod_ids.empty()) co_return Mods{};
    struct Pass {
        Mods found;
        std::vector<WantedMod> wanted;
    };
    // Capturing by reference is enough here: mod_ids lives in this coroutine's frame, which waits
    // for the callback.
    auto pass = co_await with_db(db.ptr, [&mod_ids](database::Connection& c) -> Result<Pass> {
        Pass p;
        for (const auto& id : mod_ids) {
            // A failed read counts as a miss, so that id is asked from the service instead of
            // failing the whole list.
            if (auto row = database::get_cached_mod(c, id); row.ok() && *row) {
                VAM_LOG_DEBUG(kCurseforgeCommandsLog, "[CURSEFORGE] Mod {} found in cache", id);
                p.found.push_back(std::move(**row));
            } else if (auto n = auto_update::parse_mod_number(id)) {
                // An id that is neither cached nor a number is left out without an error, so the
                // result can be shorter than the list sent.
                p.wanted.push_back({id, *n});
            }
        }
        return p;
    });
    if (!pass.ok()) {
        VAM_LOG_ERROR(kCurseforgeCommandsLog, "[CURSEFORGE] {}", pass.error());
        co_return err(pass.take_error());
    }
    Mods result = std::move(pass->found);
    // Taken now because the fetched records are appended to the same vector later.
    const std::size_t cached = result.size();
    const std::vector<WantedMod>& wanted = pass->wanted;
    // Leaving before the key is read lets a fully cached list succeed with no API key configured.
    if (wanted.empty()) {
        VAM_LOG_DEBUG(kCurseforgeCommandsLog, "[CURSEFORGE] All {} mods found in cache", cached);
        co_return result;
    }
    VAM_LOG_INFO(kCurseforgeCommandsLog, "[CURSEFORGE] {} mods cached, {} need fetching from API", cached,
                 wanted.size());
    auto access = co_await curseforge_access(db.ptr);
    // Once a single id needs the service, a missing key fails the whole call, and the cached
    // records are not returned.
    if (!access.ok()) co_return err(access.take_error());
    for (std::size_t start = 0; start < wanted.size(); start += kCurseForgeBatchSize) {
        const std::vector<WantedMod> chunk = chunk_at(wanted, start);
        auto fetched = co_await fetch_chunk(chunk, *access, http, client);
        if (!fetched.ok()) {
            VAM_LOG_ERROR(kCurseforgeCommandsLog, "[CURSEFORGE] Batch fetch failed: {}", fetched.error());
            co_return err(fetched.take_error());
        }
        // The records are copied into the store, since the loop below still moves them into the
        // result.
        auto stored = co_await store_chunk(db.ptr, {}, *fetched);
        if (!stored.ok()) co_return err(stored.take_error());
        for (auto& m : *fetched) result.push_back(std::move(m));
    }
    VAM_LOG_INFO(kCurseforgeCommandsLog,
                 "[CURSEFORGE] Successfully fetched {} mods total ({} from cache, {} from API)",
                 result.size(), result.size() - wanted.size(), wanted.size());
    co_return result;
}

// Unlike fetch_mods_batch_cached, a failed chunk does not stop the ones after it: its error is
// kept and the rest are still fetched and stored.
[[nodiscard]] awaitable<Result<Mods>> refresh_all_mods_data(std::vector<std::string> mod_ids,
                                                            State<DbConn> db, State<HttpClient> http,
                                                            Client client) {
    VAM_LOG_INFO(kCurseforgeCommandsLog, "[CURSEFORGE] Refreshing data for {} mods using batch API",
                 mod_ids.size());
    if (mod_ids.empty()) co_return Mods{};
    // Read before any row is dropped, so a missing key or refused address leaves the cache as it
    // was.
    auto access = co_await curseforge_access(db.ptr);
    if (!access.ok()) co_return err(access.take_error());
    // Every sent id's row goes before anything is fetched: a chunk that then fails leaves its mods
    // without rows rather than with the stale ones.
    auto dropped = co_await store_chunk(db.ptr, mod_ids, {});
    if (!dropped.ok()) co_return err(dropped.take_error());
    std::vector<WantedMod> wanted;
    for (const auto& id : mod_ids)
        if (auto n = auto_update::parse_mod_number(id)) wanted.push_back({id, *n});
    // Ends as an empty success, not as an error; the rows of the sent ids have been dropped by
    // then.
    if (wanted.empty()) {
        VAM_LOG_WARN(kCurseforgeCommandsLog, "[CURSEFORGE] No valid numeric mod IDs to fetch");
        co_return Mods{};
    }
    Mods result;
    std::vector<std::string> errors;
    for (std::size_t start = 0; start < wanted.size(); start += kCurseForgeBatchSize) {
        const std::vector<WantedMod> chunk = chunk_at(wanted, start);
        auto fetched = co_await fetch_chunk(chunk, *access, http, client);
        if (!fetched.ok()) {
            VAM_LOG_ERROR(kCurseforgeCommandsLog, "[CURSEFORGE] Batch fetch failed for chunk: {}",
                          fetched.error());
            errors.push_back(fetched.take_error());
            continue;
        }
        // An error here is with_db's own and not a single row's, so it ends the call at once
        // instead of being collected.
        auto stored = co_await store_chunk(db.ptr, {}, *fetched);
        if (!stored.ok()) co_return err(stored.take_error());
        for (auto& m : *fetched) result.push_back(std::move(m));
    }
    // One failed chunk turns the whole call into an error, and the good chunks then reach the
    // caller only through the cache. If the second of three chunks fails, the first and third are
    // stored and the second's text is returned.
    if (!errors.empty()) {
        VAM_LOG_WARN(kCurseforgeCommandsLog, "[CURSEFORGE] Completed with {} batch errors", errors.size());
        co_return err(errors.front());
    }
    VAM_LOG_INFO(kCurseforgeCommandsLog, "[CURSEFORGE] Successfully refreshed {} mods via batch API",
                 result.size());
    co_return result;
}

// Reads the cache only, so it needs neither a key nor the HTTP client.
[[nodiscard]] awaitable<Result<Mods>> get_cached_mods(State<DbConn> db) {
    VAM_LOG_DEBUG(kCurseforgeCommandsLog, "[CURSEFORGE] Retrieving all cached mods");
    auto mods =
        co_await with_db(db.ptr, [](database::Connection& c) { return database::get_all_cached_mods(c); });
    if (!mods.ok()) {
        VAM_LOG_ERROR(kCurseforgeCommandsLog, "[CURSEFORGE] Failed to retrieve cached mods: {}",
                      mods.error());
        co_return err(mods.take_error());
    }
    VAM_LOG_DEBUG(kCurseforgeCommandsLog, "[CURSEFORGE] Retrieved {} cached mods", mods->size());
    co_return std::move(mods).value();
}

[[nodiscard]] awaitable<Result<CachedModData>> get_mod_data(std::string mod_id, State<DbConn> db) {
    VAM_LOG_DEBUG(kCurseforgeCommandsLog, "[CURSEFORGE] Querying cached mod data for mod_id: {}", mod_id);
    // The callback takes a copy of mod_id because the log lines below still use it.
    auto row = co_await with_db(
        db.ptr, [mod_id](database::Connection& c) { return database::get_cached_mod(c, mod_id); });
    if (!row.ok()) {
        VAM_LOG_ERROR(kCurseforgeCommandsLog, "[CURSEFORGE] Failed to query mod data: {}", row.error());
        co_return err(row.take_error());
    }
    // The outer Result tells whether the query ran, the inner optional whether there was a row. A
    // miss is an error here, with no fallback to the service.
    if (!*row) {
        VAM_LOG_WARN(kCurseforgeCommandsLog, "[CURSEFORGE] Mod {} not found in cache", mod_id);
        co_return err(std::string("Mod not found in cache"));
    }
    VAM_LOG_DEBUG(kCurseforgeCommandsLog, "[CURSEFORGE] Found cached mod data for mod_id: {}", mod_id);
    co_return std::move(**row);
}

}  // namespace vam::commands::curseforge_commands
