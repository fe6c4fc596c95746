/*
 * Drives dispatch_command from invocation to reply, with small handlers registered in a table of
 * the test's own. A command is looked up by name, its arguments come from the payload or the
 * managed state, and the reply arrives in a Box through a callback. Sync handlers answer on the
 * calling thread before dispatch returns, async ones later from a task of their own. Some async
 * handlers share the globals gate_open and running, which SetUp resets before each test and which
 * control when a task may finish.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "ipc/router.hpp"

namespace vam::test {
namespace {

using namespace std::chrono_literals;

struct RouterState {
    int id = 7;
};

// Only profile_uuid comes from the payload; the state and the handle are supplied by the router.
// With the default id, a payload value of p gives p:7.
Result<std::string> start_like(std::string profile_uuid, ipc::State<RouterState> db, ipc::AppHandle) {
    return profile_uuid + ":" + std::to_string(db->id);
}

// Needs no atomic: the sync handler runs inside dispatch_command, so the test's own thread both
// writes and reads it.
std::thread::id sync_thread;
Result<bool> where_sync() {
    sync_thread = std::this_thread::get_id();
    return true;
}

Result<bool> only_optional(std::optional<bool> flag, ipc::State<RouterState>, ipc::AppHandle) {
    return flag.value_or(true);
}

Result<int> throws_sync() {
    throw std::runtime_error("boom");
}

// Throws after a suspension, so the exception comes out of a resumed task and not out of the
// dispatch call.
[[nodiscard]] awaitable<Result<int>> throws_async() {
    co_await sleep_for(1ms);
    throw std::logic_error("late boom");
}

std::atomic<bool> gate_open{false};
std::atomic<int> running{0};

// Waits (without holding a worker) until the gate opens; counts how many run at once.
[[nodiscard]] awaitable<Result<std::string>> gated(std::string id) {
    ++running;
    // At most 500 waits of 10 ms, about 5 seconds, so a gate that stays closed cannot hang the
    // run.
    for (int i = 0; i < 500 && !gate_open; ++i) co_await sleep_for(10ms);
    co_return id;
}

[[nodiscard]] awaitable<Result<std::string>> wait_for_peer(std::string id) {
    // The count is not lowered when a call ends, so a peer that has already finished still counts
    // for the other one.
    ++running;
    // Each call finishes only once the other one is running too.
    for (int i = 0; i < 500 && running < 2; ++i) co_await sleep_for(10ms);
    // If the calls ran one after the other, the first would see a count of 1 until its waits ran
    // out and answer "alone".
    co_return running >= 2 ? id : std::string("alone");
}

struct Box {
    std::promise<std::pair<ipc::Reply, std::thread::id>> p;
    // p must be declared first: members are initialised in order of declaration, and the future is
    // taken from p.
    std::future<std::pair<ipc::Reply, std::thread::id>> f = p.get_future();
    std::atomic<int> calls{0};
    // The callback captures this, so the Box must outlive the command that may still call it.
    ipc::ReplyHandle handle() {
        return [this](ipc::Reply r) {
            // Only the first reply fills the promise, as a second set_value would throw; later
            // ones are still counted in calls.
            if (calls++ == 0) p.set_value({std::move(r), std::this_thread::get_id()});
        };
    }
    bool ready() { return f.wait_for(0s) == std::future_status::ready; }
    ipc::Reply get() {
        EXPECT_EQ(f.wait_for(5s), std::future_status::ready);
        return f.get().first;
    }
};

class RouterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gate_open = false;
        running = 0;
        // The key list names the payload arguments only, as the payload spells them; State and
        // AppHandle parameters get no key.
        table.add(
            ipc::make_entry<&start_like>("commands::t", "start_server", ipc::Kind::Async, {"profileUuid"}));
        table.add(ipc::make_entry<&where_sync>("commands::t", "where_sync", ipc::Kind::Sync, {}));
        table.add(
            ipc::make_entry<&only_optional>("commands::t", "only_optional", ipc::Kind::Async, {"flag"}));
        table.add(ipc::make_entry<&throws_sync>("commands::t", "throws_sync", ipc::Kind::Sync, {}));
        table.add(ipc::make_entry<&throws_async>("commands::t", "throws_async", ipc::Kind::Async, {}));
        table.add(ipc::make_entry<&gated>("commands::t", "gated", ipc::Kind::Async, {"id"}));
        table.add(ipc::make_entry<&wait_for_peer>("commands::t", "wait_for_peer", ipc::Kind::Async, {"id"}));
        state->manage(RouterState{});
    }
    void TearDown() override {
        // Let any task of this test end before its table goes.
        gate_open = true;
        // Twice the 10 ms poll of the gated handler, which gives it time to see the open gate.
        std::this_thread::sleep_for(20ms);
    }

    ipc::Invocation inv(std::string name, const char* payload = "{}") {
        return ipc::Invocation{std::move(name), Json::parse(payload), ipc::AppHandle{state, nullptr}};
    }

    ipc::CommandTable table;
    std::shared_ptr<AppState> state = std::make_shared<AppState>();
};

TEST_F(RouterTest, OnlyTheExactNameMatches) {
    Box ok;
    EXPECT_TRUE(ipc::dispatch_command(inv("start_server", R"({"profileUuid":"p"})"), ok.handle(), table));
    EXPECT_EQ(ok.get().body, R"("p:7")");
    for (const char* name : {"Start_server", "start_server ", "start_serve", "", " start_server"}) {
        Box b;
        // An unknown name makes dispatch return false and leaves the reply handle uncalled; the
        // message is built separately by command_not_found.
        EXPECT_FALSE(ipc::dispatch_command(inv(name), b.handle(), table)) << name;
        EXPECT_EQ(b.calls, 0) << name;
        EXPECT_EQ(ipc::command_not_found(name), std::string("Command ") + name + " not found");
    }
}

// The fixture adds its entries out of name order; each is found and the list is in name order.
TEST_F(RouterTest, TheTableKeepsNameOrderAndRefusesANameTwice) {
    std::vector<std::string> names;
    for (const auto* e : table.all()) {
        names.push_back(e->name);
        EXPECT_EQ(table.find(e->name), e);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"gated", "only_optional", "start_server", "throws_async",
                                               "throws_sync", "wait_for_peer", "where_sync"}));
    // EXPECT_DEATH runs the statement in a child process, so the end of that process does not end
    // the test run.
    EXPECT_DEATH(table.add(ipc::make_entry<&gated>("commands::t", "only_optional", ipc::Kind::Async, {"id"})),
                 "command only_optional is registered twice");
}

TEST_F(RouterTest, SyncRepliesInPlaceAsyncFromItsOwnTask) {
    Box sync;
    ASSERT_TRUE(ipc::dispatch_command(inv("where_sync"), sync.handle(), table));
    // There is no wait here: a sync reply must already be present when dispatch returns.
    ASSERT_TRUE(sync.ready());
    EXPECT_EQ(sync_thread, std::this_thread::get_id());

    Box async;
    ASSERT_TRUE(ipc::dispatch_command(inv("gated", R"({"id":"a"})"), async.handle(), table));
    // The gate is still closed, so the task cannot have answered yet, however fast it runs.
    EXPECT_FALSE(async.ready());
    gate_open = true;
    ASSERT_EQ(async.f.wait_for(5s), std::future_status::ready);
    // The future is read directly because Box::get drops the thread id.
    auto [reply, thread] = async.f.get();
    EXPECT_EQ(reply.body, R"("a")");
    EXPECT_NE(thread, std::this_thread::get_id());
}

TEST_F(RouterTest, PayloadsWithoutTheFirstRequiredKey) {
    const std::string missing =
        R"("invalid args `profileUuid` for command `start_server`: command start_server missing required key profileUuid")";
    // Keys are compared with case, so profileuuid does not stand in for profileUuid. Dispatch
    // still returns true, as the name matched; the failure travels in the reply.
    for (const char* payload : {"{}", "[]", "null", R"({"profileuuid":"p","other":1})"}) {
        Box b;
        ASSERT_TRUE(ipc::dispatch_command(inv("start_server", payload), b.handle(), table));
        auto r = b.get();
        EXPECT_FALSE(r.ok) << payload;
        EXPECT_EQ(r.body, missing) << payload;
    }
    // Only managed objects, the handle and optional arguments: runs with any of those payloads.
    for (const char* payload : {"{}", "[]", "null", R"({"flag":null})"}) {
        Box b;
        ASSERT_TRUE(ipc::dispatch_command(inv("only_optional", payload), b.handle(), table));
        EXPECT_EQ(b.get().body, "true") << payload;
    }
    Box raw;
    ipc::Invocation bytes{"start_server", ipc::RawBytes{{1, 2}}, ipc::AppHandle{state, nullptr}};
    ASSERT_TRUE(ipc::dispatch_command(std::move(bytes), raw.handle(), table));
    EXPECT_EQ(
        raw.get().body,
        R"("invalid args `profileUuid` for command `start_server`: command start_server expected a value for key profileUuid but the IPC call used a bytes payload")");
}

TEST_F(RouterTest, AMissingManagedObjectFailsOnlyItsCommand) {
    auto bare = std::make_shared<AppState>();
    // The second round shows that a failed call does not change what the next one is told.
    for (int i = 0; i < 2; ++i) {
        Box b;
        ipc::Invocation call{"start_server", Json::parse(R"({"profileUuid":"p"})"),
                             ipc::AppHandle{bare, nullptr}};
        ASSERT_TRUE(ipc::dispatch_command(std::move(call), b.handle(), table));
        EXPECT_EQ(
            b.get().body,
            R"("state not managed for field `state` on command `start_server`. You must call `.manage()` before using this command")");
    }
    Box other;
    ASSERT_TRUE(ipc::dispatch_command(inv("where_sync"), other.handle(), table));
    EXPECT_TRUE(other.get().ok);
}

TEST_F(RouterTest, AnExceptionEscapingAHandlerIsAnsweredAndTheProcessGoesOn) {
    Box sync;
    ASSERT_TRUE(ipc::dispatch_command(inv("throws_sync"), sync.handle(), table));
    auto s = sync.get();
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.body, R"("Command throws_sync failed: boom")");

    Box async;
    ASSERT_TRUE(ipc::dispatch_command(inv("throws_async"), async.handle(), table));
    auto a = async.get();
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.body, R"("Command throws_async failed: late boom")");
    // Looks for an error path that answers twice, which Box::get alone would not notice.
    EXPECT_EQ(async.calls, 1);

    Box after;
    ASSERT_TRUE(ipc::dispatch_command(inv("start_server", R"({"profileUuid":"q"})"), after.handle(), table));
    EXPECT_EQ(after.get().body, R"("q:7")");
}

TEST_F(RouterTest, TwoCallsOfOneAsyncCommandRunAtTheSameTime) {
    Box first, second;
    // Both calls are dispatched before either reply is awaited; waiting for the first one in
    // between would leave it without a peer.
    ASSERT_TRUE(ipc::dispatch_command(inv("wait_for_peer", R"({"id":"1"})"), first.handle(), table));
    ASSERT_TRUE(ipc::dispatch_command(inv("wait_for_peer", R"({"id":"2"})"), second.handle(), table));
    EXPECT_EQ(first.get().body, R"("1")");
    EXPECT_EQ(second.get().body, R"("2")");
}

}  // namespace
}  // namespace vam::test
