#pragma once
// The byte stream under the bot's connections to Discord: plain TCP, or TLS over it, behind one type.
// The gateway's WebSocket stream and the REST client's HTTP exchanges are each compiled for this one
// type, and each stream below it for one buffer list and one completion, where a WebSocket or HTTP
// operation over each of them took minutes of the build.
#include <boost/asio/ssl/context.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/result.hpp"
#include "runtime/runtime.hpp"

namespace vam::discord::wire {

using error_code = boost::system::error_code;

// A move-only completion, whatever operation of the stream above waits for it.
template <class... Args>
class Completion {
  public:
    template <class Handler>
    explicit Completion(Handler&& handler)
        : op_(std::make_unique<Of<std::decay_t<Handler>>>(std::forward<Handler>(handler))) {}
    void operator()(Args... args) {
        auto op = std::move(op_);
        op->call(args...);
    }

  private:
    struct Op {
        virtual ~Op() = default;
        virtual void call(Args... args) = 0;
    };
    template <class Handler>
    struct Of final : Op {
        explicit Of(Handler&& h) : handler(std::move(h)) {}
        void call(Args... args) override { handler(args...); }
        Handler handler;
    };
    std::unique_ptr<Op> op_;
};

// A completion with the executor its operation asked for, so that the stream below runs it there
// and keeps its work counted meanwhile, as for the operation's own handler.
using IoDone = asio::executor_binder<Completion<error_code, std::size_t>, asio::any_io_executor>;
using TeardownDone = asio::executor_binder<Completion<error_code>, asio::any_io_executor>;

template <class Done, class Handler>
Done completion_of(Handler&& handler, const asio::any_io_executor& io) {
    asio::any_io_executor ex = asio::get_associated_executor(handler, io);
    return Done(asio::executor_arg, ex, std::forward<Handler>(handler));
}

template <class Buffer, class Buffers>
std::vector<Buffer> buffer_list(const Buffers& buffers) {
    return std::vector<Buffer>(asio::buffer_sequence_begin(buffers), asio::buffer_sequence_end(buffers));
}

class ByteStream {
  public:
    struct Stream {
        virtual ~Stream() = default;
        virtual void read_some(std::vector<asio::mutable_buffer> buffers, IoDone done) = 0;
        virtual void write_some(std::vector<asio::const_buffer> buffers, IoDone done) = 0;
        // What a WebSocket stream does to the connection after a close.
        virtual void teardown(beast::role_type role, TeardownDone done) = 0;
        virtual beast::tcp_stream& tcp() = 0;
    };

    using executor_type = asio::any_io_executor;

    ByteStream(std::unique_ptr<Stream> stream, executor_type ex)
        : stream_(std::move(stream)), ex_(std::move(ex)) {}
    executor_type get_executor() const noexcept { return ex_; }
    Stream& stream() { return *stream_; }
    beast::tcp_stream& tcp() { return stream_->tcp(); }

    template <class MutableBuffers, class Handler>
    void async_read_some(const MutableBuffers& buffers, Handler&& handler) {
        stream_->read_some(buffer_list<asio::mutable_buffer>(buffers),
                           completion_of<IoDone>(std::forward<Handler>(handler), ex_));
    }
    template <class ConstBuffers, class Handler>
    void async_write_some(const ConstBuffers& buffers, Handler&& handler) {
        stream_->write_some(buffer_list<asio::const_buffer>(buffers),
                            completion_of<IoDone>(std::forward<Handler>(handler), ex_));
    }

  private:
    std::unique_ptr<Stream> stream_;
    executor_type ex_;
};

// Found by the WebSocket stream for its next layer.
template <class Handler>
void async_teardown(beast::role_type role, ByteStream& stream, Handler&& handler) {
    stream.stream().teardown(
        role, completion_of<TeardownDone>(std::forward<Handler>(handler), stream.get_executor()));
}

// What the WebSocket stream does to its lowest layer when a timeout ends the connection.
inline void beast_close_socket(ByteStream& stream) {
    stream.tcp().close();
}

// Where an address leads.
struct Address {
    bool tls = true;
    std::string host;
    std::string port;
    std::string authority;  // for the Host header
    std::string target;     // path and query
};

// The address after its scheme ("host:port/path?query", a host in brackets for IPv6), the default
// port that of `tls`; none when it names no host or its port is malformed.
std::optional<Address> address_after_scheme(bool tls, std::string_view rest);

// Resolves, connects and, for TLS, shakes hands (the server name sent and its certificate checked
// for it), all within `limit`, on the calling task's executor. The error names the step that failed.
[[nodiscard]] awaitable<Result<std::unique_ptr<ByteStream::Stream>>> open_stream(
    const Address& a, std::chrono::milliseconds limit, asio::ssl::context& tls);

// Has a TLS client context check the peer against the system's roots, and against `extra_ca_pem`
// beside them when given (a test stand-in's); the error is why that certificate is not usable.
Status trust_roots(asio::ssl::context& tls, const std::optional<std::string>& extra_ca_pem);

}  // namespace vam::discord::wire
