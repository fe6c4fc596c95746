#pragma once
// A Discord stand-in on 127.0.0.1 for tests: the REST API below "/api/v10" (current user, the gateway
// address, channel messages over an in-memory history, interaction replies and their "@original"
// edits) and the gateway as a WebSocket on "/gateway" (HELLO at a set interval, READY with the bot's
// user id, heartbeat ACKs, RESUME, injected dispatches, RECONNECT, INVALID_SESSION and closes with a
// code). Message bodies are held to Discord's length limits: one over a limit is refused with 400 and
// code 50035, its reasons under "errors" as Discord words them, and recorded (refused_fields), so
// every test that sends messages checks them. Answers can be scripted to fail the way Discord fails
// (its JSON error codes, 500, 429 with retry_after, no answer at all, or a connection closed without
// one) and to carry rate limit headers. Every request and every frame a client sends is recorded. A
// few threads run the REST connections, each connection on a strand of its own, as Discord answers
// requests side by side; another thread runs the gateway's (as Discord serves them apart, so that a
// burst on one does not queue the other); what both use is behind the one lock. As Discord does, an
// interaction takes one reply or deferral, and only an answered one an edit.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio/ssl.hpp>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "model/json.hpp"
#include "runtime/asio.hpp"

namespace vam::test {

class FakeDiscord {
  public:
    struct Request {
        std::string method;
        std::string path;                            // below the API prefix, query included
        std::map<std::string, std::string> headers;  // names in lower case
        std::string body;
        std::chrono::steady_clock::time_point at;
        Json json() const { return body.empty() ? Json() : Json::parse(body); }
    };
    // A frame a client sent; a close is op -1 with its code.
    struct Frame {
        int connection = 0;  // 1 for the first gateway connection, and so on
        int op = 0;
        Json json;
        std::uint16_t close_code = 0;
        std::chrono::steady_clock::time_point at;
    };
    enum class Fault {
        UnknownMessage,
        MissingAccess,
        MissingPermissions,
        InvalidFormBody,
        ServerError,
        Never,
        Dropped,        // the connection closed once the request is read, with no answer
        ClosedWhenIdle  // answered, then the connection closed as one idle too long is
    };

    std::string bot_user_id = "900000000000000001";

    FakeDiscord() : acceptor_(io_, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
        port_ = acceptor_.local_endpoint().port();
        asio::co_spawn(io_, accept_loop(), asio::detached);
        for (int i = 0; i < kRestThreads; ++i) rest_threads_.emplace_back([this] { io_.run(); });
        gateway_thread_ = std::thread([this] { gateway_io_.run(); });
    }
    ~FakeDiscord() {
        io_.stop();
        gateway_io_.stop();
        for (auto& t : rest_threads_) t.join();
        gateway_thread_.join();
    }
    FakeDiscord(const FakeDiscord&) = delete;
    FakeDiscord& operator=(const FakeDiscord&) = delete;

    std::string api_base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/v10"; }
    // The same API over TLS, once enable_tls has run.
    std::string tls_api_base() const {
        return "https://127.0.0.1:" + std::to_string(tls_port_.load()) + "/api/v10";
    }
    std::string gateway_url() const {
        if (const unsigned short tls = tls_port_.load())
            return "wss://127.0.0.1:" + std::to_string(tls) + "/gateway";
        return "ws://127.0.0.1:" + std::to_string(port_) + "/gateway";
    }

