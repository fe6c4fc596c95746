#include "services/whitelist_server.hpp"

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "database/profiles.hpp"
#include "database/sqlite.hpp"
#include "platform/os_error.hpp"
#include "platform/system_info.hpp"
#include "platform/thread.hpp"
#include "runtime/thread.hpp"
#include "utils/atomic_write.hpp"
#include "utils/console.hpp"
#include "utils/global_groups.hpp"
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

// Between double quotes, every backslash and double quote escaped.
std::string quoted(const std::string& path) {
    std::string out = "\"";
    for (char c : path) {
        if (c == '\\' || c == '"') out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

// The standard-error lines of one request, written together once it is answered: each line stays
// whole, and a busy server makes one write per request instead of one per line.
class Lines {
  public:
    ~Lines() {
        if (!text_.empty()) print_line_err(text_);
    }
    void operator()(std::string_view line) {
        if (!text_.empty()) text_.push_back('\n');
        text_.append(line);
    }

  private:
    std::string text_;
};

std::optional<std::string> resolve_install_path(const ServerConfig& config, const std::string& uuid,
                                                Lines& err_line);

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

fs::path server_file(const std::string& folder, std::string_view file) {
    return utils::join(utils::saved_dir(folder), file);
}

Answer serve_server_file(const ServerConfig& config, const std::string& uuid, const std::string& file) {
    Lines err_line;
    if (!is_served_file(file)) {
        err_line("Unsupported file type requested: " + file);
        return plain(404, "Unsupported file type");
    }
    err_line("File request for server_uuid: " + uuid + ", filename: " + file);
    {
        std::string listed = "[";
        std::lock_guard l(config.registry->m);
        for (const auto& [id, folder] : config.registry->folders) {
            if (listed.size() > 1) listed += ", ";
            listed += "\"" + id + "\"";
        }
        err_line("Registered servers: " + listed + "]");
    }
    auto folder = resolve_install_path(config, uuid, err_line);
    if (!folder) {
        err_line("Server not found in registry or database");
        return plain(404, "Server not found");
    }
    err_line("Found server with install_path: " + *folder);
    const fs::path path = server_file(*folder, file);
    err_line("Looking for file at: " + quoted(path.string()));
    auto text = utils::read_file_utf8(path);
    if (!text.ok()) {
        err_line("Failed to read file: " + text.error());
        return text_answer("");
    }
    err_line("Successfully read file");
    return text_answer(std::move(text).value());
}

Answer head_server_file(const ServerConfig& config, const std::string& uuid, const std::string& file) {
    if (!is_served_file(file)) return plain(404);
    Lines err_line;
    auto folder = resolve_install_path(config, uuid, err_line);
    if (!folder) return plain(404);
    const fs::path path = server_file(*folder, file);
    std::error_code ec;
    if (!fs::exists(path, ec)) return head_of(0);
    const auto size = fs::file_size(path, ec);
    if (ec) return plain(404);
    return head_of(size);
}

Answer serve_global_file(const std::string& group, const std::string& file, bool head) {
    Lines err_line;
    if (!is_safe_group_name(group)) {
        if (head) return plain(400);
        err_line("Invalid global group name: " + group);
        return plain(400, "Invalid group name");
    }
    if (!is_served_file(file)) {
        if (head) return plain(404);
        err_line("Unsupported file type requested: " + file);
        return plain(404, "Unsupported file type");
    }
    const fs::path path = utils::resolve_global_group_file(group, file);
    if (head) {
        std::error_code ec;
        const auto size = fs::file_size(path, ec);
        return head_of(ec ? 0 : size);
    }
    err_line("Global file request: group=" + group + ", file=" + file + ", path=" + quoted(path.string()));
    auto text = utils::read_file_utf8(path);
    return text_answer(text.ok() ? std::move(text).value() : std::string());
}

}  // namespace

bool is_served_file(std::string_view name) {
    return std::find(std::begin(kServedFiles), std::end(kServedFiles), name) != std::end(kServedFiles);
}

bool is_safe_group_name(std::string_view name) {
    return !name.empty() && name.size() <= 64 && name.find("..") == std::string_view::npos &&
           name.find_first_of("/\\") == std::string_view::npos && utils::is_name_text(name, " -_");
}

std::optional<std::string> resolve_server_install_path(const ServerConfig& config, const std::string& uuid) {
    Lines err_line;
    return resolve_install_path(config, uuid, err_line);
}

namespace {

std::optional<std::string> resolve_install_path(const ServerConfig& config, const std::string& uuid,
                                                Lines& err_line) {
    {
        std::lock_guard l(config.registry->m);
        auto it = config.registry->folders.find(uuid);
        if (it != config.registry->folders.end()) return it->second;
    }
    err_line("Server not in registry, trying database lookup...");
    std::optional<std::string> db_path;
    {
        std::lock_guard l(config.database_path->m);
        db_path = config.database_path->path;
    }
    if (!db_path) return std::nullopt;
    // Read-only: a lookup never creates or changes the database file.
    auto conn = database::Connection::open_read_only(*db_path);
    if (!conn.ok()) return std::nullopt;
    (void)conn->execute_batch("PRAGMA busy_timeout = 5000");
    auto found = database::get_profile_install_path(*conn, uuid);
    if (!found.ok() || !*found) {
        err_line("Server not found in database");
        return std::nullopt;
    }
    err_line("Found server in database with install_path: " + **found);
    return *found;
}

}  // namespace

Answer answer_request(const ServerConfig& config, std::string_view method, std::string_view target) {
    const bool get = method == "GET";
    const bool head = method == "HEAD";
    if (!get && !head) return plain(404);
    target = target.substr(0, target.find('?'));
    // Split first, decode after, so that an encoded slash stays inside its segment.
    std::vector<std::string> segments;
    if (target.empty() || target.front() != '/') return plain(404);
    for (std::string_view rest = target.substr(1);;) {
        const auto slash = rest.find('/');
        segments.push_back(utils::percent_decode(rest.substr(0, slash)));
        if (slash == std::string_view::npos) break;
        rest = rest.substr(slash + 1);
    }
    if (segments.size() != 3 || segments[1].empty() || segments[2].empty()) return plain(404);
    if (segments[0] == "server")
        return get ? serve_server_file(config, segments[1], segments[2])
                   : head_server_file(config, segments[1], segments[2]);
    if (segments[0] == "global") return serve_global_file(segments[1], segments[2], head);
    return plain(404);
}

}  // namespace whitelist_server

