#pragma once
// The beta testers and donators the maker publishes in supporters.json: fetched at start and hourly,
// the last accepted copy kept in memory, and pushed to the pages as supporters_updated when its
// VERSION marker changes. Nothing is stored.
#include <mutex>
#include <optional>

#include "model/web_services.hpp"
#include "services/community_list_service.hpp"

namespace vam {

class SupportersService : public CommunityListService {
  public:
    SupportersService(std::shared_ptr<DbConn> db, ipc::AppHandle app);

    // One fetch; a new VERSION replaces the copy and is pushed, the same VERSION changes nothing.
    [[nodiscard]] awaitable<void> fetch_and_update() override;
    // The copy of the last accepted document; none before the first.
    std::optional<SupportersData> cached() const;

  private:
    mutable std::mutex m_;
    std::optional<SupportersData> cache_;
};

}  // namespace vam

namespace vam::services::supporters_service {

Result<std::optional<SupportersData>> get_cached_supporters_data(ipc::State<SupportersService> service);

}  // namespace vam::services::supporters_service
