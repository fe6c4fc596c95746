#pragma once
// A webhook service stand-in on 127.0.0.1: records the method, path, headers and body of every
// request, and answers each path with scripted statuses (any HTTP status, or kNever: the request is
// read and then left without an answer until the receiver closes).
#include <algorithm>
#include <atomic>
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

class WebhookReceiver {
  public:
    static constexpr int kNever = -1;

    struct Request {
        std::string method;
        std::string path;
        std::map<std::string, std::string> headers;  // names in lower case
        std::string body;
        std::chrono::steady_clock::time_point at;
        Json json() const { return Json::parse(body); }
    };

    explicit WebhookReceiver(int default_status = 204)
        : default_status_(default_status),
          acceptor_(io_, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
        port_ = acceptor_.local_endpoint().port();
        thread_ = std::thread([this] { serve(); });
    }
    ~WebhookReceiver() {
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
    WebhookReceiver(const WebhookReceiver&) = delete;
    WebhookReceiver& operator=(const WebhookReceiver&) = delete;

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string url(const std::string& path) const { return base() + path; }

    // The answers to the next requests of `path`, in order; the last one stays for every later request.
    void answer(const std::string& path, std::vector<int> statuses) {
        std::lock_guard l(m_);
        scripts_[path] = std::move(statuses);
    }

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

    int next_status(const std::string& path) {
        auto it = scripts_.find(path);
        if (it == scripts_.end() || it->second.empty()) return default_status_;
        const int status = it->second.front();
        if (it->second.size() > 1) it->second.erase(it->second.begin());
        return status;
    }

    // One request per connection, so every handler ends by itself.
    void handle(asio::ip::tcp::socket s) {
        boost::system::error_code ec;
        asio::streambuf buf;
        const std::size_t head_len = asio::read_until(s, buf, "\r\n\r\n", ec);
        if (ec) return;
        std::string data(asio::buffers_begin(buf.data()), asio::buffers_end(buf.data()));
        Request r;
        r.at = std::chrono::steady_clock::now();
        const std::string head = data.substr(0, head_len);
        r.body = data.substr(head_len);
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
        std::size_t length = 0;
        if (auto it = r.headers.find("content-length"); it != r.headers.end())
            length = std::stoul(it->second);
        if (r.body.size() < length) {
            std::string rest(length - r.body.size(), '\0');
            asio::read(s, asio::buffer(rest), ec);
            r.body += rest;
        }
        int status;
        {
            std::lock_guard l(m_);
            status = next_status(r.path);
            requests_.push_back(r);
        }
        cv_.notify_all();
        if (status == kNever) {
            std::unique_lock l(m_);
            cv_.wait(l, [&] { return stop_; });
            return;
        }
        const std::string response = "HTTP/1.1 " + std::to_string(status) +
                                     " Scripted\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        asio::write(s, asio::buffer(response), ec);
    }

    const int default_status_;
    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
    unsigned short port_ = 0;
    mutable std::mutex m_;
    mutable std::condition_variable cv_;
    bool stop_ = false;
    std::map<std::string, std::vector<int>> scripts_;
    std::vector<Request> requests_;
    std::thread thread_;
    std::vector<std::thread> handlers_;  // touched by the accepting thread only, until it is joined
};

}  // namespace vam::test