// ---- The HTTP server.

struct WhitelistHttpServer::Impl {
    struct Connection {
        explicit Connection(tcp::socket s) : stream(std::move(s)) {}
        beast::tcp_stream stream;
        bool busy = false;  // touched on the connection's strand only
    };

    asio::io_context io;
    tcp::acceptor acceptor{io};
    asio::steady_timer stop_timer{io};
    ServerConfig config;
    WhitelistServerSettings settings;
    std::function<void(std::optional<std::string>)> on_end;
    std::uint16_t port = 0;

    std::mutex m;
    std::set<std::shared_ptr<Connection>> connections;
    bool stopping = false;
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

    // Handlers and coroutines refer to the server by plain pointer: they live inside its io_context,
    // and the worker threads hold the server while any of them runs.
    awaitable<void> accept_loop() {
        for (;;) {
            boost::system::error_code ec;
            tcp::socket socket = co_await acceptor.async_accept(asio::make_strand(io),
                                                                asio::redirect_error(use_awaitable, ec));
            if (ec) {
                if (ec == asio::error::operation_aborted || !acceptor.is_open()) co_return;
                continue;  // a connection that failed before it was accepted
            }
            auto conn = std::make_shared<Connection>(std::move(socket));
            {
                std::lock_guard l(m);
                if (stopping) co_return;
                connections.insert(conn);
            }
            asio::co_spawn(conn->stream.get_executor(), serve(this, conn), asio::detached);
        }
    }

    // One exchange: the response and its writer live only while it is written.
    static awaitable<boost::system::error_code> write_answer(Impl* self, Connection& conn,
                                                             const http::request<http::string_body>& req,
                                                             bool close) {
        auto reply = whitelist_server::answer_request(
            self->config, std::string_view(req.method_string().data(), req.method_string().size()),
            std::string_view(req.target().data(), req.target().size()));
        const bool head = req.method() == http::verb::head;
        auto res = std::make_unique<http::response<http::string_body>>(
            static_cast<http::status>(reply.status), req.version());
        if (reply.text) res->set(http::field::content_type, "text/plain; charset=utf-8");
        res->keep_alive(!close);
        if (head) {
            res->content_length(reply.content_length.value_or(0));
        } else {
            res->body() = std::move(reply.body);
            res->prepare_payload();
        }
        conn.stream.expires_after(self->settings.request_timeout);
        auto sr = std::make_unique<http::response_serializer<http::string_body>>(*res);
        boost::system::error_code ec;
        if (head)
            co_await http::async_write_header(conn.stream, *sr, asio::redirect_error(use_awaitable, ec));
        else
            co_await http::async_write(conn.stream, *sr, asio::redirect_error(use_awaitable, ec));
        co_return ec;
    }

    static awaitable<void> serve(Impl* self, std::shared_ptr<Connection> conn) {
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

    bool is_stopping() {
        std::lock_guard l(m);
        return stopping;
    }

    void forget(const std::shared_ptr<Connection>& conn) {
        std::lock_guard l(m);
        connections.erase(conn);
        if (stopping && connections.empty()) stop_timer.cancel();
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
            if (connections.empty()) return;
        }
        stop_timer.expires_after(settings.stop_cap);
        stop_timer.async_wait([this](boost::system::error_code ec) {
            if (!ec) io.stop();
        });
    }

    void run_worker() {
        {
            std::lock_guard l(workers_m);
            worker_ids.push_back(std::this_thread::get_id());
        }
        try {
            io.run();
        } catch (const std::exception& e) {
            std::lock_guard l(m);
            if (!failure) failure = e.what();
            io.stop();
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
    auto impl = std::make_shared<Impl>();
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
    unsigned n = settings.threads ? settings.threads : platform::usable_processor_count();
    if (n == 0) n = 2;
    impl->threads_left = n;
    auto server = std::make_shared<WhitelistHttpServer>(impl);
    try {
        std::lock_guard l(impl->workers_m);
        // The workers hold the server until it has ended.
        for (unsigned i = 0; i < n; ++i) impl->workers.emplace_back([impl] { impl->run_worker(); });
    } catch (const std::system_error& e) {
        // The threads that did start end with the server; on_end would name a server never handed out.
        impl->on_end = nullptr;  // read by the workers only once the stop below has ended them
        impl->threads_left -= n - static_cast<unsigned>(impl->workers.size());
        server->stop();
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
