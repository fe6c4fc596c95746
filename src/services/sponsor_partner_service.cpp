/*
 * Keeps one in-memory copy of the fetched document and tells the pages when it changes.
 * `fetch_and_update` downloads without the lock, compares and stores under it, and emits after
 * letting it go. `cached` and the command built on it read the same copy under the same lock.
 */
#include "services/sponsor_partner_service.hpp"

#include "ipc/event_list.hpp"

namespace vam {

using spdlog::level::debug;
using spdlog::level::warn;

SponsorPartnerService::SponsorPartnerService(std::shared_ptr<DbConn> db, ipc::AppHandle app)
    : CommunityListService(std::move(db), std::move(app), "services::sponsor_partner_service",
                           "[SPONSOR_PARTNER]", "sponsor_partner.json") {}

// Returned by value, so the caller's data stays whole while a later fetch replaces the copy.
std::optional<SponsorPartnerData> SponsorPartnerService::cached() const {
    std::lock_guard l(m_);
    return cache_;
}

awaitable<void> SponsorPartnerService::fetch_and_update() {
    log(debug, "[SPONSOR_PARTNER] Fetching sponsor/partner data from GitHub...");
    auto fetched = co_await fetch_document<SponsorPartnerData>();
    // A failed fetch leaves the earlier copy in place and emits nothing.
    if (!fetched.ok()) {
        log(warn, "[SPONSOR_PARTNER] Failed to fetch sponsor/partner data: {}", fetched.error());
        co_return;
    }
    const SponsorPartnerData& data = *fetched;
    log(debug, "[SPONSOR_PARTNER] Fetched OK — sponsors={}, affiliates={}", data.sponsors.size(),
        data.affiliates_partners.size());
    {
        // Taken only after the awaited fetch, so the mutex is never held across a suspension.
        std::lock_guard l(m_);
        // Compared as the pages get it: white space and unread keys of the file never count, the
        // order of the entries does.
        if (cache_ && json_write(to_json(*cache_)) == json_write(to_json(data))) {
            log(debug, "[SPONSOR_PARTNER] Data unchanged, no emit needed");
            co_return;
        }
        log(debug, "[SPONSOR_PARTNER] Data changed, storing and emitting");
        // Stored before the event goes out, so a page that answers it by asking for the cached
        // data finds this document. The first accepted document gets here even with empty lists.
        cache_ = data;
    }
    log(debug, "[SPONSOR_PARTNER] Emitting sponsor_partner_updated event to frontend");
    if (auto sent = ipc::emit::sponsor_partner_updated(app_, data); !sent.ok())
        log(warn, "[SPONSOR_PARTNER] Failed to emit sponsor_partner_updated: {}", sent.error());
}

}  // namespace vam

namespace vam::services::sponsor_partner_service {

Result<std::optional<SponsorPartnerData>> get_cached_sponsor_partner_data(
    ipc::State<SponsorPartnerService> service) {
    return service->cached();
}

}  // namespace vam::services::sponsor_partner_service
