/*
 * Keeps the latest supporters document in memory and decides by its version text whether the pages
 * hear of it. `fetch_and_update` awaits the download first, then compares and stores under the
 * mutex, and emits once the mutex is free. Readers go through `cached`, which copies under the
 * same mutex.
 */
#include "services/supporters_service.hpp"

#include "ipc/event_list.hpp"

namespace vam {

using spdlog::level::debug;
using spdlog::level::warn;

SupportersService::SupportersService(std::shared_ptr<DbConn> db, ipc::AppHandle app)
    : CommunityListService(std::move(db), std::move(app), "services::supporters_service", "[SUPPORTERS]",
                           "supporters.json") {}

std::optional<SupportersData> SupportersService::cached() const {
    std::lock_guard l(m_);
    return cache_;
}

awaitable<void> SupportersService::fetch_and_update() {
    log(debug, "[SUPPORTERS] Fetching supporters data from GitHub...");
    auto fetched = co_await fetch_document<SupportersData>();
    // On failure the earlier copy stays readable and no event is sent.
    if (!fetched.ok()) {
        log(warn, "[SUPPORTERS] Failed to fetch supporters data: {}", fetched.error());
        co_return;
    }
    const SupportersData& data = *fetched;
    log(debug, "[SUPPORTERS] Fetched OK — version={}, beta_testers={}, donators={}", data.version,
        data.beta_testers.size(), data.donator_supporters.size());
    {
        std::lock_guard l(m_);
        // Copied for the log line below before the assignment replaces the cached version; "none"
        // stands for the first document.
        const std::string old = cache_ ? cache_->version : std::string("none");
        // Only the marker counts: the maker bumps it when the lists are meant to be shown anew.
        if (cache_ && cache_->version == data.version) {
            log(debug, "[SUPPORTERS] Version {} unchanged, no emit needed", data.version);
            co_return;
        }
        // Versions are compared for equality, not order, so a lower one also replaces the copy.
        log(debug, "[SUPPORTERS] Version changed: {} -> {}, storing and emitting", old, data.version);
        cache_ = data;
    }
    log(debug, "[SUPPORTERS] Emitting supporters_updated event to frontend");
    // `data` refers to this coroutine's own fetched document, not to the cache, so it is read here
    // without the lock.
    if (auto sent = ipc::emit::supporters_updated(app_, data); !sent.ok())
        log(warn, "[SUPPORTERS] Failed to emit supporters_updated: {}", sent.error());
}

}  // namespace vam

namespace vam::services::supporters_service {

Result<std::optional<SupportersData>> get_cached_supporters_data(ipc::State<SupportersService> service) {
    return service->cached();
}

}  // namespace vam::services::supporters_service
