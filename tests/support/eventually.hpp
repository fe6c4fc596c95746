#pragma once
// Waiting for a condition instead of for a fixed time: the check runs every few milliseconds until it
// holds or the limit has passed, so a fast machine does not wait and a loaded one is given time.
#include <chrono>
#include <functional>
#include <thread>

namespace vam::testing {

// True as soon as `done` holds; false when it still does not once `limit` has passed.
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

}  // namespace vam::testing
