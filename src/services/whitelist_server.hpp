#pragma once
// The admin-list file server: a loopback HTTP server from which the game servers on this machine
// fetch their allowed-cheater list, cosmetic whitelist and dynamic configuration, their own (by
// server UUID) or their global group's:
//
//   GET|HEAD /server/{server_uuid}/{filename}    GET|HEAD /global/{group_name}/{filename}
//
// Every other request gets 404 with an empty body. A Host other than the loopback names with the
// bound port gets 403, so that a page of another site cannot read the lists through a name it
// points at 127.0.0.1. Files are opened without leaving their folder: a link out of it gets 404.
// The server only reads files, sends their text unchanged and prints one line per refused or failed
// request to standard error (never to the log).
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/beneath_read.hpp"
#include "runtime/asio.hpp"
#include "runtime/result.hpp"
#include "utils/install_paths.hpp"

namespace vam {

// The installation folder of each registered server UUID (compared exactly), in memory only.
// Serving threads only read it, side by side.
struct ServerRegistry {
    std::shared_mutex m;
    std::unordered_map<std::string, std::string> folders;
};

// The application database's path, for the lookup of servers that were never registered, and the
// answers of those lookups (found or not), each kept for `keep` so that a game server polling its
// lists does not open the database on every request. Setting the path forgets them.
struct DatabasePathSlot {
    struct Lookup {
        std::optional<std::string> folder;
        std::chrono::steady_clock::time_point at;
    };
    std::shared_mutex m;  // shared by the readers of `lookups`
    std::optional<std::string> path;
    std::unordered_map<std::string, Lookup> lookups;
    std::chrono::milliseconds keep{30000};
};

// What every request handler of one run of the server shares.
struct ServerConfig {
    std::shared_ptr<ServerRegistry> registry;
    std::shared_ptr<DatabasePathSlot> database_path;
    // The ShooterGame folder of each installation, so that a request does not list the folder.
    std::shared_ptr<utils::ShooterGameDirCache> game_dirs = std::make_shared<utils::ShooterGameDirCache>();
};

struct WhitelistServerSettings {
    std::chrono::milliseconds request_timeout{5000};     // the request head must arrive within it
    std::chrono::milliseconds keep_alive{5000};          // an idle connection is closed after it
    std::chrono::milliseconds disconnect_timeout{1000};  // for the client to close after our close
    std::chrono::milliseconds stop_cap{30000};           // requests in progress at a stop may run this long
    unsigned threads = 0;  // serving threads, at least 2; 0: one per processor the process may use.
                           // One more thread accepts.
};

// A running HTTP server. Its worker threads keep it alive until it has ended; dropping the handle
// does not stop it, and the threads are joined by join() (or, when nobody joined them, by the last
// of them to let the server go).
class WhitelistHttpServer {
  public:
    struct Impl;
    // `on_end` runs once, on a worker thread, after the server has ended: with the error text when
    // it ended by a failure. Binding failure: "Failed to bind to port P: <system text>".
    static Result<std::shared_ptr<WhitelistHttpServer>> start(
        std::uint16_t port, ServerConfig config, std::function<void(std::optional<std::string>)> on_end,
        WhitelistServerSettings settings = {});
    // The bound port (the free port chosen for 0).
    std::uint16_t port() const;
    // Stops accepting, closes idle connections and lets requests in progress finish (at most the
    // stop cap); returns at once.
    void stop();
    // Waits until the server has ended (on_end has run) and its worker threads are joined; it does
    // not stop the server. On one of those threads (on_end itself) it returns false at once, so
    // that no thread waits for itself: another thread joins them later.
    bool join();
    // Whether the server has ended and on_end has run: join() then only waits for the threads to exit.
    bool ended() const;

    explicit WhitelistHttpServer(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

  private:
    std::shared_ptr<Impl> impl_;
};

// The record of the server: whether it runs and on which port (8080 before any start).
struct WhitelistServerState {
    std::uint16_t port = 8080;
    bool running = false;
};

// The four stores of the file server, one registered object: the state, the registry, the handle
// of the running server and the database path. Lock order: state before handle, registry before
// database path. Its destruction stops the running server and joins the threads of every server it
// started.
struct WhitelistServerStores {
    WhitelistServerStores() = default;
    WhitelistServerStores(const WhitelistServerStores&) = delete;
    WhitelistServerStores& operator=(const WhitelistServerStores&) = delete;
    ~WhitelistServerStores();

