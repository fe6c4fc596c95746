#include <atomic>
#include <deque>

#include "ipc/events.hpp"
#include "shell/loopback_context.hpp"

namespace vam::shell::loopback {

namespace {

// One page listening for events. The queue and the flags other than `gone` belong to the server's
// thread; the hub reaches the page only through post().
struct EventPage {
    websocket::stream<beast::tcp_stream> ws;
    asio::any_io_executor executor;
    asio::steady_timer wake;
    std::deque<std::shared_ptr<const std::string>> queue;
    bool closed = false;
    std::atomic<bool> gone{false};
    std::atomic<std::size_t> pending{0};
    // The server's count of every page's pending frames (Context::event_frames).
    std::shared_ptr<std::atomic<std::size_t>> all_pending;

    EventPage(beast::tcp_stream&& s, std::shared_ptr<std::atomic<std::size_t>> all)
        : ws(std::move(s)),
          executor(ws.get_executor()),
          wake(executor, asio::steady_timer::time_point::max()),
          all_pending(std::move(all)) {}
    ~EventPage() { all_pending->fetch_sub(pending.load()); }
    EventPage(const EventPage&) = delete;
    EventPage& operator=(const EventPage&) = delete;

    // The frames pending before this one.
    std::size_t add_pending() {
        all_pending->fetch_add(1);
        return pending.fetch_add(1);
    }
    void written() {
        --pending;
        all_pending->fetch_sub(1);
    }

    void shut() {
        closed = true;
        gone = true;
        wake.cancel();
        beast::error_code ec;
        beast::get_lowest_layer(ws).socket().shutdown(tcp::socket::shutdown_both, ec);
        beast::get_lowest_layer(ws).socket().close(ec);
    }
};

[[nodiscard]] awaitable<void> event_writer(std::shared_ptr<EventPage> page) {
    for (;;) {
        while (page->queue.empty() && !page->closed) {
            page->wake.expires_at(asio::steady_timer::time_point::max());
            beast::error_code ec;
            co_await page->wake.async_wait(asio::redirect_error(use_awaitable, ec));
        }
        if (page->closed) co_return;
        auto frame = std::move(page->queue.front());
        page->queue.pop_front();
        beast::error_code ec;
        co_await page->ws.async_write(asio::buffer(*frame), asio::redirect_error(use_awaitable, ec));
        page->written();
        if (ec) {
            page->shut();
            co_return;
        }
    }
}

ipc::EventHub::PageSink page_sink(std::weak_ptr<EventPage> weak) {
    return [weak](const std::shared_ptr<const std::string>& frame) -> Status {
        auto page = weak.lock();
        if (!page || page->gone) return err("the page has closed its event stream");
        if (page->add_pending() >= kMaxQueuedEvents) {
            page->gone = true;
            asio::post(page->executor, [page] { page->shut(); });
            return err("the page does not read its events");
        }
        asio::post(page->executor, [page, frame] {
            if (page->closed) return;
            page->queue.push_back(frame);
            page->wake.cancel();
        });
        return {};
    };
}

// Reads the first message of a stream opened without a token; true when it is the token. A page
// that sends nothing within the time limit, or anything else, is closed with a policy error.
[[nodiscard]] awaitable<bool> token_message(const Context& ctx, std::shared_ptr<EventPage> page,
                                            beast::flat_buffer& buffer) {
    asio::steady_timer deadline(page->executor);
    // A deadline that already fired may still be queued after the wait it guards is over.
    auto settled = std::make_shared<bool>(false);
    auto arm = [&] {
        deadline.expires_after(kTokenMessageTimeout);
        deadline.async_wait([page, settled](beast::error_code ec) {
            if (!ec && !*settled) page->shut();
        });
    };
    arm();
    beast::error_code ec;
    co_await page->ws.async_read(buffer, asio::redirect_error(use_awaitable, ec));
    const bool ok = !ec && !page->closed && page->ws.got_text() &&
                    token_equals(beast::buffers_to_string(buffer.data()), ctx.token);
    buffer.consume(buffer.size());
    if (!ok && !ec && !page->closed) {
        arm();
        co_await page->ws.async_close(
            websocket::close_reason(websocket::close_code::policy_error, "Unauthorized"),
            asio::redirect_error(use_awaitable, ec));
    }
    *settled = true;
    deadline.cancel();
    co_return ok;
}

}  // namespace

[[nodiscard]] awaitable<void> serve_events(std::shared_ptr<Context> ctx, beast::tcp_stream stream,
                                           Request req, bool authorized, TokenWaitSlot slot) {
    auto hub = ctx->app.events;
    beast::get_lowest_layer(stream).expires_never();
    auto page = std::make_shared<EventPage>(std::move(stream), ctx->event_frames);
    auto closer_id = ctx->next_closer++;
    std::uint64_t page_id = 0;
    ctx->closers[closer_id] = [page, hub, &page_id] {
        if (hub && page_id) hub->remove_page(page_id);
        page->shut();
    };
    CloserGuard guard{*ctx, closer_id};

    websocket::stream_base::timeout timeouts =
        websocket::stream_base::timeout::suggested(beast::role_type::server);
    timeouts.idle_timeout = kIdleTimeout;
    timeouts.keep_alive_pings = true;
    page->ws.set_option(timeouts);
    page->ws.text(true);
    // A page sends at most its token.
    page->ws.read_message_max(4096);
    beast::error_code ec;
    co_await page->ws.async_accept(req, asio::redirect_error(use_awaitable, ec));
    if (ec || page->closed) co_return;
    beast::flat_buffer buffer;
    if (!authorized && !co_await token_message(*ctx, page, buffer)) {
        page->shut();
        co_return;
    }
    slot.release();

    if (hub) page_id = hub->add_page(page_sink(page));
    asio::co_spawn(page->executor, event_writer(page), asio::detached);
    // Pages send nothing more; reading only notices the close (and answers pings).
    for (;;) {
        co_await page->ws.async_read(buffer, asio::redirect_error(use_awaitable, ec));
        if (ec) break;
        buffer.consume(buffer.size());
    }
    if (hub && page_id) hub->remove_page(page_id);
    page_id = 0;
    page->shut();
}

}  // namespace vam::shell::loopback