    // Serves the gateway and the API over TLS as well, with a certificate for 127.0.0.1 made here, and
    // names that gateway address from then on. Call it before any client connects.
    void enable_tls() {
        auto [certificate, key] = make_loopback_certificate();
        certificate_ = certificate;
        tls_ctx_ = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
        tls_ctx_->use_certificate_chain(asio::buffer(certificate));
        tls_ctx_->use_private_key(asio::buffer(key), asio::ssl::context::pem);
        tls_acceptor_.emplace(io_, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
        tls_port_ = tls_acceptor_->local_endpoint().port();
        asio::post(io_, [this] { asio::co_spawn(io_, tls_accept_loop(), asio::detached); });
    }
    // The certificate (PEM) a client must trust to reach the TLS gateway.
    const std::string& tls_certificate() const { return certificate_; }

    // ---- REST scripts. The next `times` requests of that method whose path begins with `path` fail
    // with the fault (times -1: every one).
    void fail(std::string method, std::string path, Fault fault, int times = -1) {
        std::lock_guard l(m_);
        scripts_.push_back({std::move(method), std::move(path), times, fault, std::nullopt, false});
    }
    // The next `times` requests answer 429 asking to wait `retry_after` seconds, in the body or, with
    // `in_header`, only in the Retry-After header.
    void rate_limit(std::string method, std::string path, double retry_after, bool in_header = false,
                    int times = 1) {
        std::lock_guard l(m_);
        scripts_.push_back({std::move(method), std::move(path), times, std::nullopt, retry_after, in_header});
    }
    // Answers to requests of that method and path prefix carry these rate limit headers.
    void bucket(std::string method, std::string path, std::string name, int remaining, double reset_after) {
        std::lock_guard l(m_);
        buckets_.push_back({std::move(method), std::move(path), std::move(name), remaining, reset_after});
    }

    // ---- History. A message by `author_id` (the bot when empty) with extra fields ("embeds").
    std::string add_message(const std::string& channel, Json fields = Json::object(),
                            std::string author_id = "") {
        std::lock_guard l(m_);
        return store_message(channel, std::move(fields), author_id.empty() ? bot_user_id : author_id);
    }
    std::vector<Json> messages(const std::string& channel) const {
        std::lock_guard l(m_);
        auto it = history_.find(channel);
        return it == history_.end() ? std::vector<Json>{} : it->second;
    }

    std::vector<Request> requests() const {
        std::lock_guard l(m_);
        return requests_;
    }
    // Every text of a message body refused for its length: "embeds.0.fields.3.name: Must be 256 or
    // fewer in length.".
    std::vector<std::string> refused_fields() const {
        std::lock_guard l(m_);
        return refused_fields_;
    }
    // The REST and gateway connections accepted so far (TLS ones included, as they arrive through
    // the plain port).
    std::size_t connections_accepted() const { return connections_accepted_.load(); }
    // Every REST answer from now on is sent this long after its request was read.
    void hold_answers(std::chrono::milliseconds d) {
        std::lock_guard l(m_);
        answer_hold_ = d;
    }
    std::size_t request_count() const {
        std::lock_guard l(m_);
        return requests_.size();
    }
    std::vector<Request> requests_to(const std::string& method, const std::string& path) const {
        std::lock_guard l(m_);
        std::vector<Request> out;
        if (auto it = by_route_.find(method + ' ' + path); it != by_route_.end())
            for (const std::size_t i : it->second) out.push_back(requests_[i]);
        return out;
    }
    // The first request of that method and path, none before it came: found in an index, so that a
    // benchmark that waits for its answers holds the lock for a lookup, not for a copy of them all.
    std::optional<Request> first_request_to(const std::string& method, const std::string& path) const {
        std::lock_guard l(m_);
        auto it = by_route_.find(method + ' ' + path);
        if (it == by_route_.end()) return std::nullopt;
        return requests_[it->second.front()];
    }

    // ---- Gateway.
    void set_hello_interval(std::chrono::milliseconds interval) {
        std::lock_guard l(m_);
        hello_interval_ = interval;
    }
    // Heartbeats go unanswered while set.
    void drop_acks(bool drop) {
        std::lock_guard l(m_);
        drop_acks_ = drop;
    }
    // A RESUME is refused with INVALID_SESSION (d false) while set.
    void refuse_resume(bool refuse) {
        std::lock_guard l(m_);
        refuse_resume_ = refuse;
    }
    // The open connection stops reading: later frames, a close among them, are never answered.
    void stop_reading() {
        asio::post(gateway_io_, [this] {
            {
                std::lock_guard l(m_);
                stalled_ = true;
            }
            for (auto& s : sessions_) beast::get_lowest_layer(s->ws).cancel();
        });
    }
    void dispatch(std::string event, Json data) {
        asio::post(gateway_io_, [this, event = std::move(event), data = std::move(data)] {
            for (auto& s : sessions_) {
                std::lock_guard l(m_);
                send(s, Json{{"op", 0}, {"t", event}, {"s", ++sequence_}, {"d", data}});
            }
        });
    }
    // Sends an opcode without sequence (7 RECONNECT, 9 INVALID_SESSION with `data` true or false).
    void send_op(int op, Json data = nullptr) {
        asio::post(gateway_io_, [this, op, data = std::move(data)] {
            for (auto& s : sessions_) send(s, Json{{"op", op}, {"d", data}});
        });
    }
    void close_with(std::uint16_t code) {
        asio::post(gateway_io_, [this, code] {
            for (auto& s : sessions_) send(s, Outgoing{Json(), code});
        });
    }

    std::vector<Frame> frames() const {
        std::lock_guard l(m_);
        return frames_;
    }
    std::vector<Frame> frames_with_op(int op) const {
        std::vector<Frame> out;
        for (auto& f : frames())
            if (f.op == op) out.push_back(f);
        return out;
    }
    int connections() const {
        std::lock_guard l(m_);
        return connections_;
    }
    // True once pred() holds (checked after every request and frame). pred runs without the lock (it
    // may read the history), so a change made while it runs is seen by its count, not by a wake-up
    // that came before the wait.
    bool wait_until(const std::function<bool()>& pred,
                    std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::unique_lock l(m_);
        for (;;) {
            const std::uint64_t seen = changes_;
            l.unlock();
            if (pred()) return true;
            l.lock();
            if (!cv_.wait_until(l, deadline, [&] { return changes_ != seen; })) {
                l.unlock();
                return pred();
            }
        }
    }

  private:
    struct Script {
        std::string method, path;
        int times;
        std::optional<Fault> fault;
        std::optional<double> retry_after;
        bool in_header;
    };
    struct Bucket {
        std::string method, path, name;
        int remaining;
        double reset_after;
    };
    struct Answer {
        unsigned status = 200;
        Json body;  // nothing sent when null
        std::map<std::string, std::string> headers;
        bool never = false;
        bool dropped = false;
        bool closed_after = false;  // the connection closed after the answer, which does not say so
    };
    struct Outgoing {
        Json frame;
        std::optional<std::uint16_t> close;
    };
    struct Session {
        explicit Session(asio::ip::tcp::socket s) : ws(std::move(s)) {}
        beast::websocket::stream<beast::tcp_stream> ws;
        std::deque<Outgoing> queue;
        bool writing = false;
        int number = 0;
    };

    static bool prefix(const std::string& text, const std::string& p) { return text.rfind(p, 0) == 0; }

    std::string store_message(const std::string& channel, Json fields, const std::string& author) {
        Json m = {{"id", std::to_string(next_message_id_++)},
                  {"channel_id", channel},
                  {"author", {{"id", author}}},
                  {"content", ""},
                  {"embeds", Json::array()},
                  {"components", Json::array()}};
        for (auto& [k, v] : fields.items()) m[k] = v;
        auto& list = history_[channel];
        list.insert(list.begin(), m);  // newest first
        return m["id"].get<std::string>();
    }

    static Answer error(unsigned status, const char* message, int code) {
        return {status, Json{{"message", message}, {"code", code}}, {}, false};
    }

    Answer fault_answer(Fault f) {
        switch (f) {
            case Fault::UnknownMessage:
                return error(404, "Unknown Message", 10008);
            case Fault::MissingAccess:
                return error(403, "Missing Access", 50001);
            case Fault::MissingPermissions:
                return error(403, "Missing Permissions", 50013);
            case Fault::InvalidFormBody: {
                Answer a = error(400, "Invalid Form Body", 50035);
                a.body["errors"] = {{"content", {{"_errors", Json::array({max_length_error(2000)})}}}};
                return a;
            }
            case Fault::ServerError:
                return {500, Json(), {}, false};
            case Fault::Never:
                return {0, Json(), {}, true};
            case Fault::Dropped:
                return {0, Json(), {}, false, true};
            case Fault::ClosedWhenIdle:
                break;  // answered by route
        }
        return {};
    }

    // Under the lock.
    Answer route(const Request& r) {
        for (auto& s : scripts_) {
            if (s.times == 0 || s.method != r.method || !prefix(r.path, s.path)) continue;
            if (s.times > 0) --s.times;
            if (s.fault == Fault::ClosedWhenIdle) {
                Answer a = serve(r);
                a.closed_after = true;
                return a;
            }
            if (s.fault) return fault_answer(*s.fault);
            Answer a{429, Json{{"message", "You are being rate limited."}, {"global", false}}, {}, false};
            if (s.in_header)
                a.headers["Retry-After"] = std::to_string(*s.retry_after);
            else
                a.body["retry_after"] = *s.retry_after;
            return a;
        }
        Answer a = serve(r);
        for (auto& b : buckets_) {
            if (b.method != r.method || !prefix(r.path, b.path)) continue;
            a.headers["X-RateLimit-Bucket"] = b.name;
            a.headers["X-RateLimit-Remaining"] = std::to_string(b.remaining);
            a.headers["X-RateLimit-Reset-After"] = std::to_string(b.reset_after);
        }
        return a;
    }

    // ---- Discord's length limits, counted in code points as Discord counts them.
    static std::size_t code_points(const std::string& text) {
        std::size_t n = 0;
        for (unsigned char c : text) n += (c & 0xC0) != 0x80;
        return n;
    }
    static Json max_length_error(std::size_t limit) {
        return Json{{"code", "BASE_TYPE_MAX_LENGTH"},
                    {"message", "Must be " + std::to_string(limit) + " or fewer in length."}};
    }
    // Adds a reason at `path` (members by name or index) of Discord's tree of errors.
    static void add_form_error(Json& tree, const std::vector<std::string>& path, Json reason) {
        Json* at = &tree;
        for (const auto& key : path) at = &(*at)[key];
        (*at)["_errors"].push_back(std::move(reason));
    }
    static std::size_t check_text(Json& tree, const Json& object, std::vector<std::string> path,
                                  const char* key, std::size_t limit) {
        if (!object.is_object() || !object.contains(key) || !object[key].is_string()) return 0;
        const std::size_t n = code_points(object[key].get<std::string>());
        path.push_back(key);
        if (n > limit) add_form_error(tree, path, max_length_error(limit));
        return n;
    }
    static void check_components(Json& tree, const Json& components, const std::vector<std::string>& at) {
        if (!components.is_array()) return;
        for (std::size_t i = 0; i < components.size(); ++i) {
            const Json& c = components[i];
            if (!c.is_object()) continue;
            std::vector<std::string> path = at;
            path.push_back(std::to_string(i));
            check_text(tree, c, path, "custom_id", 100);
            const int type = c.value("type", 0);
            if (type == 1 && c.contains("components")) {
                auto inner = path;
                inner.push_back("components");
                check_components(tree, c["components"], inner);
            }
            if (type == 2) check_text(tree, c, path, "label", 80);
            if (type == 3 || (type >= 5 && type <= 8)) {
                check_text(tree, c, path, "placeholder", 150);
                if (c.contains("options") && c["options"].is_array())
                    for (std::size_t o = 0; o < c["options"].size(); ++o) {
                        auto option = path;
                        option.insert(option.end(), {"options", std::to_string(o)});
                        for (const char* key : {"label", "value", "description"})
                            check_text(tree, c["options"][o], option, key, 100);
                    }
            }
        }
    }
    // Discord's tree of errors for a message body; null when every text is within its limit.
    static Json limit_errors(const Json& message) {
        Json tree = Json::object();
        if (!message.is_object()) return nullptr;
        check_text(tree, message, {}, "content", 2000);
        std::size_t embed_total = 0;
        if (message.contains("embeds") && message["embeds"].is_array())
            for (std::size_t i = 0; i < message["embeds"].size(); ++i) {
                const Json& e = message["embeds"][i];
                const std::vector<std::string> at = {"embeds", std::to_string(i)};
                embed_total += check_text(tree, e, at, "title", 256);
                embed_total += check_text(tree, e, at, "description", 4096);
                if (e.is_object() && e.contains("fields") && e["fields"].is_array())
                    for (std::size_t f = 0; f < e["fields"].size(); ++f) {
                        auto field = at;
                        field.insert(field.end(), {"fields", std::to_string(f)});
                        embed_total += check_text(tree, e["fields"][f], field, "name", 256);
                        embed_total += check_text(tree, e["fields"][f], field, "value", 1024);
                    }
                if (e.is_object() && e.contains("footer")) {
                    auto footer = at;
                    footer.push_back("footer");
                    embed_total += check_text(tree, e["footer"], footer, "text", 2048);
                }
                if (e.is_object() && e.contains("author")) {
                    auto author = at;
                    author.push_back("author");
                    embed_total += check_text(tree, e["author"], author, "name", 256);
                }
            }
        if (embed_total > 6000)
            add_form_error(tree, {"embeds"},
                           Json{{"code", "MAX_EMBED_SIZE_EXCEEDED"},
                                {"message", "Embed size exceeds maximum size of 6000"}});
        if (message.contains("components")) check_components(tree, message["components"], {"components"});
        return tree.empty() ? Json() : tree;
    }
    static void flatten_form_errors(const Json& node, const std::string& path,
                                    std::vector<std::string>& out) {
        for (auto it = node.begin(); it != node.end(); ++it) {
            if (it.key() == "_errors") {
                for (const auto& e : it.value()) out.push_back(path + ": " + e["message"].get<std::string>());
                continue;
            }
            flatten_form_errors(it.value(), path.empty() ? it.key() : path + "." + it.key(), out);
        }
    }
    // Under the lock: the refusal of a body over a limit, recorded; none when it fits.
    std::optional<Answer> refuse_over_limits(const Json& message) {
        const Json tree = limit_errors(message);
        if (tree.is_null()) return std::nullopt;
        flatten_form_errors(tree, "", refused_fields_);
        Answer a = error(400, "Invalid Form Body", 50035);
        a.body["errors"] = tree;
        return a;
    }

    Answer serve(const Request& r) {
        const std::string path = r.path.substr(0, r.path.find('?'));
        std::vector<std::string> parts;
        for (std::size_t pos = 1; pos <= path.size();) {
            const std::size_t end = std::min(path.find('/', pos), path.size());
            parts.push_back(path.substr(pos, end - pos));
            pos = end + 1;
        }
        const auto n = parts.size();
        if (r.method == "GET" && path == "/gateway/bot")
            return {200, Json{{"url", gateway_url()}, {"shards", 1}}, {}, false};
        if (r.method == "GET" && path == "/users/@me")
            return {200, Json{{"id", bot_user_id}, {"username", "Fake Bot"}, {"bot", true}}, {}, false};
        if (n >= 3 && parts[0] == "channels" && parts[2] == "messages") {
            auto& list = history_[parts[1]];
            if (n == 3 && r.method == "GET") {
                std::size_t limit = 50;
                if (auto q = r.path.find("limit="); q != std::string::npos)
                    limit = std::stoul(r.path.substr(q + 6));
                Json out = Json::array();
                for (std::size_t i = 0; i < list.size() && i < limit; ++i) out.push_back(list[i]);
                return {200, out, {}, false};
            }
            if (n == 3 && r.method == "POST") {
                if (auto refused = refuse_over_limits(r.json())) return *refused;
                store_message(parts[1], r.json(), bot_user_id);
                return {200, list.front(), {}, false};
            }
            if (n == 4) {
                auto it = std::find_if(list.begin(), list.end(),
                                       [&](const Json& m) { return m["id"] == parts[3]; });
                if (it == list.end()) return error(404, "Unknown Message", 10008);
                if (r.method == "GET") return {200, *it, {}, false};
                if (r.method == "PATCH") {
                    const Json changes = r.json();
                    if (auto refused = refuse_over_limits(changes)) return *refused;
                    for (auto& [k, v] : changes.items()) (*it)[k] = v;
                    return {200, *it, {}, false};
                }
                if (r.method == "DELETE") {
                    list.erase(it);
                    return {204, Json(), {}, false};
                }
            }
        }
        if (n == 4 && r.method == "POST" && parts[0] == "interactions" && parts[3] == "callback") {
            const Json response = r.json();
            if (response.is_object() && response.contains("data"))
                if (auto refused = refuse_over_limits(response["data"])) return *refused;
            if (!answered_ids_.insert(parts[1]).second)
                return error(400, "Interaction has already been acknowledged.", 40060);
            answered_tokens_.insert(parts[2]);
            return {204, Json(), {}, false};
        }
        if (n == 5 && r.method == "PATCH" && parts[0] == "webhooks" && parts[4] == "@original") {
            if (!answered_tokens_.count(parts[2])) return error(404, "Unknown Webhook", 10015);
            if (auto refused = refuse_over_limits(r.json())) return *refused;
            return {200, Json{{"id", std::to_string(next_message_id_++)}}, {}, false};
        }
        return error(404, "404: Not Found", 0);
    }

    static std::string bio_text(BIO* bio) {
        char* data = nullptr;
        const long n = BIO_get_mem_data(bio, &data);
        std::string out(data, static_cast<std::size_t>(n));
        BIO_free(bio);
        return out;
    }

    // A self-signed certificate for the address 127.0.0.1 and its key, both PEM: the address, not
    // the name "localhost", which resolves only where /etc/hosts names it.
    static std::pair<std::string, std::string> make_loopback_certificate() {
        EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
        X509* x = X509_new();
        X509_set_version(x, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
        X509_gmtime_adj(X509_getm_notBefore(x), -3600);
        X509_gmtime_adj(X509_getm_notAfter(x), 86400);
        X509_set_pubkey(x, key);
        X509_NAME* name = X509_get_subject_name(x);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        X509_set_issuer_name(x, name);
        X509V3_CTX v3;
        X509V3_set_ctx_nodb(&v3);
        X509V3_set_ctx(&v3, x, x, nullptr, nullptr, 0);
        const std::pair<int, const char*> extensions[] = {{NID_subject_alt_name, "IP:127.0.0.1"},
                                                          {NID_basic_constraints, "critical,CA:TRUE"}};
        for (const auto& [nid, value] : extensions) {
            X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, value);
            X509_add_ext(x, ext, -1);
            X509_EXTENSION_free(ext);
        }
        X509_sign(x, key, EVP_sha256());
        BIO* cert_bio = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(cert_bio, x);
        BIO* key_bio = BIO_new(BIO_s_mem());
        PEM_write_bio_PrivateKey(key_bio, key, nullptr, nullptr, 0, nullptr, nullptr);
        X509_free(x);
        EVP_PKEY_free(key);
        return {bio_text(cert_bio), bio_text(key_bio)};
    }

    // TLS in front of the plain server: each secured connection is piped to a plain one of its own.
    [[nodiscard]] awaitable<void> tls_accept_loop() {
        for (;;) {
            boost::system::error_code ec;
            auto s = co_await tls_acceptor_->async_accept(asio::make_strand(io_),
                                                          asio::redirect_error(use_awaitable, ec));
            if (ec) co_return;
            auto connection = s.get_executor();
            asio::co_spawn(connection, tls_front(std::move(s)), asio::detached);
        }
    }
    template <class From, class To>
    [[nodiscard]] static awaitable<void> pipe(std::shared_ptr<From> from, std::shared_ptr<To> to) {
        std::array<char, 4096> buf;
        for (;;) {
            boost::system::error_code ec;
            const std::size_t n =
                co_await from->async_read_some(asio::buffer(buf), asio::redirect_error(use_awaitable, ec));
            if (ec) break;
            co_await asio::async_write(*to, asio::buffer(buf.data(), n),
                                       asio::redirect_error(use_awaitable, ec));
            if (ec) break;
        }
        boost::system::error_code ignored;
        to->lowest_layer().close(ignored);
        from->lowest_layer().close(ignored);
    }
    [[nodiscard]] awaitable<void> tls_front(asio::ip::tcp::socket socket) {
        using Tls = asio::ssl::stream<asio::ip::tcp::socket>;
        auto tls = std::make_shared<Tls>(std::move(socket), *tls_ctx_);
        boost::system::error_code ec;
        co_await tls->async_handshake(asio::ssl::stream_base::server,
                                      asio::redirect_error(use_awaitable, ec));
        if (ec) co_return;
        const auto connection = co_await asio::this_coro::executor;
        auto plain = std::make_shared<asio::ip::tcp::socket>(connection);
        co_await plain->async_connect(acceptor_.local_endpoint(), asio::redirect_error(use_awaitable, ec));
        if (ec) co_return;
        asio::co_spawn(connection, pipe(tls, plain), asio::detached);
        co_await pipe(plain, tls);
    }

    [[nodiscard]] awaitable<void> accept_loop() {
        for (;;) {
            boost::system::error_code ec;
            auto s = co_await acceptor_.async_accept(asio::make_strand(io_),
                                                     asio::redirect_error(use_awaitable, ec));
            if (ec) co_return;
            ++connections_accepted_;
            auto connection = s.get_executor();
            asio::co_spawn(connection, serve_connection(std::move(s)), asio::detached);
        }
    }

    [[nodiscard]] awaitable<void> serve_connection(asio::ip::tcp::socket socket) {
        namespace http = beast::http;
        beast::tcp_stream stream(std::move(socket));
        beast::flat_buffer buffer;
        for (;;) {
            http::request<http::string_body> req;
            boost::system::error_code ec;
            co_await http::async_read(stream, buffer, req, asio::redirect_error(use_awaitable, ec));
            if (ec) co_return;
            if (beast::websocket::is_upgrade(req)) {
                // The connection moves to the gateway's thread.
                auto plain = stream.release_socket();
                const auto protocol = plain.local_endpoint(ec).protocol();
                if (ec) co_return;
                asio::ip::tcp::socket moved(gateway_io_, protocol, plain.release(ec));
                if (ec) co_return;
                asio::co_spawn(gateway_io_, gateway_session(std::move(moved), std::move(req)),
                               asio::detached);
                co_return;
            }
            Request r;
            r.method = std::string(req.method_string());
            r.path = std::string(req.target());
            if (prefix(r.path, "/api/v10")) r.path = r.path.substr(8);
            for (auto& h : req) {
                std::string name(h.name_string());
                std::transform(name.begin(), name.end(), name.begin(),
                               [](unsigned char c) { return std::tolower(c); });
                r.headers[name] = std::string(h.value());
            }
            r.body = req.body();
            r.at = std::chrono::steady_clock::now();
            Answer a;
            std::chrono::milliseconds hold{0};
            {
                std::lock_guard l(m_);
                by_route_[r.method + ' ' + r.path].push_back(requests_.size());
                requests_.push_back(r);
                a = route(r);
                hold = answer_hold_;
                ++changes_;
            }
            cv_.notify_all();
            if (hold.count() > 0) {
                asio::steady_timer held(stream.get_executor(), hold);
                co_await held.async_wait(asio::redirect_error(use_awaitable, ec));
            }
            if (a.dropped) co_return;
            if (a.never) {
                asio::steady_timer forever(stream.get_executor(), std::chrono::hours(24));
                co_await forever.async_wait(asio::redirect_error(use_awaitable, ec));
                co_return;
            }
            http::response<http::string_body> res{static_cast<http::status>(a.status), req.version()};
            for (auto& [k, v] : a.headers) res.set(k, v);
            if (!a.body.is_null()) {
                res.set(http::field::content_type, "application/json");
                res.body() = a.body.dump();
            }
            res.keep_alive(req.keep_alive());
            res.prepare_payload();
            co_await http::async_write(stream, res, asio::redirect_error(use_awaitable, ec));
            if (ec || !res.keep_alive() || a.closed_after) co_return;
        }
    }

    void send(const std::shared_ptr<Session>& s, Json frame) {
        send(s, Outgoing{std::move(frame), std::nullopt});
    }
    void send(const std::shared_ptr<Session>& s, Outgoing out) {
        s->queue.push_back(std::move(out));
        if (s->writing) return;
        s->writing = true;
        asio::co_spawn(gateway_io_, write_queue(s), asio::detached);
    }
    [[nodiscard]] awaitable<void> write_queue(std::shared_ptr<Session> s) {
        while (!s->queue.empty()) {
            Outgoing out = std::move(s->queue.front());
            s->queue.pop_front();
            boost::system::error_code ec;
            if (out.close) {
                co_await s->ws.async_close(beast::websocket::close_reason(*out.close),
                                           asio::redirect_error(use_awaitable, ec));
            } else {
                co_await s->ws.async_write(asio::buffer(out.frame.dump()),
                                           asio::redirect_error(use_awaitable, ec));
            }
            if (ec) break;
        }
        s->queue.clear();
        s->writing = false;
    }

    void record(const std::shared_ptr<Session>& s, Frame f) {
        f.connection = s->number;
        f.at = std::chrono::steady_clock::now();
        {
            std::lock_guard l(m_);
            frames_.push_back(std::move(f));
            ++changes_;
        }
        cv_.notify_all();
    }

    [[nodiscard]] awaitable<void> gateway_session(asio::ip::tcp::socket socket,
                                                  beast::http::request<beast::http::string_body> req) {
        auto s = std::make_shared<Session>(std::move(socket));
        boost::system::error_code ec;
        co_await s->ws.async_accept(req, asio::redirect_error(use_awaitable, ec));
        if (ec) co_return;
        std::chrono::milliseconds interval;
        {
            std::lock_guard l(m_);
            s->number = ++connections_;
            interval = hello_interval_;
            ++changes_;
        }
        cv_.notify_all();
        sessions_.push_back(s);
        send(s, Json{{"op", 10}, {"d", {{"heartbeat_interval", interval.count()}}}});
        beast::flat_buffer buffer;
        for (;;) {
            buffer.clear();
            co_await s->ws.async_read(buffer, asio::redirect_error(use_awaitable, ec));
            if (ec) break;
            auto frame = json_parse_value(beast::buffers_to_string(buffer.data()));
            if (!frame.ok() || !frame->is_object()) continue;
            const int op = frame->value("op", -2);
            record(s, Frame{0, op, *frame, 0, {}});
            std::lock_guard l(m_);
            if (op == 1 && !drop_acks_) send(s, Json{{"op", 11}});
            if (op == 2) {
                session_id_ = "fake-session-" + std::to_string(s->number);
                send(s, Json{{"op", 0},
                             {"t", "READY"},
                             {"s", ++sequence_},
                             {"d",
                              {{"v", 10},
                               {"session_id", session_id_},
                               {"resume_gateway_url", gateway_url()},
                               {"user", {{"id", bot_user_id}, {"username", "Fake Bot"}}}}}});
            }
            if (op == 6) {
                if (refuse_resume_)
                    send(s, Json{{"op", 9}, {"d", false}});
                else
                    send(s, Json{{"op", 0}, {"t", "RESUMED"}, {"s", ++sequence_}, {"d", Json::object()}});
            }
        }
        bool stalled;
        {
            std::lock_guard l(m_);
            stalled = stalled_;
        }
        if (ec == beast::websocket::error::closed)
            record(s, Frame{0, -1, Json(), static_cast<std::uint16_t>(s->ws.reason().code), {}});
        if (stalled) {
            // Keep the socket open and unread until the fake ends.
            asio::steady_timer forever(gateway_io_, std::chrono::hours(24));
            co_await forever.async_wait(asio::redirect_error(use_awaitable, ec));
        }
        sessions_.erase(std::remove(sessions_.begin(), sessions_.end(), s), sessions_.end());
    }

    asio::io_context io_;
    asio::io_context gateway_io_;
    asio::executor_work_guard<asio::io_context::executor_type> gateway_work_ =
        asio::make_work_guard(gateway_io_);
    asio::ip::tcp::acceptor acceptor_;
    unsigned short port_ = 0;
    std::unique_ptr<asio::ssl::context> tls_ctx_;
    std::optional<asio::ip::tcp::acceptor> tls_acceptor_;
    std::atomic<unsigned short> tls_port_{0};
    std::atomic<std::size_t> connections_accepted_{0};
    std::chrono::milliseconds answer_hold_{0};  // under m_
    std::string certificate_;
    mutable std::mutex m_;
    std::condition_variable cv_;
    std::uint64_t changes_ = 0;  // what the waits were woken for, counted under m_
    std::vector<Script> scripts_;
    std::vector<Bucket> buckets_;
    std::map<std::string, std::vector<Json>> history_;
    std::uint64_t next_message_id_ = 1100000000000000000ull;
    std::vector<Request> requests_;
    std::map<std::string, std::vector<std::size_t>> by_route_;  // "METHOD path" to its requests
    std::vector<std::string> refused_fields_;
    // The interactions given a reply or a deferral.
    std::set<std::string> answered_ids_;
    std::set<std::string> answered_tokens_;
    std::vector<Frame> frames_;
    std::chrono::milliseconds hello_interval_{41250};
    bool drop_acks_ = false;
    bool refuse_resume_ = false;
    bool stalled_ = false;
    int connections_ = 0;
    std::int64_t sequence_ = 0;
    std::string session_id_;
    std::vector<std::shared_ptr<Session>> sessions_;  // the gateway thread's only
    static constexpr int kRestThreads = 4;
    std::vector<std::thread> rest_threads_;
    std::thread gateway_thread_;
};

}  // namespace vam::test
