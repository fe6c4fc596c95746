/*
 * Runs a loop that calls the derived class's fetch_and_update() once per period, and gives it the
 * download it builds on. fetch_body() asks file_address() for the URL, sends the request and
 * returns the body or an error text. Each start() issues a ticket from generation_, and a loop
 * goes on only while its ticket is current.
 */
#include "services/community_list_service.hpp"

#include "services/alert_service.hpp"
#include "services/release_addresses.hpp"

namespace vam {

CommunityListService::CommunityListService(std::shared_ptr<DbConn> db, ipc::AppHandle app, std::string module,
                                           std::string tag, std::string file)
    : log_(logging::module_logger(module)),
      tag_(std::move(tag)),
      app_(std::move(app)),
      db_(std::move(db)),
      file_(std::move(file)) {}

void CommunityListService::start() {
    spawn(run(generation_.start()), "community list loop");
}

// The generation ends first and the wake follows, so the woken loop finds its ticket out of date
// instead of going back to wait.
void CommunityListService::stop() {
    generation_.stop();
    wake_->wake();
}

awaitable<void> CommunityListService::run(LoopGeneration::Ticket ticket) {
    auto self = shared_from_this();
    ++active_loops_;
    // Lowers the count however the coroutine ends. It is declared after `self`, so it is destroyed
    // while the service is still held.
    struct Ended {
        std::atomic<int>& loops;
        ~Ended() { --loops; }
    } ended{active_loops_};
    log(spdlog::level::info, "{} Service started", tag_);
    PeriodicSchedule schedule{period, MissedTicks::Skip};
    schedule.wake = wake_;
    co_await run_periodically(
        std::move(schedule), [ticket] { return ticket.current(); },
        [self]() -> awaitable<void> { co_await self->fetch_and_update(); });
}

// A failed settings read falls back to the default base. An empty base gives an empty address,
// which fetch_body() turns into an error before any request is made.
awaitable<std::string> CommunityListService::file_address() {
    auto base = co_await with_db(db_, [](database::Connection& c) -> Result<std::string> {
        return setting_or(c, kCommunityContentBaseSetting, default_community_content_base_url());
    });
    const std::string chosen = base.ok() ? *base : std::string(default_community_content_base_url());
    co_return chosen.empty() ? std::string() : join_address(chosen, "main/" + file_);
}

awaitable<Result<std::string>> CommunityListService::fetch_body() {
    const std::string url = co_await file_address();
    if (url.empty()) co_return err("Request failed: no address configured");
    HttpRequest request;
    request.url = url;
    request.timeout = request_timeout;
    // The lists are shown as they come: only over HTTPS (or to this machine).
    request.https_only = true;
    auto response = co_await http_.send_async(std::move(request));
    if (!response.ok()) co_return err("Request failed: " + response.error());
    if (!response->is_success()) co_return err("HTTP error: " + http_status_text(response->status));
    co_return std::move(response->body);
}

}  // namespace vam
