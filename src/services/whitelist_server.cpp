#include "services/whitelist_server.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <set>
#include <thread>
#include <vector>

#include "database/profiles.hpp"
#include "database/sqlite.hpp"
#include "platform/beneath_read.hpp"
#include "platform/os_error.hpp"
#include "platform/system_info.hpp"
#include "platform/thread.hpp"
#include "runtime/thread.hpp"
#include "utils/console.hpp"
#include "utils/global_groups.hpp"
#include "utils/ini_encoding.hpp"
#include "utils/install_paths.hpp"
#include "utils/unicode_names.hpp"
#include "utils/url_text.hpp"

namespace vam {

namespace fs = std::filesystem;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace whitelist_server {

namespace {

constexpr std::string_view kServedFiles[] = {"AllowedCheaterAccountIDs.txt", "CosmeticWhitelist.txt",
                                             "DynamicConfig.txt"};
// Unregistered servers' lookups kept at most; past it they are all forgotten.
constexpr std::size_t kMaxLookups = 4096;

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

Answer text_answer(std::string body) {
    return Answer{200, true, std::move(body), std::nullopt};
}

Answer plain(unsigned status, std::string body = {}) {
    return Answer{status, false, std::move(body), std::nullopt};
}

// HEAD of a file: its size, or 0 when nothing is there.
Answer head_of(std::uint64_t size) {
    return Answer{200, true, {}, size};
}

using Outcome = platform::BeneathRead::Outcome;

// The answer for a list file read below its folder: its text (empty when missing or not UTF-8),
// its size for HEAD, 404 when it leads out of the folder. Only refusals and failures print, naming
// the request as "<kind> <owner> file <file>".
Answer file_answer(platform::BeneathRead got, bool head, std::string_view kind, const std::string& owner,
                   const std::string& file) {
    const auto what = [&] { return std::string(kind) + " " + owner + " file " + file; };
    switch (got.outcome) {
        case Outcome::read:
            if (head) return head_of(got.size);
            if (!utils::is_valid_utf8(got.bytes)) {
                print_line_err(what() + ": not valid UTF-8, served empty");
                return text_answer("");
            }
            return text_answer(std::move(got.bytes));
        case Outcome::missing:
            return head ? head_of(0) : text_answer("");
        case Outcome::outside:
            print_line_err(what() + ": refused, it leads out of its folder");
            return plain(404);
        case Outcome::failed:
            break;
    }
    print_line_err(what() + ": failed to read: " + got.error);
    return head ? plain(404) : text_answer("");
}

// A read at a place the thread remembered that finds nothing asks the shared cache of ShooterGame
// folders, which notices a renamed folder; a place is remembered only while that cache keeps it.
platform::BeneathRead read_server_file(const ServerConfig& config, ServedFiles* served,
                                       const std::string& folder, const std::string& file, bool head) {
    const fs::path root(folder);
    ServedFiles::Entry* known = served ? served->find(folder, file) : nullptr;
    std::optional<platform::BeneathRead> got;
    if (known) {
        got = platform::read_file_beneath(root, known->relative, head);
        if (got->outcome != Outcome::missing) {
            served->learn(*known, *got);
            return std::move(*got);
        }
    }
    bool kept = false;
    std::string relative = config.game_dirs->shooter_game_dir(root, &kept).filename().string();
    relative += "/Saved/";
    relative += file;
    if (!got || known->relative != relative) got = platform::read_file_beneath(root, relative, head);
    if (kept && served) served->learn(served->remember(folder, file, std::move(relative)), *got);
    return std::move(*got);
}

Answer serve_server_file(const ServerConfig& config, ServedFiles* served, const std::string& uuid,
                         const std::string& file, bool head, bool may_wait) {
    if (!is_served_file(file)) {
        if (head) return plain(404);
        print_line_err("Unsupported file type requested: " + file);
        return plain(404, "Unsupported file type");
    }
    std::optional<std::string> folder;
    if (may_wait) {
        folder = resolve_server_install_path(config, uuid);
    } else if (auto known = known_server_install_path(config, uuid)) {
        folder = std::move(*known);
    } else {
        Answer later;
        later.must_wait = true;
        return later;
    }
    if (!folder) {
        if (head) return plain(404);
        print_line_err("Server not found in registry or database: " + uuid);
        return plain(404, "Server not found");
    }
    if (const std::string* text = served ? served->unchanged(*folder, file) : nullptr)
        return head ? head_of(text->size()) : text_answer(*text);
    return file_answer(read_server_file(config, served, *folder, file, head), head, "Server", uuid, file);
}

Answer serve_global_file(const std::string& group, const std::string& file, bool head) {
    if (!is_safe_group_name(group)) {
        if (head) return plain(400);
        print_line_err("Invalid global group name: " + group);
        return plain(400, "Invalid group name");
    }
    if (!is_served_file(file)) {
        if (head) return plain(404);
        print_line_err("Unsupported file type requested: " + file);
        return plain(404, "Unsupported file type");
    }
    const fs::path dir = utils::resolve_global_group_dir(group);
    return file_answer(platform::read_file_beneath(fs::path(utils::kGlobalGroupsRoot),
                                                   dir.filename().string() + "/" + file, head),
                       head, "Global group", group, file);
}

}  // namespace

bool is_served_file(std::string_view name) {
    return std::find(std::begin(kServedFiles), std::end(kServedFiles), name) != std::end(kServedFiles);
}

bool is_safe_group_name(std::string_view name) {
    return !name.empty() && name.size() <= 64 && name.find("..") == std::string_view::npos &&
           name.find_first_of("/\\") == std::string_view::npos && utils::is_name_text(name, " -_");
}

bool is_own_host(std::string_view host, std::uint16_t port) {
    std::string_view name = host;
    const auto colon = host.rfind(':');
    if (colon != std::string_view::npos) {
        name = host.substr(0, colon);
        char digits[8];
        const auto written = std::to_chars(std::begin(digits), std::end(digits), port).ptr;
        if (host.substr(colon + 1) != std::string_view(digits, static_cast<std::size_t>(written - digits)))
            return false;
    } else if (port != 80) {
        return false;
    }
    return name == "127.0.0.1" || iequals(name, "localhost");
}

std::optional<std::optional<std::string>> known_server_install_path(const ServerConfig& config,
                                                                    const std::string& uuid) {
    {
        std::shared_lock l(config.registry->m, std::try_to_lock);
        if (!l.owns_lock()) return std::nullopt;
        auto it = config.registry->folders.find(uuid);
        if (it != config.registry->folders.end()) return std::optional<std::string>(it->second);
    }
    auto& slot = *config.database_path;
    std::shared_lock l(slot.m, std::try_to_lock);
    if (!l.owns_lock()) return std::nullopt;
    auto it = slot.lookups.find(uuid);
    if (it != slot.lookups.end() && std::chrono::steady_clock::now() - it->second.at < slot.keep)
        return it->second.folder;
    // No database to ask: nothing is found, at once.
    if (!slot.path) return std::optional<std::string>();
    return std::nullopt;
}

std::optional<std::string> resolve_server_install_path(const ServerConfig& config, const std::string& uuid) {
    {
        std::shared_lock l(config.registry->m);
        auto it = config.registry->folders.find(uuid);
        if (it != config.registry->folders.end()) return it->second;
    }
    auto& slot = *config.database_path;
    std::optional<std::string> db_path;
    {
        std::shared_lock l(slot.m);
        auto it = slot.lookups.find(uuid);
        if (it != slot.lookups.end() && std::chrono::steady_clock::now() - it->second.at < slot.keep)
            return it->second.folder;
        db_path = slot.path;
    }
    if (!db_path) return std::nullopt;
    std::optional<std::string> found;
    // Read-only: a lookup never creates or changes the database file.
    auto conn = database::Connection::open_read_only(*db_path);
    if (conn.ok()) {
        (void)conn->execute_batch("PRAGMA busy_timeout = 5000");
        auto row = database::get_profile_install_path(*conn, uuid);
        if (row.ok() && *row) found = **row;
    }
    std::lock_guard l(slot.m);
    // A path set during the lookup makes its answer stale.
    if (slot.path == db_path) {
        if (slot.lookups.size() >= kMaxLookups) slot.lookups.clear();
        slot.lookups[uuid] = DatabasePathSlot::Lookup{found, std::chrono::steady_clock::now()};
    }
    return found;
}

Answer answer_request(const ServerConfig& config, std::string_view method, std::string_view host,
                      std::uint16_t port, std::string_view target, bool may_wait, ServedFiles* served) {
    const bool get = method == "GET";
    const bool head = method == "HEAD";
    if (!is_own_host(host, port)) {
        print_line_err("Refused a request for host \"" + std::string(host.substr(0, 256)) + "\"");
        return plain(403);
    }
    if (!get && !head) return plain(404);
    target = target.substr(0, target.find('?'));
    // Split first, decode after, so that an encoded slash stays inside its segment.
    std::string segments[3];
    if (target.empty() || target.front() != '/') return plain(404);
    std::size_t count = 0;
    for (std::string_view rest = target.substr(1);;) {
        const auto slash = rest.find('/');
        if (count == 3) return plain(404);
        segments[count++] = utils::percent_decode(rest.substr(0, slash));
        if (slash == std::string_view::npos) break;
        rest = rest.substr(slash + 1);
    }
    if (count != 3 || segments[1].empty() || segments[2].empty()) return plain(404);
    if (segments[0] == "server")
        return serve_server_file(config, served, segments[1], segments[2], head, may_wait);
    if (segments[0] == "global") return serve_global_file(segments[1], segments[2], head);
    return plain(404);
}

std::string response_text(const Answer& answer, unsigned version, bool head, bool keep_alive) {
    // Written by hand, in the order and spelling of the general HTTP writer, so that an answer is
    // one buffer and one send.
    const auto reason = http::obsolete_reason(static_cast<http::status>(answer.status));
    const std::string_view body = head ? std::string_view() : std::string_view(answer.body);
    std::string out;
    out.reserve(96 + body.size());
    out += "HTTP/";
    out += std::to_string(version / 10);
    out += '.';
    out += std::to_string(version % 10);
    out += ' ';
    out += std::to_string(answer.status);
    out += ' ';
    out.append(reason.data(), reason.size());
    out += "\r\n";
    if (answer.text) out += "Content-Type: text/plain; charset=utf-8\r\n";
    // HTTP/1.1 keeps a connection open unless told, HTTP/1.0 closes it unless told.
    if (version >= 11 && !keep_alive) out += "Connection: close\r\n";
    if (version < 11 && keep_alive) out += "Connection: keep-alive\r\n";
    out += "Content-Length: ";
    out += std::to_string(head ? answer.content_length.value_or(0) : body.size());
    out += "\r\n\r\n";
    out.append(body.data(), body.size());
    return out;
}

namespace {

// A kept text is served from memory; larger files are read each time.
constexpr std::size_t kMaxKeptText = 64 << 10;
// Past this much kept text a thread forgets it all and starts again.
constexpr std::size_t kMaxKeptTexts = 8 << 20;
// The file system stamps with a coarse clock: a write in the same tick as the read would leave the
// stamp as it was. So a file changed this recently is read again each time until it has been still.
bool settled(const platform::FileVersion& stamp, std::chrono::nanoseconds settle) {
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    return now - std::max(stamp.modified_ns, stamp.changed_ns) >= settle.count();
}

}  // namespace

const std::string& ServedFiles::key(std::string_view folder, std::string_view file) {
    key_.assign(folder);
    key_ += '\0';
    key_ += file;
    return key_;
}

ServedFiles::Entry* ServedFiles::find(std::string_view folder, std::string_view file) {
    auto it = entries_.find(key(folder, file));
    return it == entries_.end() ? nullptr : &it->second;
}

// The look at the path follows links wherever they lead, which a read here never may: it only
// confirms that the path still names the very file a read below the folder found, unchanged, so it
// serves nothing that read would not have.
const std::string* ServedFiles::unchanged(std::string_view folder, std::string_view file) {
    const Entry* entry = find(folder, file);
    if (!entry || !entry->stamp) return nullptr;
    return platform::regular_file_version(entry->path.c_str()) == entry->stamp ? &entry->text : nullptr;
}

ServedFiles::Entry& ServedFiles::remember(std::string_view folder, std::string_view file,
                                          std::string relative) {
    if (entries_.size() >= kMaxLookups) {
        entries_.clear();
        text_bytes_ = 0;
    }
    Entry& entry = entries_[key(folder, file)];
    if (entry.relative != relative) {
        entry.path = (fs::path(folder) / relative).string();
        entry.relative = std::move(relative);
        text_bytes_ -= entry.text.size();
        entry.text.clear();
        entry.stamp.reset();
    }
    return entry;
}

void ServedFiles::learn(Entry& entry, const platform::BeneathRead& got) {
    const bool keep = got.outcome == Outcome::read && got.bytes.size() == got.stamp.size &&
                      got.bytes.size() <= kMaxKeptText && text_bytes_ + got.bytes.size() <= kMaxKeptTexts &&
                      settled(got.stamp, settle_) && utils::is_valid_utf8(got.bytes);
    text_bytes_ -= entry.text.size();
    if (keep) {
        entry.text = got.bytes;
        entry.stamp = got.stamp;
        text_bytes_ += entry.text.size();
    } else {
        entry.text.clear();
        entry.stamp.reset();
    }
}

}  // namespace whitelist_server

// ---- The HTTP server.

struct WhitelistHttpServer::Impl {
    struct Connection {
        Connection(tcp::socket s, whitelist_server::ServedFiles& files)
            : stream(std::move(s)), served(files) {}
        beast::tcp_stream stream;
        whitelist_server::ServedFiles& served;  // its thread's
        bool busy = false;                      // touched on the connection's thread only
    };
    using WorkGuard = asio::executor_work_guard<asio::io_context::executor_type>;

