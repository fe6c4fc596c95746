#pragma once
// The registry's object of a type that start-up may leave unregistered (tools, tests, memos that
// only some callers need): the registered one, or one made and registered at its first use.
#include <memory>
#include <mutex>

#include "runtime/app_state.hpp"

namespace vam {

template <class T>
std::shared_ptr<T> registered_or_made(AppState& state) {
    if (auto registered = state.try_get<T>()) return registered;
    // Two first uses at once must register one object, not fail on the second registration.
    static std::mutex first_use;
    std::lock_guard l(first_use);
    auto existing = state.try_get<T>();
    if (!existing) {
        existing = std::make_shared<T>();
        state.manage<T>(existing);
    }
    return existing;
}

}  // namespace vam
