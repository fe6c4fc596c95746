#pragma once
// The calling thread's id, read afresh at every call, for tests that check where a coroutine runs.
// std::this_thread::get_id reads a function the C library declares as depending on nothing, so an
// optimising compiler may keep its first reading in the coroutine's frame and hand it back after a
// co_await that resumed the coroutine on another thread. A call through a volatile pointer is one it
// cannot see through, so every reading is made on the thread that makes it.
#include <thread>

namespace vam::testing {

inline std::thread::id current_thread_id() {
    static std::thread::id (*volatile const read)() = [] { return std::this_thread::get_id(); };
    return read();
}

}  // namespace vam::testing
