#pragma once
// A blocking call with a time limit on the wait for it: the task resumes with the call's result,
// or with none once the limit has passed. A call that never returns keeps its blocking-pool thread,
// but the task that asked for it goes on.
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

#include "runtime/runtime.hpp"

namespace vam {

template <class F>
[[nodiscard]] auto blocking_with_deadline_on(BlockingPool& pool, F fn,
                                             std::chrono::steady_clock::duration limit)
    -> awaitable<std::optional<std::invoke_result_t<F>>> {
    using R = std::invoke_result_t<F>;
    auto ex = co_await asio::this_coro::executor;
    auto out =
        co_await asio::async_initiate<decltype(use_awaitable), void(std::exception_ptr, std::optional<R>)>(
            [&pool, fn = std::move(fn), limit, ex](auto handler) mutable {
                using Handler = decltype(handler);
                struct State {
                    State(decltype(ex) e, std::chrono::steady_clock::duration d, Handler h)
                        : timer(e, d), handler(std::move(h)) {}
                    asio::steady_timer timer;
                    std::mutex m;
                    std::optional<Handler> handler;
                };
                auto st = std::make_shared<State>(ex, limit, std::move(handler));
                // Whichever comes first, the call's end or the limit, resumes the task; the other finds
                // the handler gone.
                auto finish = [st](std::exception_ptr e, std::optional<R> r) {
                    std::optional<Handler> h;
                    {
                        std::lock_guard l(st->m);
                        if (!st->handler) return;
                        h.emplace(std::move(*st->handler));
                        st->handler.reset();
                    }
                    auto hex = asio::get_associated_executor(*h);
                    asio::dispatch(
                        hex, [h = std::move(*h), e, r = std::move(r)]() mutable { h(e, std::move(r)); });
                };
                st->timer.async_wait(
                    [finish](const boost::system::error_code&) { finish(nullptr, std::nullopt); });
                pool.post([fn = std::move(fn), finish, st, ex]() mutable {
                    std::exception_ptr e;
                    std::optional<R> r;
                    try {
                        r.emplace(fn());
                    } catch (...) {
                        e = std::current_exception();
                    }
                    finish(e, std::move(r));
                    asio::post(ex, [st] { st->timer.cancel(); });
                });
            },
            use_awaitable);
    co_return out;
}

// On the blocking pool.
template <class F>
[[nodiscard]] auto blocking_with_deadline(F fn, std::chrono::steady_clock::duration limit)
    -> awaitable<std::optional<std::invoke_result_t<F>>> {
    return blocking_with_deadline_on(Runtime::get().blocking_pool(), std::move(fn), limit);
}

}  // namespace vam