    std::mutex state_mutex;
    WhitelistServerState state;
    // Servers stopped but not yet joined, so that a stop returns at once (under state_mutex).
    std::vector<std::shared_ptr<WhitelistHttpServer>> stopped;
    bool closed = false;  // the application is ending: no further start (under state_mutex)
    std::shared_ptr<ServerRegistry> registry = std::make_shared<ServerRegistry>();
    std::mutex handle_mutex;
    std::shared_ptr<WhitelistHttpServer> handle;
    std::shared_ptr<DatabasePathSlot> database_path = std::make_shared<DatabasePathSlot>();
    WhitelistServerSettings settings;
};

namespace whitelist_server {

// The three files served, by exact name.
bool is_served_file(std::string_view name);
// A group name the server accepts: 1 to 64 bytes, no "..", slash or backslash, and only Unicode
// letters and digits, blanks, "-" and "_".
bool is_safe_group_name(std::string_view name);
// A Host header naming this server: "127.0.0.1" or "localhost" (any case) with ":port"; without
// the port only when it is 80.
bool is_own_host(std::string_view host, std::uint16_t port);
// The installation folder of a server UUID: the registry's (the lock held only to copy it), else
// the profiles table of the database file, opened read-only for the lookup, whose answer is kept.
std::optional<std::string> resolve_server_install_path(const ServerConfig& config, const std::string& uuid);
// The same without waiting: the registry's folder or a kept lookup; nullopt (outer) when only the
// database, or a lock another request holds, can answer.
std::optional<std::optional<std::string>> known_server_install_path(const ServerConfig& config,
                                                                    const std::string& uuid);

// What one serving thread remembers of the server list files it has read, by installation folder
// and file name: the file's place below the folder (the ShooterGame folder as the installation
// spelled it), and for a small file left unchanged for a while, its stamp and its text. A list
// asked for again then costs one look at its path, with no lock: the same stamp serves the kept
// text, anything else reads the file again. A folder swapped under the same path shows as another
// file at once. One thread uses it at a time.
class ServedFiles {
  public:
    // A file changed less than `settle` ago is not kept (the file system's clock is coarse).
    explicit ServedFiles(std::chrono::nanoseconds settle = std::chrono::seconds(2)) : settle_(settle) {}

    struct Entry {
        std::string relative;                        // "<ShooterGame>/Saved/<file>"
        std::string path;                            // the installation folder joined with `relative`
        std::optional<platform::FileVersion> stamp;  // set while `text` is the file's
        std::string text;
    };
    // The kept text of the file when its stamp is still the same.
    const std::string* unchanged(std::string_view folder, std::string_view file);
    Entry* find(std::string_view folder, std::string_view file);
    Entry& remember(std::string_view folder, std::string_view file, std::string relative);
    // Keeps the text of what was read at the entry's place when it may be served again unread;
    // forgets the kept text otherwise.
    void learn(Entry& entry, const platform::BeneathRead& got);

  private:
    const std::string& key(std::string_view folder, std::string_view file);
    std::chrono::nanoseconds settle_;
    std::string key_;  // reused, so that a lookup does not allocate
    std::unordered_map<std::string, Entry> entries_;
    std::size_t text_bytes_ = 0;
};

// The answer to one request, as its handler builds it.
struct Answer {
    unsigned status = 404;
    bool text = false;  // Content-Type "text/plain; charset=utf-8"
    std::string body;
    std::optional<std::uint64_t> content_length;  // HEAD: the length announced without a body
    bool must_wait = false;  // asked not to wait, and only a wait can answer: ask again where it may
};
// `host` is the Host header's value (empty when there is none), `port` the bound port. With
// `may_wait` false it never opens the database nor waits for a lock another request holds. With
// `served`, the calling thread's remembered files are used and kept up to date.
Answer answer_request(const ServerConfig& config, std::string_view method, std::string_view host,
                      std::uint16_t port, std::string_view target, bool may_wait = true,
                      ServedFiles* served = nullptr);
// The whole HTTP response for an answer: status line, Content-Type for a text, Connection where the
// version's default does not hold, Content-Length (HEAD: the announced length, no body), the body.
// `version` as the request gave it (11 for HTTP/1.1).
std::string response_text(const Answer& answer, unsigned version, bool head, bool keep_alive);

}  // namespace whitelist_server

}  // namespace vam
