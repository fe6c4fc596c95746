#pragma once
// One computation for many callers at once: a caller gets the result of a computation that started
// after it asked. Callers that arrive while one runs wait and share the next one, so a burst of
// callers costs about two computations instead of one each.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "runtime/async_mutex.hpp"
#include "runtime/runtime.hpp"

namespace vam {

template <class T>
class Coalesced {
  public:
    explicit Coalesced(std::function<awaitable<T>()> compute) : compute_(std::move(compute)) {}

    [[nodiscard]] awaitable<T> get() {
        const std::uint64_t asked = ++asks_;
        auto turn = co_await computing_->lock();
        {
            std::lock_guard l(m_);
            if (covered_ >= asked) co_return *last_;
        }
        // Every ask made so far came before this computation starts.
        const std::uint64_t covers = asks_.load();
        T result = co_await compute_();
        std::lock_guard l(m_);
        last_ = result;
        covered_ = covers;
        co_return result;
    }

  private:
    std::function<awaitable<T>()> compute_;
    std::shared_ptr<AsyncMutex> computing_ = std::make_shared<AsyncMutex>();
    std::atomic<std::uint64_t> asks_{0};
    std::mutex m_;
    std::uint64_t covered_ = 0;  // the asks the last result answers
    std::optional<T> last_;
};

}  // namespace vam
