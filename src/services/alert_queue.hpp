#pragma once
// The queue of status alerts: repeats of one server's status inside the de-duplication window are
// dropped, the rest wait in arrival order for the one processor task, which renders each from the
// profile's alert settings, the alert type's template and the Discord look, and posts it to the
// profile's webhooks, one at a time, retrying an alert that reached none. Its progress goes to the
// standard output and error streams, not to the log.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "database/alerts.hpp"
#include "ipc/command.hpp"
#include "runtime/clock.hpp"
#include "services/alert_service.hpp"
#include "services/alert_sink.hpp"

namespace vam {

// What alerts need of the automatic update service; the service registers itself under this type.
struct UpdateAlertContext {
    std::string update_type;  // "game", "mods" or "combined"
    std::vector<std::string> mods;
    std::optional<std::string> trigger_source;
};
struct UpdateSessionProgress {
    std::string update_type;
    std::optional<std::string> updated_mods;  // JSON list of ModUpdateInfo
};
class UpdateAlertInfo {
  public:
    virtual ~UpdateAlertInfo() = default;
    virtual bool has_active_session(const std::string& profile_uuid) const = 0;
    virtual std::optional<UpdateSessionProgress> get_session_progress(
        const std::string& profile_uuid) const = 0;
    virtual std::optional<UpdateAlertContext> get_alert_context(const std::string& profile_uuid) const = 0;
};

// The values of "{game_update}" and "{mod_update}". Only "server_updating" alerts ask the update
// service; texts come from the appearance's placeholder columns, with built-in defaults.
std::pair<std::string, std::string> enrich_update_placeholders(
    const ipc::AppHandle& app, const std::string& profile_uuid, const std::string& alert_type,
    const std::optional<database::DiscordAppearanceSettings>& appearance);

// The alert type of a status; none for Verifying, which sends nothing.
std::optional<std::string> alert_type_for(ServerStatus status);

class AlertQueue : public AlertSink, public std::enable_shared_from_this<AlertQueue> {
  public:
    struct Options {
        std::uint64_t dedup_window_secs = 10;
        std::uint64_t rate_limit_ms = 100;
        std::chrono::milliseconds batch_spacing{500};  // between two deliveries of one batch
        // The wait before the given attempt (2 or 3): 2 to that power in seconds.
        std::function<std::chrono::milliseconds(std::uint8_t)> retry_delay;
        // Wall clock of the de-duplication window.
        Clock clock;
        // One printed line; `error` selects the error stream.
        std::function<void(bool error, const std::string& line)> print;
        // The reason of the server's shutdown in progress, for "server_stopping" alerts (none set: the
        // application's shutdown sessions).
        std::function<std::optional<std::string>(const std::string& tracking_id)> shutdown_reason;
        // Bounds of each webhook request.
        std::chrono::milliseconds connect_timeout{5000};
        std::chrono::milliseconds request_timeout{15000};
    };

    AlertQueue();
    explicit AlertQueue(Options options);

    void enqueue(QueuedAlert alert) override;
    void clear_dedup(const std::string& tracking_id) override;

    // Starts the processor task once; it reads the shared DbConn (and the update service, when
    // registered) of `app`. Later calls do nothing.
    void start(ipc::AppHandle app);
    // Ends the processor at its next wait; alerts still waiting are dropped.
    void stop();

    std::size_t pending_size() const;
    // One delivery attempt of one alert: none when it went out, why when there was nothing to send
    // (no destination, alerts off, a status without alert), or the error that makes it a retry.
    [[nodiscard]] awaitable<Result<std::optional<std::string>>> deliver(ipc::AppHandle app,
                                                                        QueuedAlert alert);

  private:
    [[nodiscard]] awaitable<void> run_processor(ipc::AppHandle app);
    [[nodiscard]] awaitable<bool> wait(std::chrono::milliseconds d);  // false once stopped
    [[nodiscard]] awaitable<bool> wait_for_wake();
    void print(bool error, const std::string& line) const;

    Options options_;
    mutable std::mutex pending_m_;
    std::deque<QueuedAlert> pending_;
    std::mutex last_m_;
    std::map<std::string, std::chrono::system_clock::time_point> last_enqueued_;

    asio::strand<asio::io_context::executor_type> strand_;
    asio::steady_timer wake_timer_;
    asio::steady_timer sleep_timer_;
    std::atomic<bool> wake_pending_{false};
    std::atomic<bool> stopped_{false};
    std::atomic<bool> started_{false};
};

// Builds the one queue, registers it as the AlertQueue and as the AlertSink the status service takes,
// and starts its processor.
std::shared_ptr<AlertQueue> build_alert_queue(const ipc::AppHandle& app);

}  // namespace vam
