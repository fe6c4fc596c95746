/*
 * Runs the HTTP client against a small server on the loopback address and checks what goes over
 * the wire and what comes back. The server picks its behaviour by path, so a test selects an echo,
 * a status, a redirect, a delay or an oversized body through its URL. The later tests cover
 * limits: the size cap on decoded bodies, downloads written to a file with little memory, and the
 * HTTPS rule applied to redirects. Memory is judged by the process's peak, which is reset just
 * before the request being measured.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <zlib.h>

#include "runtime/asio.hpp"
#include "runtime/runtime.hpp"
#include "services/http_client.hpp"

namespace vam {
namespace {

using asio::ip::tcp;

// A small HTTP/1.1 peer on 127.0.0.1: "/echo" answers with what it received, "/status/N" with
// status N, "/redirect" sends to "/echo", "/slow" waits two seconds before answering.
// A gzip stream of `n` zero bytes: some 64 KiB for each 64 MiB.
std::string gzip_of_zeros(std::size_t n) {
    z_stream z{};
    // Adding 16 to the window bits asks zlib for a gzip wrapper instead of its own format.
    deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    const std::string zeros(1 << 20, '\0');
    std::string out;
    char buf[1 << 16];
    // Feeds one block of 1 MiB per turn and uses an extra turn, without input, to finish. For 64
    // MiB, turns 0 to 63 feed data and the turn at done = 64 MiB ends the stream. The stream holds
    // exactly n bytes when n is a whole number of MiB.
    for (std::size_t done = 0; done <= n; done += zeros.size()) {
        const bool last = done + zeros.size() > n;
        // The cast satisfies zlib's non-const input pointer; deflate just reads from it, so one
        // block can serve every turn.
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        z.avail_in = last ? 0 : static_cast<uInt>(zeros.size());
        // A completely filled output buffer may mean that more is waiting, so deflate is called
        // again until it leaves room.
        do {
            z.next_out = reinterpret_cast<Bytef*>(buf);
            z.avail_out = sizeof buf;
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(buf, sizeof buf - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return out;
}

// One thread accepts and each connection gets a thread of its own, so a slow answer does not hold
// up the next request. A test creates it, builds addresses with url(), and leaves the shutdown to
// the destructor.
class TestServer {
  public:
    // Port 0 lets the system choose a free port, so test runs side by side do not collide.
    TestServer() : acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
        // Stored before the thread starts and not changed afterwards, so url() needs no lock.
        port_ = acceptor_.local_endpoint().port();
        thread_ = std::thread([this] { serve(); });
    }
    // The order matters. The flag is set first, then a connection wakes the thread blocked in
    // accept, and that thread is joined before the handlers because it is the one that adds to
    // their list.
    ~TestServer() {
        stop_ = true;
        boost::system::error_code ec;
        tcp::socket poke(io_);
        // Uses the overload with an error code: an exception thrown out of a destructor would end
        // the process.
        poke.connect(acceptor_.local_endpoint(), ec);
        thread_.join();
        for (auto& t : handlers_) t.join();
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

  private:
    void serve() {
        while (!stop_) {
            tcp::socket s(io_);
            boost::system::error_code ec;
            acceptor_.accept(s, ec);
            // Looks at the flag again after accept, since the connection that arrived may be the
            // destructor's wake-up call and not a request.
            if (ec || stop_) return;
            // The lambda is mutable so that the socket, which cannot be copied, can be moved out
            // of its capture into the handler.
            handlers_.emplace_back([this, s = std::move(s)]() mutable { handle(std::move(s)); });
        }
    }

    // One request per connection, so that every handler ends by itself.
    void handle(tcp::socket s) {
        boost::system::error_code ec;
        {
            asio::streambuf buf;
            // Returns the length up to and including the blank line, but the buffer may already
            // hold part of the body; the two are separated below.
            const std::size_t head_len = asio::read_until(s, buf, "\r\n\r\n", ec);
            if (ec) return;
            std::string data(asio::buffers_begin(buf.data()), asio::buffers_end(buf.data()));
            const std::string head = data.substr(0, head_len);
            std::string body = data.substr(head_len);
            std::size_t length = 0;
            // Each turn jumps past a line end and takes the text up to the next one, so the
            // request line is skipped and the first header is read first. After the final line end
            // the search finds nothing and the loop stops.
            for (std::size_t pos = 0; (pos = head.find("\r\n", pos)) != std::string::npos;) {
                pos += 2;
                const std::string line = head.substr(pos, head.find("\r\n", pos) - pos);
                // The prefix is 16 characters long, so the number begins at index 16. The match is
                // case-sensitive, which relies on the spelling the client uses.
                if (line.rfind("Content-Length: ", 0) == 0) length = std::stoul(line.substr(16));
            }
            // Reads just what is still owed. Reading until the end of the stream would hang,
            // because the client keeps the connection open while it waits for the answer.
            if (body.size() < length) {
                std::string rest(length - body.size(), '\0');
                asio::read(s, asio::buffer(rest), ec);
                body += rest;
            }
            const std::string request_line = head.substr(0, head.find("\r\n"));
            // Takes what lies between the first and the last blank: in "GET /echo HTTP/1.1" these
            // are at 3 and 9, which leaves the 5 characters of "/echo".
            const std::string path = request_line.substr(
                request_line.find(' ') + 1, request_line.rfind(' ') - request_line.find(' ') - 1);
            if (path == "/endless") {
                // No length: the body goes on until the client hangs up.
                const std::string head = "HTTP/1.1 200 X\r\nConnection: close\r\n\r\n";
                asio::write(s, asio::buffer(head), ec);
                // Sent over and over until a write fails because the client has gone, or until the
                // server is stopping; the second condition keeps the destructor's join from
                // waiting forever.
                const std::string block(1 << 16, 'e');
                while (!ec && !stop_) asio::write(s, asio::buffer(block), ec);
                return;
            }
            int status = 200;
            std::string extra, reply;
            if (path == "/gzip-bomb") {
                extra = "Content-Encoding: gzip\r\n";
                // Tiny on the wire but 64 MiB once decoded, so a cap that counted received bytes
                // would let it through.
                reply = gzip_of_zeros(64u << 20);
            } else if (path == "/to-plain") {
                status = 302;
                extra = "Location: http://10.255.255.1/payload\r\n";
            } else if (path == "/echo") {
                // Sends the request back as the body, so a test can read exactly what the client
                // put on the wire.
                reply = head + body;
            } else if (path.rfind("/status/", 0) == 0) {
                status = std::stoi(path.substr(8));
                reply = "status body";
            } else if (path == "/redirect") {
                status = 302;
                extra = "Location: /echo\r\n";
            } else if (path == "/slow") {
                // Waits in steps of 10 ms instead of one long sleep, so a test that has already
                // given up does not hold the destructor for the full delay.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
                while (!stop_ && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                reply = "late";
            }
            // The length is that of the reply as sent, so for the gzip path it counts compressed
            // bytes. A path not handled above gets status 200 and an empty body.
            const std::string response = "HTTP/1.1 " + std::to_string(status) +
                                         " X\r\nContent-Length: " + std::to_string(reply.size()) +
                                         "\r\nConnection: close\r\nX-Test: yes\r\n" + extra + "\r\n" + reply;
            asio::write(s, asio::buffer(response), ec);
        }
    }

    // Must be declared before the acceptor, which is built on it and has to be destroyed first.
    asio::io_context io_;
    tcp::acceptor acceptor_;
    unsigned short port_ = 0;
    // Atomic because the test's thread sets it while the accepting thread and the handlers read
    // it.
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::vector<std::thread> handlers_;  // touched by the accepting thread only, until it is joined
};

TEST(HttpClient, GetAndPostCarryHeadersAndBody) {
    TestServer server;
    HttpClient client;
    auto got = client.get(server.url("/echo"), {{"Authorization", "Bot abc"}, {"User-Agent", "vam-test"}});
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(got->status, 200);
    EXPECT_TRUE(got->is_success());
    // rfind with position 0 looks at the start of the text and nowhere else, so this is a prefix
    // check.
    EXPECT_EQ(got->body.rfind("GET /echo HTTP/1.1\r\n", 0), 0u) << got->body;
    EXPECT_NE(got->body.find("Authorization: Bot abc\r\n"), std::string::npos);
    // The server sends "X-Test"; finding it in lower case shows that the lookup ignores case.
    EXPECT_EQ(got->header("x-test"), "yes");

    const std::string big(5000, 'j');  // large enough that a client would otherwise ask to continue
    auto posted = client.post(server.url("/echo"), big, {{"Content-Type", "application/json"}});
    ASSERT_TRUE(posted.ok()) << posted.error();
    EXPECT_EQ(posted->body.rfind("POST /echo HTTP/1.1\r\n", 0), 0u);
    EXPECT_NE(posted->body.find("Content-Type: application/json\r\n"), std::string::npos);
    EXPECT_EQ(posted->body.find("Expect:"), std::string::npos);
    // The echo ends with the request body, so comparing the tail shows that all 5000 bytes arrived
    // in order.
    EXPECT_EQ(posted->body.substr(posted->body.size() - big.size()), big);

    HttpRequest put;
    put.method = "PATCH";
    put.url = server.url("/echo");
    put.body = "{}";
    auto patched = client.send(put);
    ASSERT_TRUE(patched.ok());
    EXPECT_EQ(patched->body.rfind("PATCH /echo HTTP/1.1\r\n", 0), 0u);
}

TEST(HttpClient, StatusesRedirectsAndAsyncUse) {
    TestServer server;
    const HttpClient client;
    const HttpClient copy = client;
    // Goes through a const copy, so it also shows that copies work and that sending does not need
    // a mutable client.
    auto missing = copy.get(server.url("/status/404"));
    ASSERT_TRUE(missing.ok()) << missing.error();
    // An error status is still a response: the result is ok and carries the body, and is_success
    // is what tells 404 from 200.
    EXPECT_EQ(missing->status, 404);
    EXPECT_FALSE(missing->is_success());
    EXPECT_EQ(missing->body, "status body");

    auto redirected = client.get(server.url("/redirect"));
    ASSERT_TRUE(redirected.ok());
    EXPECT_EQ(redirected->status, 200);
    // The echoed request line shows that the redirect was followed; a client that stopped there
    // would have reported 302.
    EXPECT_EQ(redirected->body.rfind("GET /echo ", 0), 0u);

    HttpRequest r;
    r.url = server.url("/status/201");
    // block_on runs the asynchronous form to its end on this thread, so its result can be checked
    // like that of the other calls.
    auto async = block_on(client.send_async(r));
    ASSERT_TRUE(async.ok());
    EXPECT_EQ(async->status, 201);
}

TEST(HttpClient, FailuresWithoutAResponseAreErrors) {
    HttpClient client;
    // Learned by listening on a free port and closing it again, which leaves a number that nothing
    // is listening on.
    unsigned short closed_port;
    {
        asio::io_context io;
        tcp::acceptor a(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
        closed_port = a.local_endpoint().port();
    }
    auto refused = client.get("http://127.0.0.1:" + std::to_string(closed_port) + "/");
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("Connection refused"), std::string::npos) << refused.error();

    TestServer server;
    HttpRequest slow;
    slow.url = server.url("/slow");
    slow.timeout = std::chrono::milliseconds(200);
    const auto t0 = std::chrono::steady_clock::now();
    auto timed_out = client.send(slow);
    ASSERT_FALSE(timed_out.ok());
    EXPECT_NE(timed_out.error().find("timed out"), std::string::npos) << timed_out.error();
    // The server waits two seconds, so returning within 1.5 proves that the timeout cut the
    // request short and that the late answer did not end it.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1500));

    // Other schemes have to be refused, or a URL could read local files through the client.
    auto file = client.get("file:///etc/hostname");
    ASSERT_FALSE(file.ok());
    EXPECT_NE(file.error().find("file"), std::string::npos) << file.error();
}

}  // namespace
}  // namespace vam

namespace vam {
namespace {

// The peak resident memory of this process since the last reset_peak_memory(), in bytes.
std::size_t peak_memory() {
    // The kernel gives the figure in kB, hence the factor of 1024. Where the file or its line is
    // missing the result is 0, so callers use the number only after a successful reset.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
    return 0;
}
// Starts the peak over from the present size; false where the kernel does not offer it.
bool reset_peak_memory() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    // Flushing sends the buffered text to the kernel at once. Without it the stream would look
    // fine even where the write is refused.
    return static_cast<bool>(clear.flush());
}

constexpr std::size_t kMiB = 1024 * 1024;

// Bodies are counted after decoding: a small gzip stream of a huge body and a body without end
// both stop at the cap with a clear error, and never take much more memory than the cap.
TEST(HttpClient, BodiesStopAtTheirCap) {
    TestServer server;
    HttpClient http;
    for (const char* path : {"/gzip-bomb", "/endless"}) {
        // Reset, then read the base, then send: the peak can only rise from there, so the unsigned
        // subtraction below cannot wrap.
        const bool measured = reset_peak_memory();
        const std::size_t before = peak_memory();
        HttpRequest r;
        r.url = server.url(path);
        // Long enough that the cap, and not the clock, ends the endless body.
        r.timeout = std::chrono::seconds(60);
        auto got = http.send(r);
        ASSERT_FALSE(got.ok()) << path;
        EXPECT_EQ(got.error(), "Response body is larger than the limit of " +
                                   std::to_string(kHttpDefaultBodyCap) + " bytes")
            << path;
        // The body grows by doubling up to the cap, and the instrumented build keeps freed blocks.
        if (measured) EXPECT_LT(peak_memory() - before, 48 * kMiB) << path;
    }
    HttpRequest small;
    small.url = server.url("/echo");
    // The echoed request line alone is longer than 10 bytes, so even this small answer goes over
    // the limit.
    small.max_body_bytes = 10;
    EXPECT_EQ(http.send(small).error(), "Response body is larger than the limit of 10 bytes");
}

// A download streams to its file: 64 MiB decoded pass through a few MiB of memory; over the cap,
// refused, or cut off, it leaves no file.
TEST(HttpClient, DownloadsStreamToAFile) {
    TestServer server;
    HttpClient http;
    DownloadFile file(".bin");
    const auto target = file.path();
    HttpRequest r;
    r.url = server.url("/gzip-bomb");
    r.timeout = std::chrono::seconds(60);
    r.body_file = target;
    // One MiB above the decoded size, so the whole body fits and the download has to succeed.
    r.max_body_bytes = 65 * kMiB;
    const bool measured = reset_peak_memory();
    const std::size_t before = peak_memory();
    auto got = http.send(r);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(got->status, 200);
    // With a target file set the bytes go there, and the response keeps its status but no body.
    EXPECT_TRUE(got->body.empty());
    EXPECT_EQ(std::filesystem::file_size(target), 64 * kMiB);
    // A quarter of the decoded size, a bound that a client holding the whole body in memory could
    // not meet.
    if (measured) EXPECT_LT(peak_memory() - before, 16 * kMiB);

    struct Case {
        const char* path;
        std::uint64_t cap;
        bool https_only;
        std::string error;
    };
    const Case cases[] = {
        {"/gzip-bomb", 16 * kMiB, false, "Response body is larger than the limit of 16777216 bytes"},
        {"/endless", 16 * kMiB, false, "Response body is larger than the limit of 16777216 bytes"},
        {"/to-plain", 16 * kMiB, true,
         "only HTTPS download addresses are allowed: http://10.255.255.1/payload"},
    };
    // The request and its target are reused, and the successful download above left a file there.
    // Its absence after the first case shows that a failed attempt does not leave the earlier file
    // behind either.
    for (const auto& c : cases) {
        r.url = server.url(c.path);
        r.max_body_bytes = c.cap;
        r.https_only = c.https_only;
        EXPECT_EQ(http.send(r).error(), c.error) << c.path;
        EXPECT_FALSE(std::filesystem::exists(target)) << c.path;
    }

    r.url = server.url("/echo");
    r.https_only = false;
    // The parent folder does not exist, so opening the file fails and the error must name that
    // step rather than the transfer.
    r.body_file = std::filesystem::path(target.string() + ".missing-folder") / "x.bin";
    auto unwritable = http.send(r);
    ASSERT_FALSE(unwritable.ok());
    EXPECT_EQ(unwritable.error().rfind("Failed to create download file '", 0), 0u) << unwritable.error();

    // The name is removed with the value, file or not.
    std::filesystem::path dropped;
    {
        DownloadFile other(".zip");
        dropped = other.path();
        // The temporary stream is closed at the end of this statement, so the file is complete and
        // no longer open when its owner goes out of scope.
        std::ofstream(dropped) << "x";
        EXPECT_NE(dropped, target);
    }
    EXPECT_FALSE(std::filesystem::exists(dropped));
}

// A download keeps the HTTPS rule through its redirects: a redirect to plain HTTP elsewhere is not
// followed; one to this machine is.
TEST(HttpClient, HttpsOnlyRequestsJudgeEveryRedirect) {
    TestServer server;
    HttpClient http;
    HttpRequest r;
    r.https_only = true;
    r.timeout = std::chrono::seconds(30);
    // The first hop is allowed because it goes to this machine. The error names the redirect's
    // target, which shows that the second hop was judged on its own.
    r.url = server.url("/to-plain");
    EXPECT_EQ(http.send(r).error(), "only HTTPS download addresses are allowed: http://10.255.255.1/payload");
    // A relative Location stays on the same host, so the loopback exception still applies although
    // the scheme is plain HTTP.
    r.url = server.url("/redirect");
    auto followed = http.send(r);
    ASSERT_TRUE(followed.ok()) << followed.error();
    EXPECT_EQ(followed->status, 200);
    EXPECT_NE(followed->body.find("GET /echo"), std::string::npos);
    // The rule covers the first address as well, before any redirect comes into play.
    r.url = "http://10.255.255.1/x";
    EXPECT_EQ(http.send(r).error(), "only HTTPS download addresses are allowed: http://10.255.255.1/x");
    // Plain HTTP passes for the loopback address, its name and its IPv6 form, with or without a
    // port.
    for (const char* url :
         {"https://example.com/a", "http://127.0.0.1:8/a", "http://localhost/a", "http://[::1]:9"})
        EXPECT_TRUE(https_download_address_allowed(url)) << url;
    for (const char* url : {"http://example.com", "http://127.0.0.1.evil.com/", "ftp://x", "https://"})
        EXPECT_FALSE(https_download_address_allowed(url)) << url;
}

}  // namespace
}  // namespace vam
