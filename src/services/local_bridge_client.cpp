/*
 * Exchanges single requests with a server plugin over a named pipe, one fresh connection per
 * request, and turns the replies into results. The endpoint lookups read the plugin's config for
 * the pipe name and token. The operation functions all go through bridge_request, which opens the
 * pipe with retries, checks who serves it, reads a greeting, writes one request line and reads one
 * reply line. bridge_heartbeat runs the same exchange on a blocking thread under a time limit and
 * sorts the result into an outcome, partly by the wording of the error text. HeartbeatTracker is
 * its memory between calls: it holds, under a mutex, when a profile's heartbeat last overran its
 * limit.
 */
#include "services/local_bridge_client.hpp"

#include "logging/log.hpp"
#include "platform/named_pipe.hpp"
#include "runtime/deadline.hpp"
#include "runtime/runtime.hpp"
#include "services/local_bridge_config.hpp"
#include "utils/ini_encoding.hpp"

namespace vam {

namespace {

constexpr const char* kLocalBridgeClientLog = "services::local_bridge_client";
using BridgeClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Counts all tries, the first included, so at most two waits lie between them: two busy waits that
// time out add about 4000 ms to the opening. The log texts below spell out the 3.
constexpr int kOpenAttempts = 3;
constexpr milliseconds kNotFoundPause{150};
constexpr milliseconds kBusyWait{2000};
constexpr std::size_t kReadBuffer = 8192;
// A heartbeat's exchange may run this much past the caller's limit before it gives up by itself.
constexpr milliseconds kHeartbeatGrace{5000};

// Keeps an absent value apart from an empty one in messages.
std::string debug_option(const std::optional<std::string>& v) {
    if (!v) return "None";
    std::string out = "Some(";
    json_write_escaped(out, *v);
    return out + ")";
}

// Text of nothing but blanks gives an empty string. For " ok\r\n", b is 1 and e is 2, so two
// characters are kept.
std::string trimmed(std::string_view s) {
    auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return "";
    auto e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}

// Lines through one buffer, so bytes that follow the greeting stay for the reply.
class LineReader {
  public:
    // The buffer gets its full size here because read_some writes straight into its storage. The
    // stream is only referenced and must outlive the reader.
    explicit LineReader(platform::PipeStream& stream) : stream_(stream) { buf_.resize(kReadBuffer); }

    // The line with its line feed (when one came); empty at the end of the stream.
    Result<std::string> read_line(BridgeClock::time_point deadline) {
        // Collects across reads, since a line may arrive in pieces or be longer than the buffer.
        // If one read delivers "a\nb", this call returns "a\n" and leaves pos_ at 2 and len_ at 3,
        // so the next call starts with "b" and reads on for the rest.
        std::string line;
        for (;;) {
            if (pos_ < len_) {
                auto start = buf_.data() + pos_;
                auto* nl = static_cast<const char*>(std::memchr(start, '\n', len_ - pos_));
                std::size_t take = nl ? static_cast<std::size_t>(nl - start) + 1 : len_ - pos_;
                line.append(start, take);
                pos_ += take;
                if (nl) return line;
            }
            auto got = stream_.read_some(buf_.data(), buf_.size(), deadline);
            if (!got.ok()) return err(got.error());
            // At the end of the stream an unfinished line is returned as it stands, without a line
            // feed, and is not an error.
            if (*got == 0) return line;
            // Reached only once the buffer is used up, so the new bytes overwrite nothing unread.
            pos_ = 0;
            len_ = *got;
        }
    }

