#pragma once
// The sponsors and affiliate partners the maker publishes in sponsor_partner.json: fetched at start
// and hourly, the last accepted copy kept in memory, and pushed to the pages as
// sponsor_partner_updated whenever its written form changes. Nothing is stored.
#include <mutex>
#include <optional>

#include "model/web_services.hpp"
#include "services/community_list_service.hpp"

namespace vam {

class SponsorPartnerService : public CommunityListService {
  public:
    SponsorPartnerService(std::shared_ptr<DbConn> db, ipc::AppHandle app);

    // One fetch; a document whose written form differs from the copy replaces it and is pushed.
    [[nodiscard]] awaitable<void> fetch_and_update() override;
    std::optional<SponsorPartnerData> cached() const;

  private:
    mutable std::mutex m_;
    std::optional<SponsorPartnerData> cache_;
};

}  // namespace vam

namespace vam::services::sponsor_partner_service {

Result<std::optional<SponsorPartnerData>> get_cached_sponsor_partner_data(
    ipc::State<SponsorPartnerService> service);

}  // namespace vam::services::sponsor_partner_service
