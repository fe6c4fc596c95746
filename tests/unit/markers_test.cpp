/*
 * Checks the lock wrapper `Locked<T>` and the `MarkerManager` built on it. A holder that leaves
 * `Locked` by an exception poisons it, and from then on `lock()` and `with()` return an error
 * instead of the value. `MarkerManager` keeps its markers behind pointers, so copies of one
 * manager see the same state, and each lock breaks separately. Writers turn a poisoned lock into
 * an error with a prefix of their own, while the readers `read_flag` and `is_marked` answer false.
 * Since poison is not undone, tests that break a lock use a value or manager of their own.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "markers/server_state.hpp"
#include "utils/locked.hpp"

namespace vam {
namespace {

TEST(Locked, AHolderThatLeavesByExceptionPoisonsTheLockForGood) {
    Locked<int> value(1);
    {
        // The block ends the guard before the value is used again. This is also the counter-case:
        // a guard that goes out of scope normally leaves the lock usable, and the 2 written
        // through it is kept.
        auto g = value.lock();
        ASSERT_TRUE(g.ok());
        *g.value() = 2;
    }
    EXPECT_FALSE(value.is_poisoned());
    EXPECT_EQ(*value.with([](int& v) { return v; }), 2);

    try {
        // The guard lives inside the `try`, so the throw destroys it during unwinding, before the
        // handler runs. Declared outside, it would end normally later and nothing would be
        // poisoned.
        auto g = value.lock();
        *g.value() = 3;
        throw std::runtime_error("inside");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(value.is_poisoned());
    auto again = value.lock();
    ASSERT_FALSE(again.ok());
    // The text is spelled out rather than taken from `kPoisonedLock`, so a change to the constant
    // shows up here. The writers' messages further down end with the same words.
    EXPECT_EQ(again.error(), "poisoned lock: another task failed inside");
    EXPECT_FALSE(value.with([](int&) {}).ok());

    // `with()` poisons as a guard does, and also lets the callback's exception through to its
    // caller instead of turning it into an error result. A second value is needed because the
    // first is already broken.
    Locked<int> other(0);
    EXPECT_THROW((void)other.with([](int&) { throw std::runtime_error("x"); }), std::runtime_error);
    EXPECT_EQ(other.lock().error(), kPoisonedLock);
}

TEST(Locked, AGuardTakenWhileAnotherExceptionUnwindsDoesNotPoison) {
    Locked<int> value(0);
    // Its destructor takes the guard while "unrelated" is already in flight, and the guard then
    // ends normally. Asking merely whether some exception is in flight would poison here; what
    // counts is an exception that began while the guard was held.
    struct TakesLockInDestructor {
        Locked<int>& v;
        ~TakesLockInDestructor() {
            auto g = v.lock();
            if (g.ok()) *g.value() = 5;
        }
    };
    try {
        TakesLockInDestructor t{value};
        throw std::runtime_error("unrelated");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(value.is_poisoned());
    // The 5 proves that the destructor did get the lock and write. Without this check, a failed
    // `lock()` would be skipped by `if (g.ok())` and the test would still pass.
    EXPECT_EQ(*value.with([](int& v) { return v; }), 5);
}

TEST(Locked, ExcludesConcurrentHolders) {
    // A plain `long`, not an atomic, so that the lock alone prevents lost increments: 8 threads of
    // 10000 each must give exactly 80000.
    Locked<long> counter(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) (void)counter.with([](long& c) { ++c; });
        });
    // The threads hold `counter` by reference, so all must be joined before it is read for the
    // total or goes out of scope.
    for (auto& t : threads) t.join();
    EXPECT_EQ(*counter.with([](long& c) { return c; }), 80000);
}

TEST(MarkerManager, StartsEmptyAndCopiesShareEveryMarker) {
    MarkerManager registered;
    // Copied before anything is written, so whatever one manager later sees of the other's writes
    // comes from shared markers and not from the copying. Writes are tried in both directions.
    MarkerManager service_copy = registered;
    EXPECT_FALSE(MarkerManager::read_flag(registered.close_control));
    EXPECT_FALSE(registered.steamcmd_installing->load());
    EXPECT_FALSE(MarkerManager::is_marked(registered.wipe_active, "a"));

    ASSERT_TRUE(registered.set_discord_bot_running(true).ok());
    EXPECT_TRUE(MarkerManager::read_flag(service_copy.discord_bot_running));
    ASSERT_TRUE(service_copy.mark_wipe_active("uuid-1").ok());
    EXPECT_TRUE(MarkerManager::is_marked(registered.wipe_active, "uuid-1"));
    service_copy.log_cleanup_running->store(true);
    EXPECT_TRUE(registered.log_cleanup_running->load());
    ASSERT_TRUE(registered.set_player_data("uuid-1", "key", "Island", "3 players").ok());
    EXPECT_EQ(service_copy.player_data->lock().value()->at("uuid-1").player_text, "3 players");

    // Sharing comes from copying only: a manager built on its own starts with empty markers, even
    // while others are set.
    MarkerManager fresh;
    EXPECT_FALSE(MarkerManager::read_flag(fresh.discord_bot_running));
    EXPECT_FALSE(MarkerManager::is_marked(fresh.wipe_active, "uuid-1"));
}

TEST(MarkerManager, SetsAddAndRemoveTexts) {
    MarkerManager m;
    EXPECT_FALSE(MarkerManager::is_marked(m.wipe_active, "s1"));
    ASSERT_TRUE(m.mark_wipe_active("s1").ok());
    ASSERT_TRUE(m.mark_wipe_active("s1").ok());
    EXPECT_TRUE(MarkerManager::is_marked(m.wipe_active, "s1"));
    // Marks are not counted: two marks of "s1" leave one entry, so the single `mark_wipe_inactive`
    // below is enough to remove it.
    EXPECT_EQ(m.wipe_active->lock().value()->size(), 1u);
    ASSERT_TRUE(m.mark_wipe_inactive("s1").ok());
    EXPECT_FALSE(MarkerManager::is_marked(m.wipe_active, "s1"));
    // Removing a text that is not in the set succeeds, so callers may clean up without checking
    // first.
    EXPECT_TRUE(m.mark_wipe_inactive("never-added").ok());
    EXPECT_TRUE(m.clear_pending_restart("never-added").ok());
    EXPECT_TRUE(m.remove_auto_update_session("never-added").ok());

    ASSERT_TRUE(m.add_pending_restart("s2").ok());
    EXPECT_TRUE(MarkerManager::is_marked(m.pending_restart, "s2"));
    EXPECT_FALSE(MarkerManager::is_marked(m.pre_start_updating, "s2"));

    // The pre-start set tells a second run of one profile that the first holds it.
    EXPECT_EQ(m.set_pre_start_updating("s3").value(), false);
    // The value tells whether the profile was in the set before this call: false for the first,
    // true for the second, and false again once cleared. A broken lock is reported as an error
    // instead, apart from both answers.
    EXPECT_EQ(m.set_pre_start_updating("s3").value(), true);
    ASSERT_TRUE(m.clear_pre_start_updating("s3").ok());
    EXPECT_EQ(m.set_pre_start_updating("s3").value(), false);
}

TEST(MarkerManager, CloseControlOnlyGoesToTrue) {
    MarkerManager m;
    ASSERT_TRUE(m.set_close_control().ok());
    ASSERT_TRUE(m.set_close_control().ok());
    EXPECT_TRUE(MarkerManager::read_flag(m.close_control));
}

TEST(MarkerManager, PerServerRecords) {
    MarkerManager m;
    EXPECT_TRUE(m.mark_crash_detected("s").ok());  // no entry yet: nothing to stamp
    EXPECT_EQ(m.server_health->lock().value()->count("s"), 0u);
    // 25 samples are meant to exceed `kMaxSamples`, so the size check shows that the list is
    // capped. Raising the limit above 25 needs more rounds here. The samples also create the entry
    // that `mark_crash_detected` can then stamp.
    for (int i = 0; i < 25; ++i) ASSERT_TRUE(m.add_health_sample("s").ok());
    ASSERT_TRUE(m.mark_crash_detected("s").ok());
    {
        // `entry` refers into the locked map, so the guard `h` has to outlive it; the block then
        // releases the lock.
        auto h = m.server_health->lock();
        const auto& entry = h.value()->at("s");
        EXPECT_EQ(entry.samples.size(), ServerHealthMarker::kMaxSamples);
        EXPECT_TRUE(entry.crash_detected_at.has_value());
    }

    ASSERT_TRUE(m.set_server_connectivity("s", true).ok());
    ASSERT_TRUE(m.set_server_connectivity("s", false).ok());
    EXPECT_FALSE(m.server_connectivity->lock().value()->at("s").is_connected);

    AutoUpdateSessionMarker session;
    session.profile_uuid = "s";
    session.mods = {{"123", "v2", ""}};
    session.is_active = true;
    ASSERT_TRUE(m.add_auto_update_session("s", session).ok());
    EXPECT_EQ(m.active_update_sessions->lock().value()->at("s").mods.at(0).mod_id, "123");
    ASSERT_TRUE(m.remove_auto_update_session("s").ok());
    EXPECT_TRUE(m.active_update_sessions->lock().value()->empty());

    // Stamps are whole seconds, so the lower bound is floored too: if the test starts at 10.7 s, a
    // correct stamp of 10 would otherwise count as earlier than the start.
    const auto before = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    ASSERT_TRUE(m.set_status_timestamp("track").ok());
    const auto after = std::chrono::system_clock::now();
    const std::int64_t stamp = m.status_timestamps->lock().value()->at("track");
    EXPECT_GE(stamp, before.time_since_epoch().count());
    EXPECT_LE(stamp, std::chrono::duration_cast<std::chrono::seconds>(after.time_since_epoch()).count());
    // A time passed in is stored as given and replaces the earlier stamp.
    ASSERT_TRUE(m.set_status_timestamp("track", 42).ok());
    EXPECT_EQ(m.status_timestamps->lock().value()->at("track"), 42);
}

// Each writer, with the marker it changes and its message prefix.
struct Writer {
    const char* prefix;
    // Must break the very lock that `call` takes. With another marker's lock the call would
    // succeed and the test would fail on that row.
    std::function<void(MarkerManager&)> poison;
    std::function<Status(MarkerManager&)> call;
};

// One row for each writer, so a pair that adds to and removes from the same set has two rows with
// one `poison` and different prefixes. Nothing compares this table with the methods of
// `MarkerManager`: a new writer is covered only once it has a row here.
std::vector<Writer> all_writers() {
    auto flag = [](MarkerManager::Flag MarkerManager::*f) {
        // `f` is captured by value because the returned function outlives the helper's call. The
        // parentheses are needed, as `->` binds tighter than `.*`.
        return [f](MarkerManager& m) { (m.*f)->poison_for_test(); };
    };
    auto set = [](MarkerManager::TextSet MarkerManager::*f) {
        return [f](MarkerManager& m) { (m.*f)->poison_for_test(); };
    };
    using M = MarkerManager;
    return {
        {"Failed to set close_control: ", flag(&M::close_control),
         [](M& m) { return m.set_close_control(); }},
        {"Failed to set auto_update_running: ", flag(&M::auto_update_running),
         [](M& m) { return m.set_auto_update_running(true); }},
        {"Failed to set rcon_game_log_running: ", flag(&M::rcon_game_log_running),
         [](M& m) { return m.set_rcon_game_log_running(true); }},
        {"Failed to set rcon_connectivity_running: ", flag(&M::rcon_connectivity_running),
         [](M& m) { return m.set_rcon_connectivity_running(true); }},
        {"Failed to set rcon_scheduler_running: ", flag(&M::rcon_scheduler_running),
         [](M& m) { return m.set_rcon_scheduler_running(true); }},
        {"Failed to set wipe_scheduler_running: ", flag(&M::wipe_scheduler_running),
         [](M& m) { return m.set_wipe_scheduler_running(true); }},
        {"Failed to set config_scheduler_running: ", flag(&M::config_scheduler_running),
         [](M& m) { return m.set_config_scheduler_running(true); }},
        {"Failed to set player_management_running: ", flag(&M::player_management_running),
         [](M& m) { return m.set_player_management_running(true); }},
        {"Failed to set ban_service_running: ", flag(&M::ban_service_running),
         [](M& m) { return m.set_ban_service_running(true); }},
        {"Failed to set discord_bot_running: ", flag(&M::discord_bot_running),
         [](M& m) { return m.set_discord_bot_running(true); }},
        {"Failed to set event_scheduler_running: ", flag(&M::event_scheduler_running),
         [](M& m) { return m.set_event_scheduler_running(true); }},
        {"Failed to mark wipe active: ", set(&M::wipe_active), [](M& m) { return m.mark_wipe_active("s"); }},
        {"Failed to mark wipe inactive: ", set(&M::wipe_active),
         [](M& m) { return m.mark_wipe_inactive("s"); }},
        {"Failed to mark database wipe active: ", set(&M::database_wipe_active),
         [](M& m) { return m.mark_database_wipe_active("s"); }},
        {"Failed to mark database wipe inactive: ", set(&M::database_wipe_active),
         [](M& m) { return m.mark_database_wipe_inactive("s"); }},
        {"Failed to mark auto-update active: ", set(&M::auto_update_active),
         [](M& m) { return m.mark_auto_update_active("s"); }},
        {"Failed to mark auto-update inactive: ", set(&M::auto_update_active),
         [](M& m) { return m.mark_auto_update_inactive("s"); }},
        {"Failed to add pending restart: ", set(&M::pending_restart),
         [](M& m) { return m.add_pending_restart("s"); }},
        {"Failed to clear pending restart: ", set(&M::pending_restart),
         [](M& m) { return m.clear_pending_restart("s"); }},
        {"Failed to set pre-start updating: ", set(&M::pre_start_updating),
         [](M& m) -> Status {
             // This writer returns a value as well as an error, so it is reduced to a `Status` to
             // fit the table: the error is passed on and the value dropped.
             auto r = m.set_pre_start_updating("s");
             if (!r.ok()) return err(r.take_error());
             return {};
         }},
        {"Failed to clear pre-start updating: ", set(&M::pre_start_updating),
         [](M& m) { return m.clear_pre_start_updating("s"); }},
        {"Failed to add auto-update session: ", [](M& m) { m.active_update_sessions->poison_for_test(); },
         [](M& m) { return m.add_auto_update_session("s", {}); }},
        {"Failed to remove auto-update session: ", [](M& m) { m.active_update_sessions->poison_for_test(); },
         [](M& m) { return m.remove_auto_update_session("s"); }},
        {"Failed to set server connectivity: ", [](M& m) { m.server_connectivity->poison_for_test(); },
         [](M& m) { return m.set_server_connectivity("s", true); }},
        {"Failed to add health sample: ", [](M& m) { m.server_health->poison_for_test(); },
         [](M& m) { return m.add_health_sample("s"); }},
        {"Failed to mark crash detected: ", [](M& m) { m.server_health->poison_for_test(); },
         [](M& m) { return m.mark_crash_detected("s"); }},
        {"Failed to set player data: ", [](M& m) { m.player_data->poison_for_test(); },
         [](M& m) { return m.set_player_data("s", "k", "n", "p"); }},
        {"Failed to set status timestamp: ", [](M& m) { m.status_timestamps->poison_for_test(); },
         [](M& m) { return m.set_status_timestamp("s"); }},
    };
}

TEST(MarkerManager, EveryWriterReportsABrokenLockWithItsOwnText) {
    for (const auto& w : all_writers()) {
        // A new manager for each row, because several rows share a marker and the poison of an
        // earlier one would stay.
        MarkerManager m;
        w.poison(m);
        auto r = w.call(m);
        // Stops the test when a writer succeeds, since the next line reads an error that would not
        // be there.
        ASSERT_FALSE(r.ok()) << w.prefix;
        EXPECT_EQ(r.error(), std::string(w.prefix) + "poisoned lock: another task failed inside");
        // A broken lock stays broken.
        EXPECT_FALSE(w.call(m).ok()) << w.prefix;
    }
}

TEST(MarkerManager, ReadersAnswerFalseOnABrokenLock) {
    MarkerManager m;
    // Both markers are set first, so the false answers below can come only from the broken locks
    // and not from markers that were never set.
    ASSERT_TRUE(m.set_close_control().ok());
    ASSERT_TRUE(m.mark_wipe_active("s").ok());
    // A holder fails inside: the lock breaks without the change being trusted.
    EXPECT_THROW((void)m.close_control->with([](bool&) { throw std::runtime_error("task failed"); }),
                 std::runtime_error);
    m.wipe_active->poison_for_test();
    // The readers give no sign of the failure: a broken marker looks the same as an unset one.
    // Code that must tell them apart has to use the lock's own result or a writer's error.
    EXPECT_FALSE(MarkerManager::read_flag(m.close_control));
    EXPECT_FALSE(MarkerManager::is_marked(m.wipe_active, "s"));
    EXPECT_EQ(m.set_close_control().error(),
              "Failed to set close_control: poisoned lock: another task failed inside");
    // Other markers are unaffected.
    EXPECT_TRUE(m.set_ban_service_running(true).ok());
    EXPECT_TRUE(MarkerManager::read_flag(m.ban_service_running));
}

}  // namespace
}  // namespace vam