  private:
    platform::PipeStream& stream_;
    std::string buf_;
    // The unread bytes are those from pos_ up to len_; when the two are equal the buffer needs a
    // refill.
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
};

// Either the stream is set, or error says why the last try failed.
struct OpenOutcome {
    std::optional<platform::PipeStream> stream;
    std::string error;
};

// Retries only a pipe that is missing or busy, as both states can pass.
OpenOutcome open_with_retries(const std::string& path) {
    for (int attempt = 1;; ++attempt) {
        auto opened = platform::open_pipe(path);
        if (opened.stream) return {std::move(opened.stream), {}};
        auto fail = "Failed to connect to pipe '" + path + "': " + opened.error.text;
        // Tested before the pauses, so the last failure is reported without another wait.
        if (attempt >= kOpenAttempts) return {std::nullopt, fail};
        if (opened.error.kind == platform::PipeOpenError::NotFound) {
            VAM_LOG_DEBUG(kLocalBridgeClientLog,
                          "[LocalBridge] Pipe not found (attempt {}/3), retrying in 150ms", attempt);
            std::this_thread::sleep_for(kNotFoundPause);
        } else if (opened.error.kind == platform::PipeOpenError::Busy) {
            VAM_LOG_DEBUG(
                kLocalBridgeClientLog,
                "[LocalBridge] Pipe busy (attempt {}/3), waiting up to {}ms for pipe to become available",
                attempt, kBusyWait.count());
            auto waited = platform::wait_pipe(path, kBusyWait);
            // No error means the pipe came free. It still has to be opened, which may fail again,
            // so this round counts as an attempt.
            if (!waited) continue;
            if (waited->kind == platform::PipeOpenError::NotFound) {
                VAM_LOG_DEBUG(kLocalBridgeClientLog,
                              "[LocalBridge] Pipe disappeared during wait (attempt {}/3), retrying in 150ms",
                              attempt);
                std::this_thread::sleep_for(kNotFoundPause);
            } else {
                // The wait has already used up its time, so the next attempt follows without a
                // further pause.
                VAM_LOG_WARN(kLocalBridgeClientLog,
                             "[LocalBridge] WaitNamedPipe timed out after {}ms (attempt {}/3)",
                             kBusyWait.count(), attempt);
            }
        } else {
            return {std::nullopt, fail};
        }
    }
}

// For operations whose reply carries nothing of use: a refusal by the plugin has already become an
// error in bridge_request.
Status send_op(const BridgeEndpoint& endpoint, std::string_view op,
               const std::optional<std::string>& message) {
    auto reply = bridge_request(endpoint, op, message);
    if (!reply.ok()) return err(reply.error());
    return {};
}

bool contains(std::string_view text, std::string_view word) {
    return text.find(word) != std::string_view::npos;
}

}  // namespace

std::string bridge_pipe_path(std::string_view pipe_name) {
    return std::string(platform::kPipePrefix) + std::string(pipe_name);
}

// Takes the server id from the config as it is; bridge_endpoint_for also checks that it belongs to
// a given profile.
std::optional<BridgeEndpoint> bridge_endpoint_from_config(const std::filesystem::path& install_path) {
    auto config = load_bridge_plugin_config(install_path);
    if (!config) return std::nullopt;
    return BridgeEndpoint{kBridgePipePrefix + config->server_uuid, config->token};
}

// Gives nothing when the config names another server, so a profile can't address a plugin that
// isn't its own.
std::optional<BridgeEndpoint> bridge_endpoint_for(const std::filesystem::path& install_path,
                                                  std::string_view profile_uuid) {
    auto config = load_bridge_plugin_config(install_path);
    if (!config || config->server_uuid != profile_uuid) return std::nullopt;
    return BridgeEndpoint{kBridgePipePrefix + config->server_uuid, config->token};
}

// The error texts are part of the contract: bridge_heartbeat searches them for words such as
// "Failed to connect" and "timeout", so rewording one can change the outcome it reports.
Result<PipeResponse> bridge_request(const BridgeEndpoint& endpoint, std::string_view op,
                                    const std::optional<std::string>& message, milliseconds timeout) {
    std::string path = bridge_pipe_path(endpoint.pipe_name);
    auto opened = open_with_retries(path);
    if (!opened.stream) return err(opened.error);
    platform::PipeStream& stream = *opened.stream;
    // The clock starts after the pipe is open, so retries don't count against the timeout.
    // Greeting, write and reply then share this one deadline.
    auto deadline = BridgeClock::now() + timeout;

    // The token goes only to a plugin running as this user: another account could otherwise serve a
    // pipe of that name and collect it.
    auto same_user = stream.peer_is_same_user();
    if (!same_user.ok()) return err("Failed to connect to pipe '" + path + "': " + same_user.error());
    if (!*same_user)
        return err("Failed to connect to pipe '" + path + "': the pipe is served by another user's process");

    LineReader reader(stream);
    // The greeting is optional: a failed read, an empty line or unreadable text doesn't stop the
    // request. Time spent waiting for it is lost to the steps after it.
    if (auto greeting = reader.read_line(deadline); greeting.ok() && !greeting->empty()) {
        if (auto hello = parse_pipe_response(*greeting); hello.ok() && hello->event != "connected")
            VAM_LOG_WARN(kLocalBridgeClientLog, "[LocalBridge] Unexpected handshake event: {}",
                         debug_option(hello->event));
    }

    std::string request_id = new_request_id();
    std::string line = write_pipe_request(endpoint.token, op, request_id, message);
    if (auto written = stream.write_all(line, deadline); !written.ok())
        return err("Failed to write to pipe: " + written.error());

    auto reply_line = reader.read_line(deadline);
    if (!reply_line.ok()) return err("Failed to read response from pipe: " + reply_line.error());
    // Checked before the reply is parsed or quoted in a log or error text.
    if (!utils::is_valid_utf8(*reply_line))
        return err("Failed to read response from pipe: stream did not contain valid UTF-8");
    if (op == "players")
        VAM_LOG_DEBUG(kLocalBridgeClientLog, "[LocalBridge] Raw players response: {}", trimmed(*reply_line));

    auto reply = parse_pipe_response(*reply_line);
    if (!reply.ok()) return err("Failed to parse response '" + trimmed(*reply_line) + "': " + reply.error());
    // A reply without an id fails here too, because an empty optional never equals a string.
    if (reply->request_id != request_id)
        return err("Request ID mismatch: expected '" + request_id + "', got '" +
                   debug_option(reply->request_id) + "'");
    // The ok field is the plugin's verdict, while reply.ok() above only says that the line could
    // be parsed.
    if (!reply->ok) return err("Plugin returned error: " + reply->error.value_or("unknown"));
    return std::move(reply).value();
}

Result<std::vector<PlayerInfo>> bridge_get_players(const BridgeEndpoint& endpoint) {
    VAM_LOG_DEBUG(kLocalBridgeClientLog, "[LocalBridge] Getting player list from {}", endpoint.pipe_name);
    auto reply = bridge_request(endpoint, "players", std::nullopt);
    if (!reply.ok()) return err(reply.error());
    // A reply without a player list counts as no players, not as a failure.
    return reply->players.value_or(std::vector<PlayerInfo>{});
}

// Reads the config anew on each call, and reports a missing config and one for another server with
// the same error.
Status bridge_save_world(const std::filesystem::path& install_path, std::string_view profile_uuid) {
    auto endpoint = bridge_endpoint_for(install_path, profile_uuid);
    if (!endpoint) return err("Local Bridge is not enabled");
    VAM_LOG_DEBUG(kLocalBridgeClientLog, "[LocalBridge] Saving world via {}", endpoint->pipe_name);
    return send_op(*endpoint, "saveworld", std::nullopt);
}

Status bridge_ping(const BridgeEndpoint& endpoint) {
    VAM_LOG_DEBUG(kLocalBridgeClientLog, "[LocalBridge] Sending ping to {}", endpoint.pipe_name);
    return send_op(endpoint, "ping", std::nullopt);
}

// Success means that the plugin accepted the request, not that the server has stopped.
Status bridge_shutdown(const BridgeEndpoint& endpoint) {
    VAM_LOG_DEBUG(kLocalBridgeClientLog, "[LocalBridge] Shutting down server via {}", endpoint.pipe_name);
    return send_op(endpoint, "shutdown", std::nullopt);
}

Status bridge_broadcast(const BridgeEndpoint& endpoint, const std::string& text) {
    VAM_LOG_DEBUG(kLocalBridgeClientLog, "[LocalBridge] Broadcasting message to {}", endpoint.pipe_name);
    return send_op(endpoint, "broadcast", text);
}

Status bridge_server_chat(const BridgeEndpoint& endpoint, const std::string& text) {
    VAM_LOG_DEBUG(kLocalBridgeClientLog, "[LocalBridge] Sending server chat to {}", endpoint.pipe_name);
    return send_op(endpoint, "serverchat", text);
}

// A mark lapses by age alone: past the window this returns false although the entry stays, and
// tracked still returns true.
bool HeartbeatTracker::in_flight(const std::string& profile_uuid) {
    std::lock_guard l(m_);
    auto it = entries_.find(profile_uuid);
    return it != entries_.end() && now_() - it->second < kHeartbeatInFlightWindow;
}

// Marking again restarts the window.
void HeartbeatTracker::mark_in_flight(const std::string& profile_uuid) {
    std::lock_guard l(m_);
    entries_[profile_uuid] = now_();
}

void HeartbeatTracker::end(const std::string& profile_uuid) {
    std::lock_guard l(m_);
    entries_.erase(profile_uuid);
}

bool HeartbeatTracker::tracked(const std::string& profile_uuid) {
    std::lock_guard l(m_);
    return entries_.count(profile_uuid) > 0;
}

void end_heartbeat_tracking(HeartbeatTracker& tracker, const std::string& profile_uuid) {
    tracker.end(profile_uuid);
}

// An overrun marks the profile, and later calls return InFlight until the window has passed. The
// next exchange that finishes in time, even with an error, clears the mark.
[[nodiscard]] awaitable<HeartbeatOutcome> bridge_heartbeat(HeartbeatTracker& tracker,
                                                           std::filesystem::path install_path,
                                                           std::string profile_uuid, milliseconds limit) {
    if (tracker.in_flight(profile_uuid)) co_return heartbeat::InFlight{};
    auto endpoint = bridge_endpoint_for(install_path, profile_uuid);
    if (!endpoint) co_return heartbeat::PipeUnavailable{};

    // The wait gives up at the limit; the exchange's own deadline frees its blocking thread a little later.
    using Outcome = Result<PipeResponse>;
    // The outer optional lets the result outlive the try block; the inner one is empty when the
    // limit passed first.
    std::optional<std::optional<Outcome>> finished;
    try {
        finished.emplace(co_await blocking_with_deadline(
            [ep = *endpoint, limit] {
                // The endpoint is captured by value because this work may run on after the wait
                // was given up. With a limit of 10000 ms the exchange itself gets 15000 ms.
                return bridge_request(ep, "heartbeat", std::nullopt, limit + kHeartbeatGrace);
            },
            limit));
    } catch (const std::exception& e) {
        tracker.end(profile_uuid);
        co_return heartbeat::Failed{std::string("Thread panic: ") + e.what()};
    } catch (...) {
        tracker.end(profile_uuid);
        co_return heartbeat::Failed{"Thread panic: unknown"};
    }
    if (!*finished) {
        tracker.mark_in_flight(profile_uuid);
        co_return heartbeat::Frozen{};
    }
    tracker.end(profile_uuid);
    const Outcome* result = &**finished;

    if (result->ok()) {
        const PipeResponse& reply = result->value();
        // Tested before gc_recent, so a reply with both flags counts as still starting.
        if (reply.starting.value_or(false)) {
            VAM_LOG_DEBUG(kLocalBridgeClientLog, "[LocalBridge] Server is still starting up");
            co_return heartbeat::StillStarting{};
        }
        if (reply.gc_recent.value_or(false)) {
            auto ms = reply.gc_duration_ms.value_or(0);
            VAM_LOG_INFO(
                kLocalBridgeClientLog,
                "[LocalBridge] Heartbeat healthy after game-thread stall ({}ms) - GC/loading detected", ms);
            co_return heartbeat::HealthyAfterStall{ms};
        }
        co_return heartbeat::Healthy{};
    }
    // Timeout words are looked for first and match only in these two spellings. "Plugin returned
    // error: timeout" gives Frozen, while "Request ID mismatch" matches neither list and ends as
    // Failed.
    const std::string& text = result->error();
    if (contains(text, "timeout") || contains(text, "Timeout")) {
        VAM_LOG_INFO(kLocalBridgeClientLog,
                     "[LocalBridge] Plugin returned timeout error - game thread is frozen");
        co_return heartbeat::Frozen{};
    }
    for (const char* word :
         {"Failed to connect", "not found", "No such file", "does not exist", "pipe busy"}) {
        if (contains(text, word)) {
            VAM_LOG_DEBUG(kLocalBridgeClientLog, "[LocalBridge] Heartbeat pipe not available: {}", text);
            co_return heartbeat::PipeUnavailable{};
        }
    }
    co_return heartbeat::Failed{text};
}

// The names are picked by the variant's index, so their order must follow that of its
// alternatives.
std::string heartbeat_outcome_name(const HeartbeatOutcome& outcome) {
    static const char* names[] = {"Healthy", "HealthyAfterStall", "Frozen",       "PipeUnavailable",
                                  "Failed",  "InFlight",          "StillStarting"};
    return names[outcome.index()];
}

}  // namespace vam