    // Each worker thread runs a context of its own, and each accepted connection lives on one of
    // them in turn: no lock is shared between the threads on the way of a request. A handler that
    // waits (the database lookup of an unregistered server, kept afterwards) holds up the
    // connections of its thread only, never the accept loop, which with the stop has the first
    // context and a thread to itself. The answers that may wait (an unregistered server's database
    // lookup, a lock another request holds) are made on `lookups`, so no serving thread waits.
    std::vector<std::unique_ptr<asio::io_context>> contexts;
    std::vector<WorkGuard> guards;  // keep the contexts of idle workers running until the end
    std::size_t next_context = 0;   // touched by the accept loop only
    asio::io_context& io;
    tcp::acceptor acceptor{io};
    asio::steady_timer stop_timer{io};
    asio::thread_pool lookups{2};  // destroyed, and joined, before the contexts its answers go to

    std::vector<whitelist_server::ServedFiles> served;  // one per context, used on its thread only

    explicit Impl(unsigned threads)
        : contexts(make_contexts(threads)), io(*contexts.front()), served(contexts.size()) {
        for (auto& c : contexts) guards.emplace_back(c->get_executor());
    }
    static std::vector<std::unique_ptr<asio::io_context>> make_contexts(unsigned n) {
        std::vector<std::unique_ptr<asio::io_context>> out;
        for (unsigned i = 0; i < n; ++i) out.push_back(std::make_unique<asio::io_context>(1));
        return out;
    }
    ServerConfig config;
    WhitelistServerSettings settings;
    std::function<void(std::optional<std::string>)> on_end;
    std::uint16_t port = 0;

