#pragma once
// A stand-in for outside HTTP services on 127.0.0.1. Every request is recorded (method, target with its
// query, headers, body); each target answers from a script the test set: a status with any body and
// content type, optionally late, cut short, stalled halfway, or never (kNever: the request is read and then
// left without an answer until the server closes). Targets without a script get the default status with an
// empty body. One request per connection, so every handler ends by itself.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "model/json.hpp"
#include "runtime/asio.hpp"

namespace vam::test {

class LoopbackHttp {
  public:
    static constexpr int kNever = -1;

    struct Answer {
        int status = 200;  // or kNever
        std::string body{};
        std::string content_type{};  // no Content-Type header when empty
        std::chrono::milliseconds delay{0};
        // Half the body against the full Content-Length, then the connection is cut.
        bool truncate = false;
        // Half the body against the full Content-Length, then nothing more until the server closes.
        bool stall = false;
    };

    struct Request {
        std::string method;
        std::string path;                            // the request target, query included
        std::map<std::string, std::string> headers;  // names in lower case
        std::string head;                            // the request line and headers as received
        std::string body;
        std::chrono::steady_clock::time_point at;
        Json json() const { return Json::parse(body); }
    };

    explicit LoopbackHttp(int default_status = 204)
        : default_status_(default_status),
          acceptor_(io_, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
        port_ = acceptor_.local_endpoint().port();
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackHttp() {
        {
            std::lock_guard l(m_);
            stop_ = true;
        }
        cv_.notify_all();
        boost::system::error_code ec;
        asio::ip::tcp::socket poke(io_);
        poke.connect(acceptor_.local_endpoint(), ec);
        thread_.join();
        for (auto& t : handlers_) t.join();
    }
    LoopbackHttp(const LoopbackHttp&) = delete;
    LoopbackHttp& operator=(const LoopbackHttp&) = delete;

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string url(const std::string& path) const { return base() + path; }

    // The answers to the next requests of `path`, in order; the last one stays for every later request.
    void answer(const std::string& path, std::vector<Answer> answers) {
        std::lock_guard l(m_);
        scripts_[path] = std::move(answers);
    }
    void answer(const std::string& path, const std::vector<int>& statuses) {
        std::vector<Answer> answers;
        for (int s : statuses) answers.push_back({s});
        answer(path, std::move(answers));
    }
    // Every later request of `path` gets `a`.
    void set(const std::string& path, Answer a) { answer(path, std::vector<Answer>{std::move(a)}); }

    std::vector<Request> requests() const {
        std::lock_guard l(m_);
        return requests_;
    }
    std::vector<Request> requests_to(const std::string& path) const {
        std::vector<Request> out;
        for (auto& r : requests())
            if (r.path == path) out.push_back(r);
        return out;
    }
    std::size_t count(const std::string& path) const { return requests_to(path).size(); }
    // True once at least `count` requests have arrived.
    bool wait_for(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(30)) const {
        std::unique_lock l(m_);
        return cv_.wait_for(l, timeout, [&] { return requests_.size() >= count; });
    }

  private:
    void serve() {
        for (;;) {
            asio::ip::tcp::socket s(io_);
            boost::system::error_code ec;
            acceptor_.accept(s, ec);
            {
                std::lock_guard l(m_);
                if (ec || stop_) return;
            }
            handlers_.emplace_back([this, s = std::move(s)]() mutable { handle(std::move(s)); });
        }
    }

    Answer next_answer(const std::string& path) {
        auto it = scripts_.find(path);
        if (it == scripts_.end() || it->second.empty()) return Answer{default_status_};
        Answer a = it->second.front();
        if (it->second.size() > 1) it->second.erase(it->second.begin());
        return a;
    }

    static Request parse_head(const std::string& head) {
        Request r;
        r.head = head;
        const std::string request_line = head.substr(0, head.find("\r\n"));
        r.method = request_line.substr(0, request_line.find(' '));
        r.path = request_line.substr(request_line.find(' ') + 1,
                                     request_line.rfind(' ') - request_line.find(' ') - 1);
        for (std::size_t pos = head.find("\r\n"); pos != std::string::npos && pos + 2 < head.size();) {
            pos += 2;
            const std::size_t end = head.find("\r\n", pos);
            const std::string line = head.substr(pos, end - pos);
            pos = end;
            const auto colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string name = line.substr(0, colon);
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            std::string value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.erase(value.begin());
            r.headers[name] = value;
        }
        return r;
    }

    void handle(asio::ip::tcp::socket s) {
        boost::system::error_code ec;
        asio::streambuf buf;
        const std::size_t head_len = asio::read_until(s, buf, "\r\n\r\n", ec);
        if (ec) return;
        const std::string data(asio::buffers_begin(buf.data()), asio::buffers_end(buf.data()));
        Request r = parse_head(data.substr(0, head_len));
        r.at = std::chrono::steady_clock::now();
        r.body = data.substr(head_len);
        std::size_t length = 0;
        if (auto it = r.headers.find("content-length"); it != r.headers.end())
            length = std::stoul(it->second);
        if (r.body.size() < length) {
            std::string rest(length - r.body.size(), '\0');
            asio::read(s, asio::buffer(rest), ec);
            r.body += rest;
        }
        Answer a;
        {
            std::lock_guard l(m_);
            a = next_answer(r.path);
            requests_.push_back(std::move(r));
        }
        cv_.notify_all();
        {
            // Late answers and kNever end early when the server closes.
            std::unique_lock l(m_);
            if (a.status == kNever) {
                cv_.wait(l, [&] { return stop_; });
                return;
            }
            if (cv_.wait_for(l, a.delay, [&] { return stop_; })) return;
        }
        std::string out = "HTTP/1.1 " + std::to_string(a.status) +
                          " Scripted\r\nContent-Length: " + std::to_string(a.body.size()) + "\r\n";
        if (!a.content_type.empty()) out += "Content-Type: " + a.content_type + "\r\n";
        out += "Connection: close\r\n\r\n";
        out += a.truncate || a.stall ? a.body.substr(0, a.body.size() / 2) : a.body;
        asio::write(s, asio::buffer(out), ec);
        if (a.stall) {
            std::unique_lock l(m_);
            cv_.wait(l, [&] { return stop_; });
            return;
        }
        s.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    }

    const int default_status_;
    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
    unsigned short port_ = 0;
    mutable std::mutex m_;
    mutable std::condition_variable cv_;
    bool stop_ = false;
    std::map<std::string, std::vector<Answer>> scripts_;
    std::vector<Request> requests_;
    std::thread thread_;
    std::vector<std::thread> handlers_;  // touched by the accepting thread only, until it is joined
};

}  // namespace vam::test
