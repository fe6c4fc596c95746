/*
 * Answers plain HTTP from one background thread that accepts a connection, reads the request head,
 * looks up the path and writes the reply before it accepts the next. The test's thread shares the
 * answers, counts and heads with it under one mutex, so they can be set and read while requests
 * arrive. Serving starts in the constructor and ends in the destructor, which waits for the
 * thread.
 */
#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests: fixed answers by path, every request counted.
// One request per connection; the answer closes it.
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/asio.hpp"

namespace vam::testing {

class HttpStub {
  public:
    struct Answer {
        int status = 200;
        std::string body;
        std::string reason = "OK";
        // Fewer body bytes than Content-Length announces, then the connection is cut.
        bool truncate = false;
    };

    HttpStub() : acceptor_(io_, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
        // Started in the body, not the initialiser list, because serve() uses members that are
        // declared after thread_ and constructed later.
        thread_ = std::thread([this] { serve(); });
    }
    ~HttpStub() {
        // Set before the connection below: that connection only wakes the blocked accept, and
        // serve() then has to find the flag raised to return.
        stop_ = true;
        boost::system::error_code ec;
        asio::ip::tcp::socket poke(io_);
        poke.connect(acceptor_.local_endpoint(), ec);
        thread_.join();
    }
    HttpStub(const HttpStub&) = delete;
    HttpStub& operator=(const HttpStub&) = delete;

    std::string base() const {
        return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port());
    }
    std::string url(const std::string& path) const { return base() + path; }

    void set(const std::string& path, Answer answer) {
        std::lock_guard l(m_);
        answers_[path] = std::move(answer);
    }
    std::size_t count(const std::string& path) const {
        std::lock_guard l(m_);
        auto it = counts_.find(path);
        return it == counts_.end() ? 0 : it->second;
    }
    // The request heads received, in order.
    std::vector<std::string> heads() const {
        std::lock_guard l(m_);
        return heads_;
    }

  private:
    void serve() {
        while (!stop_) {
            asio::ip::tcp::socket s(io_);
            boost::system::error_code ec;
            acceptor_.accept(s, ec);
            if (ec || stop_) return;
            handle(s);
        }
    }

    void handle(asio::ip::tcp::socket& s) {
        boost::system::error_code ec;
        asio::streambuf buf;
        std::size_t n = asio::read_until(s, buf, "\r\n\r\n", ec);
        if (ec) return;
        std::string head(asio::buffers_begin(buf.data()), asio::buffers_begin(buf.data()) + n);
        // The path is what stands between the first two spaces: "GET /a?x=1 HTTP/1.1" gives
        // "/a?x=1". The query stays in, so an answer set for "/a" is not used here.
        auto sp1 = head.find(' ');
        auto sp2 = head.find(' ', sp1 + 1);
        std::string path = head.substr(sp1 + 1, sp2 - sp1 - 1);
        Answer a{404, "not here", "Not Found"};
        {
            std::lock_guard l(m_);
            ++counts_[path];
            heads_.push_back(head);
            if (auto it = answers_.find(path); it != answers_.end()) a = it->second;
        }
        // Content-Length below still comes from the full body: a truncated 10-byte body announces
        // 10 and sends 5.
        std::string body = a.truncate ? a.body.substr(0, a.body.size() / 2) : a.body;
        std::string out = "HTTP/1.1 " + std::to_string(a.status) + " " + a.reason +
                          "\r\nContent-Length: " + std::to_string(a.body.size()) +
                          "\r\nConnection: close\r\n\r\n" + body;
        asio::write(s, asio::buffer(out), ec);
        s.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    }

    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    mutable std::mutex m_;
    std::map<std::string, Answer> answers_;
    std::map<std::string, std::size_t> counts_;
    std::vector<std::string> heads_;
};

}  // namespace vam::testing