    std::mutex m;
    std::set<std::shared_ptr<Connection>> connections;
    std::atomic<bool> stopping{false};  // set under `m`; read without it on the way of each request
    std::optional<std::string> failure;
    std::atomic<unsigned> threads_left{0};
    std::atomic<bool> over{false};  // on_end has run

    // The worker threads, and the id each of them notes first thing. join() takes the threads out
    // of `workers` under `join_m`, so a second join() waits for the first.
    std::mutex workers_m;
    std::vector<OwnedThread> workers;
    std::vector<std::thread::id> worker_ids;
    std::mutex join_m;

    ~Impl() {
        // Nobody joined the server and its last worker let it go: that thread ends on its own, the
        // others have already left run_worker() and are joined here.
        for (auto& w : workers)
            if (w.is_current()) w.detach();
    }

    // Handlers and coroutines refer to the server by plain pointer: they live inside its contexts,
    // and the worker threads hold the server while any of them runs.
    [[nodiscard]] awaitable<void> accept_loop() {
        for (;;) {
            boost::system::error_code ec;
            const std::size_t at = 1 + next_context++ % (contexts.size() - 1);
            tcp::socket socket =
                co_await acceptor.async_accept(*contexts[at], asio::redirect_error(use_awaitable, ec));
            if (ec) {
                if (ec == asio::error::operation_aborted || !acceptor.is_open()) co_return;
                continue;  // a connection that failed before it was accepted
            }
            auto conn = std::make_shared<Connection>(std::move(socket), served[at]);
            {
                std::lock_guard l(m);
                if (stopping) co_return;
                connections.insert(conn);
            }
            asio::co_spawn(conn->stream.get_executor(), serve(this, conn), asio::detached);
        }
    }

