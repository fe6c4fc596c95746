#include "database/closing.hpp"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vam::database {

namespace {

struct LockedHolders {
    std::mutex m;
    std::vector<std::weak_ptr<Locked<Connection>>> holders;
};

LockedHolders& locked_holders() {
    static auto* holders = new LockedHolders;
    return *holders;
}

using HeldGuard = Locked<Connection>::Guard;

// The holder's lock, once it is free (a job that holds it is let finish), or none by `until`.
std::optional<HeldGuard> lock_by(Locked<Connection>& holder, std::chrono::steady_clock::time_point until) {
    for (;;) {
        if (auto taken = holder.try_lock()) {
            // A poisoned lock is left to the pass over the unlocked connections.
            if (!taken->ok()) return std::nullopt;
            return std::move(*taken).value();
        }
        if (std::chrono::steady_clock::now() >= until) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

void close_under_lock_at_exit(const std::shared_ptr<Locked<Connection>>& holder) {
    auto& list = locked_holders();
    std::lock_guard l(list.m);
    std::erase_if(list.holders, [](const auto& h) { return h.expired(); });
    list.holders.push_back(holder);
}

ClosedAtExit close_every_connection(bool nothing_else_runs, std::chrono::milliseconds lock_wait) {
    std::vector<std::shared_ptr<Locked<Connection>>> holders;
    {
        auto& list = locked_holders();
        std::lock_guard l(list.m);
        for (const auto& h : list.holders)
            if (auto held = h.lock()) holders.push_back(std::move(held));
    }
    // The held ones in the reverse order of their registration, so the command connection is last.
    const auto until = std::chrono::steady_clock::now() + lock_wait;
    std::vector<HeldGuard> guards;
    std::vector<Connection*> held;
    for (auto it = holders.rbegin(); it != holders.rend(); ++it) {
        if (auto guard = lock_by(**it, until)) {
            held.push_back(&**guard);
            guards.push_back(std::move(*guard));
        }
    }
    // Before them, when nothing else can use one, every other open connection, the newest first.
    std::vector<Connection*> order;
    if (nothing_else_runs) {
        const auto open = open_connections();
        for (auto it = open.rbegin(); it != open.rend(); ++it)
            if (std::find(held.begin(), held.end(), *it) == held.end()) order.push_back(*it);
    }
    order.insert(order.end(), held.begin(), held.end());
    ClosedAtExit out;
    for (std::size_t i = 0; i < order.size(); ++i) {
        Connection& c = *order[i];
        if (!c.is_open()) continue;
        if (i + 1 == order.size()) {
            // The close of the last connection checkpoints on its own; this one also covers a
            // connection left open, which keeps the log from being removed. A reader that holds the
            // log is waited for briefly, not for the whole busy timeout.
            (void)c.execute_batch("PRAGMA busy_timeout = " + std::to_string(lock_wait.count()) +
                                  "; PRAGMA wal_checkpoint(TRUNCATE)");
        }
        if (c.close_if_idle()) ++out.closed;
    }
    out.left = open_connections().size();
    return out;
}

}  // namespace vam::database
