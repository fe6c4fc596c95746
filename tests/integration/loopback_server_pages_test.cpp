// The embedded pages over a real socket: the stored Brotli stream for clients that take it, a gzip
// copy for those that take only gzip, the decompressed text for others, conditional requests and HEAD.
#include <gtest/gtest.h>
#include <zlib.h>

#include "ipc/events.hpp"
#include "shell/embedded_pages.hpp"
#include "shell/loopback_server.hpp"

namespace vam::test {
namespace {

namespace http = beast::http;
using tcp = asio::ip::tcp;

// What a browser does with a gzip body; empty when it is no whole gzip stream.
std::string loopback_pages_gunzip(const std::string& packed) {
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK) return {};
    std::string out(64 << 20, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = static_cast<uInt>(packed.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&z, Z_FINISH);
    out.resize(z.total_out);
    inflateEnd(&z);
    return rc == Z_STREAM_END ? out : std::string{};
}

class LoopbackPagesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        server = std::make_unique<shell::LoopbackServer>(app, table);
        auto port = server->start(0);
        ASSERT_TRUE(port.ok()) << port.error();
        host = "127.0.0.1:" + std::to_string(*port);
        stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), *port));
        // The largest script of the build: the file the encoding matters for.
        for (const auto& f : shell::embedded_pages().files())
            if (f.path.substr(0, 8) == "/assets/" && f.path.size() > 3 &&
                f.path.substr(f.path.size() - 3) == ".js" &&
                (!script || f.original_size > script->original_size))
                script = &f;
        ASSERT_NE(script, nullptr);
    }
    void TearDown() override { server->stop(); }

    // One request on the kept-alive connection; a HEAD answer is read without a body.
    http::response<http::string_body> send(
        http::verb verb, std::string_view target,
        std::initializer_list<std::pair<http::field, std::string>> fields) {
        http::request<http::empty_body> req{verb, std::string(target), 11};
        req.set(http::field::host, host);
        for (auto& [name, value] : fields) req.set(name, value);
        http::write(stream, req);
        http::response_parser<http::string_body> parser;
        parser.body_limit(64 << 20);
        parser.skip(verb == http::verb::head);
        http::read(stream, buffer, parser);
        return parser.release();
    }

    ipc::CommandTable table;
    ipc::AppHandle app = ipc::make_app_handle(std::make_shared<AppState>());
    std::unique_ptr<shell::LoopbackServer> server;
    std::string host;
    asio::io_context io;
    beast::tcp_stream stream{io};
    beast::flat_buffer buffer;
    const shell::EmbeddedFile* script = nullptr;
};

TEST_F(LoopbackPagesTest, BrotliClientsGetTheStoredBytesGzipClientsACopyAndOthersTheText) {
    auto br = send(http::verb::get, script->path, {{http::field::accept_encoding, "gzip, deflate, br"}});
    EXPECT_EQ(br.result_int(), 200u);
    EXPECT_EQ(br[http::field::content_encoding], "br");
    EXPECT_EQ(br[http::field::vary], "Accept-Encoding");
    EXPECT_EQ(br.body(), script->compressed);
    EXPECT_EQ(br[http::field::content_length], std::to_string(script->compressed.size()));

    std::string text;
    for (const char* accept : {"", "identity", "br;q=0, gzip;q=0", "deflate"}) {
        auto plain = send(http::verb::get, script->path, {{http::field::accept_encoding, accept}});
        EXPECT_EQ(plain.result_int(), 200u) << accept;
        EXPECT_EQ(plain.count(http::field::content_encoding), 0u) << accept;
        EXPECT_EQ(plain[http::field::vary], "Accept-Encoding");
        EXPECT_EQ(plain.body().size(), script->original_size) << accept;
        EXPECT_NE(plain[http::field::etag], br[http::field::etag]) << "one tag per representation";
        text = plain.body();
    }

    // A client without Brotli gets the same text gzip-compressed, smaller, and the same bytes again.
    std::string first_gzip;
    for (const char* accept : {"gzip", "br;q=0, gzip", "GZIP, deflate"}) {
        auto gz = send(http::verb::get, script->path, {{http::field::accept_encoding, accept}});
        EXPECT_EQ(gz.result_int(), 200u) << accept;
        EXPECT_EQ(gz[http::field::content_encoding], "gzip") << accept;
        EXPECT_EQ(gz[http::field::vary], "Accept-Encoding");
        EXPECT_LT(gz.body().size(), script->original_size / 2) << accept;
        EXPECT_EQ(loopback_pages_gunzip(gz.body()), text) << accept;
        EXPECT_NE(gz[http::field::etag], br[http::field::etag]);
        if (first_gzip.empty()) first_gzip = gz.body();
        EXPECT_EQ(gz.body(), first_gzip);
        auto again = send(http::verb::get, script->path,
                          {{http::field::accept_encoding, accept},
                           {http::field::if_none_match, std::string(gz[http::field::etag])}});
        EXPECT_EQ(again.result_int(), 304u) << accept;
    }
}

TEST_F(LoopbackPagesTest, ConditionalRequestsAndHeadAnswerWithoutTheBody) {
    const std::pair<http::field, std::string> take_br{http::field::accept_encoding, "br"};
    auto first = send(http::verb::get, script->path, {take_br});
    const std::string etag(first[http::field::etag]);
    ASSERT_GE(etag.size(), 3u);
    EXPECT_EQ(etag.front(), '"');
    EXPECT_EQ(etag.back(), '"');

    auto same =
        send(http::verb::get, script->path, {take_br, {http::field::if_none_match, "\"x\", " + etag}});
    EXPECT_EQ(same.result_int(), 304u);
    EXPECT_TRUE(same.body().empty());
    EXPECT_EQ(same[http::field::etag], etag);
    // The other representation's tag does not stand for this one.
    auto other = send(http::verb::get, script->path, {{http::field::if_none_match, etag}});
    EXPECT_EQ(other.result_int(), 200u);
    EXPECT_EQ(other.body().size(), script->original_size);

    auto head = send(http::verb::head, script->path, {take_br});
    EXPECT_EQ(head.result_int(), 200u);
    EXPECT_EQ(head[http::field::content_length], std::to_string(script->compressed.size()));
    EXPECT_EQ(head[http::field::etag], etag);
    // The connection is still in step: no stray body was sent after the HEAD answer.
    auto index = send(http::verb::get, "/", {});
    EXPECT_EQ(index.result_int(), 200u);
    EXPECT_NE(index.body().find("<div id=\"root\">"), std::string::npos);

    auto post = send(http::verb::put, "/", {});
    EXPECT_EQ(post.result_int(), 405u);
    EXPECT_EQ(post[http::field::allow], "GET, HEAD");
}

}  // namespace
}  // namespace vam::test