    void stop_all() {
        for (auto& c : contexts) c->stop();
    }
    // Once the last connection is gone the contexts run out of work and the workers return.
    // Under `m`.
    void release_workers() { guards.clear(); }

    // One exchange: the response and its writer live only while it is written.
    [[nodiscard]] static awaitable<boost::system::error_code> write_answer(
        Impl* self, Connection& conn, const http::request<http::string_body>& req, bool close) {
        const auto host = req.find(http::field::host);
        const std::string_view method(req.method_string().data(), req.method_string().size());
        const std::string_view host_name = host == req.end()
                                               ? std::string_view()
                                               : std::string_view(host->value().data(), host->value().size());
        const std::string_view target(req.target().data(), req.target().size());
        auto reply = whitelist_server::answer_request(self->config, method, host_name, self->port, target,
                                                      false, &conn.served);
        if (reply.must_wait)
            reply = co_await asio::co_spawn(
                self->lookups,
                [self, method = std::string(method), host_name = std::string(host_name),
                 target = std::string(target)]() -> awaitable<whitelist_server::Answer> {
                    co_return whitelist_server::answer_request(self->config, method, host_name, self->port,
                                                               target);
                },
                use_awaitable);
        const bool head = req.method() == http::verb::head;
        const std::string text = whitelist_server::response_text(reply, req.version(), head, !close);
        conn.stream.expires_after(self->settings.request_timeout);
        boost::system::error_code ec;
        co_await asio::async_write(conn.stream, asio::buffer(text), asio::redirect_error(use_awaitable, ec));
        co_return ec;
    }

