#pragma once
// A small HTTP/1.1 peer on 127.0.0.1 for the clients of outside web services: each target (path
// with its query) answers with the status, body and delay the test set, and every request is
// counted. Unknown targets answer 404. One request per connection.
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/asio.hpp"

namespace vam::testing {

class LoopbackHttp {
  public:
    struct Answer {
        int status = 200;
        std::string body;
        std::chrono::milliseconds delay{0};
    };

    LoopbackHttp() : acceptor_(io_, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
        port_ = acceptor_.local_endpoint().port();
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackHttp() {
        stop_ = true;
        boost::system::error_code ec;
        asio::ip::tcp::socket poke(io_);
        poke.connect(acceptor_.local_endpoint(), ec);
        thread_.join();
        for (auto& t : handlers_) t.join();
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    void set(const std::string& target, Answer a) {
        std::lock_guard l(m_);
        answers_[target] = std::move(a);
    }
    int hits(const std::string& target) {
        std::lock_guard l(m_);
        return hits_[target];
    }

  private:
    void serve() {
        while (!stop_) {
            asio::ip::tcp::socket s(io_);
            boost::system::error_code ec;
            acceptor_.accept(s, ec);
            if (ec || stop_) return;
            handlers_.emplace_back([this, s = std::move(s)]() mutable { handle(std::move(s)); });
        }
    }
    void handle(asio::ip::tcp::socket s) {
        boost::system::error_code ec;
        asio::streambuf buf;
        asio::read_until(s, buf, "\r\n\r\n", ec);
        if (ec) return;
        const std::string head(asio::buffers_begin(buf.data()), asio::buffers_end(buf.data()));
        const std::string line = head.substr(0, head.find("\r\n"));
        const std::string target = line.substr(line.find(' ') + 1, line.rfind(' ') - line.find(' ') - 1);
        Answer a{404, "not found", std::chrono::milliseconds(0)};
        {
            std::lock_guard l(m_);
            ++hits_[target];
            if (auto it = answers_.find(target); it != answers_.end()) a = it->second;
        }
        const auto until = std::chrono::steady_clock::now() + a.delay;
        while (!stop_ && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const std::string response = "HTTP/1.1 " + std::to_string(a.status) +
                                     " X\r\nContent-Length: " + std::to_string(a.body.size()) +
                                     "\r\nConnection: close\r\n\r\n" + a.body;
        asio::write(s, asio::buffer(response), ec);
    }

    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
    unsigned short port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::vector<std::thread> handlers_;
    std::mutex m_;
    std::map<std::string, Answer> answers_;
    std::map<std::string, int> hits_;
};

}  // namespace vam::testing
