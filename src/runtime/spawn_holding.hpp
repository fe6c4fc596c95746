#pragma once
// Spawning a task of a shared object. A spawned task's body starts later, on a worker, so a task
// that takes its own reference on its first line is too late when the caller lets go first: the
// object is held here from the spawn on, until the task ends.
#include <memory>

#include "runtime/runtime.hpp"

namespace vam {

namespace spawn_holding_detail {
template <class T>
[[nodiscard]] awaitable<void> held_by([[maybe_unused]] std::shared_ptr<T> owner, awaitable<void> task) {
    co_await std::move(task);
}
}  // namespace spawn_holding_detail

template <class T>
void spawn_holding(std::shared_ptr<T> owner, awaitable<void> task, const char* what = "task") {
    spawn(spawn_holding_detail::held_by(std::move(owner), std::move(task)), what);
}

}  // namespace vam