    [[nodiscard]] static awaitable<void> serve(Impl* self, std::shared_ptr<Connection> conn) {
        // Kept small while the connection waits: the frame, the read buffer and an empty request.
        beast::flat_buffer buffer;
        bool first = true;
        for (;;) {
            auto req = std::make_unique<http::request<http::string_body>>();
            boost::system::error_code ec;
            conn->stream.expires_after(first ? self->settings.request_timeout : self->settings.keep_alive);
            first = false;
            co_await http::async_read(conn->stream, buffer, *req, asio::redirect_error(use_awaitable, ec));
            if (ec) break;
            conn->busy = true;
            const bool close = !req->keep_alive() || self->is_stopping();
            ec = co_await write_answer(self, *conn, *req, close);
            req.reset();
            if (buffer.size() == 0) buffer.shrink_to_fit();
            conn->busy = false;
            // A stop that came during the answer ends the connection now that the answer is out.
            if (ec || close || self->is_stopping()) break;
        }
        // Our side is done: give the client a moment to close its side first.
        boost::system::error_code ignored;
        conn->stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        conn->stream.expires_after(self->settings.disconnect_timeout);
        char byte = 0;
        for (;;) {
            boost::system::error_code ec;
            co_await conn->stream.async_read_some(asio::buffer(&byte, 1),
                                                  asio::redirect_error(use_awaitable, ec));
            if (ec) break;
        }
        conn->stream.close();
        self->forget(conn);
    }

    bool is_stopping() const { return stopping.load(std::memory_order_acquire); }

    void forget(const std::shared_ptr<Connection>& conn) {
        std::lock_guard l(m);
        connections.erase(conn);
        if (stopping && connections.empty()) {
            asio::post(io, [this] { stop_timer.cancel(); });
            release_workers();
        }
    }

