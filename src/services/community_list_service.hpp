#pragma once
// What the supporters and the sponsor/partner services share: one JSON file of the maker's community
// repository, fetched at start and then every hour, each fetch handed to the service's own change
// test. The loop runs until stop(); a failed fetch only waits for the next hour.
#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "logging/log.hpp"
#include "model/json_text.hpp"
#include "runtime/periodic.hpp"
#include "runtime/result.hpp"
#include "runtime/runtime.hpp"
#include "services/http_client.hpp"

namespace vam {

class CommunityListService : public std::enable_shared_from_this<CommunityListService> {
  public:
    static constexpr std::chrono::seconds kPeriod{3600};
    static constexpr std::chrono::seconds kRequestTimeout{15};

    // `module` names the service's logger, `tag` begins every log line ("[SUPPORTERS]"); `file` is the
    // file's name on branch "main".
    CommunityListService(std::shared_ptr<DbConn> db, ipc::AppHandle app, std::string module, std::string tag,
                         std::string file);
    virtual ~CommunityListService() = default;
    CommunityListService(const CommunityListService&) = delete;
    CommunityListService& operator=(const CommunityListService&) = delete;

    // Spawns the loop: a fetch at once, then one each period. A second start replaces the first loop.
    void start();
    // Ends the loop at its next check and cuts its wait short; a fetch under way is not waited for.
    void stop();
    bool running() const { return generation_.running(); }
    // A loop is still under way (a stopped one ends once its current fetch has).
    bool loop_active() const { return active_loops_.load() > 0; }

    [[nodiscard]] virtual awaitable<void> fetch_and_update() = 0;

    // Tests shorten the hour and the request's limit.
    std::chrono::milliseconds period = kPeriod;
    std::chrono::milliseconds request_timeout = kRequestTimeout;

  protected:
    // The file read as a Doc; fails with "Request failed: ", "HTTP error: " or "Failed to parse JSON: "
    // and the cause.
    template <class Doc>
    [[nodiscard]] awaitable<Result<Doc>> fetch_document() {
        VAM_CO_TRY(auto body, co_await fetch_body());
        auto doc = json_read_text<Doc>(body);
        if (!doc.ok()) co_return err("Failed to parse JSON: " + doc.error());
        co_return std::move(*doc);
    }

    template <class... Args>
    void log(spdlog::level::level_enum level, fmt::format_string<logging::logged_t<Args>...> format,
             const Args&... args) const {
        if (log_->should_log(level)) logging::write(log_, level, format, args...);
    }

    spdlog::logger* const log_;
    const std::string tag_;
    ipc::AppHandle app_;

  private:
    [[nodiscard]] awaitable<Result<std::string>> fetch_body();
    [[nodiscard]] awaitable<std::string> file_address();
    [[nodiscard]] awaitable<void> run(LoopGeneration::Ticket ticket);

    std::shared_ptr<DbConn> db_;
    const std::string file_;
    HttpClient http_;
    LoopGeneration generation_;
    std::atomic<int> active_loops_{0};
    std::shared_ptr<WakeSignal> wake_ = std::make_shared<WakeSignal>();
};

}  // namespace vam
