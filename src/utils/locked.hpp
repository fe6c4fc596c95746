#pragma once
// A value behind a mutex that remembers when a holder left by an exception: from then on the lock
// is "poisoned" and every later attempt reports it, so half-done changes are never trusted.
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "runtime/result.hpp"

namespace vam {

inline constexpr const char* kPoisonedLock = "poisoned lock: another task failed inside";

template <class T>
class Locked {
  public:
    Locked() = default;
    explicit Locked(T v) : value_(std::move(v)) {}

    class Guard {
      public:
        Guard(Locked& owner) : owner_(&owner), lock_(owner.m_), uncaught_(std::uncaught_exceptions()) {}
        // Over a lock of the owner's mutex already taken.
        Guard(Locked& owner, std::unique_lock<std::mutex> taken)
            : owner_(&owner), lock_(std::move(taken)), uncaught_(std::uncaught_exceptions()) {}
        Guard(Guard&&) = default;
        ~Guard() {
            if (owner_ && lock_.owns_lock() && std::uncaught_exceptions() > uncaught_)
                owner_->poisoned_ = true;
        }
        T& operator*() { return owner_->value_; }
        T* operator->() { return &owner_->value_; }

      private:
        Locked* owner_;
        std::unique_lock<std::mutex> lock_;
        int uncaught_;
    };

    // The guard, or kPoisonedLock when an earlier holder failed inside.
    Result<Guard> lock() {
        Guard g(*this);
        if (poisoned_) return err(kPoisonedLock);
        return Result<Guard>(std::move(g));
    }

    // The guard when the lock is free at once (or kPoisonedLock); none while another holds it.
    std::optional<Result<Guard>> try_lock() {
        std::unique_lock l(m_, std::try_to_lock);
        if (!l.owns_lock()) return std::nullopt;
        Guard g(*this, std::move(l));
        if (poisoned_) return Result<Guard>(err(kPoisonedLock));
        return Result<Guard>(std::move(g));
    }

    // Runs fn(T&) under the lock; an exception from fn poisons the lock and propagates.
    template <class F>
    auto with(F&& fn) -> Result<std::invoke_result_t<F, T&>> {
        using R = std::invoke_result_t<F, T&>;
        Guard g(*this);
        if (poisoned_) return err(kPoisonedLock);
        if constexpr (std::is_void_v<R>) {
            fn(*g);
            return {};
        } else {
            return fn(*g);
        }
    }

    bool is_poisoned() const {
        std::lock_guard l(m_);
        return poisoned_;
    }
    // Tests break a lock on purpose to see how callers report it.
    void poison_for_test() {
        std::lock_guard l(m_);
        poisoned_ = true;
    }

  private:
    mutable std::mutex m_;
    T value_{};
    bool poisoned_ = false;
};

}  // namespace vam