    void begin_stop() {
        std::set<std::shared_ptr<Connection>> open;
        {
            std::lock_guard l(m);
            if (stopping) return;
            stopping = true;
            open = connections;
        }
        boost::system::error_code ignored;
        acceptor.close(ignored);
        for (const auto& conn : open)
            asio::post(conn->stream.get_executor(), [conn] {
                // An idle connection waits for its next request: end that wait now.
                if (!conn->busy) conn->stream.cancel();
            });
        {
            std::lock_guard l(m);
            if (connections.empty()) {
                release_workers();
                return;
            }
        }
        stop_timer.expires_after(settings.stop_cap);
        stop_timer.async_wait([this](boost::system::error_code ec) {
            if (!ec) stop_all();
        });
    }

    void run_worker(asio::io_context& context) {
        {
            std::lock_guard l(workers_m);
            worker_ids.push_back(std::this_thread::get_id());
        }
        try {
            context.run();
        } catch (const std::exception& e) {
            std::lock_guard l(m);
            if (!failure) failure = e.what();
            stop_all();
        }
        if (threads_left.fetch_sub(1) == 1) {
            std::optional<std::string> f;
            {
                std::lock_guard l(m);
                f = failure;
            }
            if (on_end) on_end(std::move(f));
            over = true;
        }
    }
};

Result<std::shared_ptr<WhitelistHttpServer>> WhitelistHttpServer::start(
    std::uint16_t port, ServerConfig config, std::function<void(std::optional<std::string>)> on_end,
    WhitelistServerSettings settings) {
    // Two serving threads at least, so that one waiting never holds up every connection.
    const unsigned serving =
        std::max(2u, settings.threads ? settings.threads : platform::usable_processor_count());
    const unsigned n = serving + 1;
    auto impl = std::make_shared<Impl>(n);
    impl->config = std::move(config);
    impl->settings = settings;
    impl->on_end = std::move(on_end);
    const std::string failed = "Failed to bind to port " + std::to_string(port) + ": ";
    boost::system::error_code ec;
    const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), port);
    impl->acceptor.open(endpoint.protocol(), ec);
    if (!ec) impl->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) impl->acceptor.bind(endpoint, ec);
    if (!ec) impl->acceptor.listen(1024, ec);
    if (ec) return err(failed + platform::os_error_text(ec.value()));
    impl->port = impl->acceptor.local_endpoint().port();
    asio::co_spawn(impl->io, impl->accept_loop(), asio::detached);
    impl->threads_left = n;
    auto server = std::make_shared<WhitelistHttpServer>(impl);
    try {
        std::lock_guard l(impl->workers_m);
        // The workers hold the server until it has ended.
        for (unsigned i = 0; i < n; ++i)
            impl->workers.emplace_back([impl, i] { impl->run_worker(*impl->contexts[i]); });
    } catch (const std::system_error& e) {
        // The threads that did start end with the server; on_end would name a server never handed out.
        // Connections accepted meanwhile are dropped with the context.
        impl->on_end = nullptr;  // read by the workers only once the stop below has ended them
        impl->threads_left -= n - static_cast<unsigned>(impl->workers.size());
        {
            std::lock_guard l(impl->m);
            impl->stopping = true;
            impl->stop_all();
        }
        server->join();
        return err("Failed to start the server threads: " + std::string(e.what()));
    }
    return server;
}

std::uint16_t WhitelistHttpServer::port() const {
    return impl_->port;
}

void WhitelistHttpServer::stop() {
    Impl* impl = impl_.get();
    asio::post(impl->io, [impl] { impl->begin_stop(); });
}

bool WhitelistHttpServer::join() {
    Impl& impl = *impl_;
    {
        std::lock_guard l(impl.workers_m);
        const auto& ids = impl.worker_ids;
        if (std::find(ids.begin(), ids.end(), std::this_thread::get_id()) != ids.end()) return false;
    }
    std::lock_guard j(impl.join_m);
    std::vector<OwnedThread> workers;
    {
        std::lock_guard l(impl.workers_m);
        workers.swap(impl.workers);
    }
    for (auto& w : workers) w.join();
    return true;
}

bool WhitelistHttpServer::ended() const {
    return impl_->over;
}

WhitelistServerStores::~WhitelistServerStores() {
    if (handle) {
        handle->stop();
        stopped.push_back(std::move(handle));
    }
    for (const auto& server : stopped) server->join();
}

}  // namespace vam
