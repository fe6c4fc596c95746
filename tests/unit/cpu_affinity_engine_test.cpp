// The affinity engine over a processor layout of the test's own: one group and several groups,
// threads that refuse or read back differently, a process that cannot be opened or has no threads.
// Every text the engine returns or logs is checked in a table of cases.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "../support/database_fixture.hpp"
#include "commands/cpu_affinity_commands/support.hpp"

namespace vam::commands::cpu_affinity_commands {
namespace {

using platform::GroupAffinity;
using ::testing::ElementsAre;

// Used for both the logger whose level the engine test raises and the capture it reads, so it must
// be the name the engine logs under; with another name the expected lines would not be found.
constexpr const char* kCpuAffinityModule = "commands::cpu_affinity_commands";
// Returned by each whole-process call that fails here, and joined to the engine's own prefix in
// the expected errors, so those cases prove that the platform's text is passed on unchanged.
const std::string kCpuAffinityPlatformError = "Access is denied. (0x80070005)";

// A machine of `groups` with a process `pid` whose threads are `threads`.
class LayoutAffinityApi : public platform::AffinityApi {
  public:
    // One group by default, which sends the engine down the path of one mask for the whole
    // process; a case needs two entries to reach the path that sets each thread.
    std::vector<std::uint32_t> groups{64};
    std::uint32_t pid = 7;
    std::vector<std::uint32_t> threads;
    // Three separate faults by thread id: a refusing thread fails the set call, an unopenable one
    // cannot be opened for it, and a misreporting one accepts its affinity but reads back another
    // mask.
    std::set<std::uint32_t> refusing, unopenable, misreporting;
    bool process_opens = true, mask_readable = true, mask_settable = true, snapshot_works = true;
    std::uint64_t process_mask_now = 0;
    // Mutable because the const group query counts itself. Zero after a call shows that an empty
    // core list returned before the engine asked for the groups.
    mutable int topology_reads = 0;
    int mask_sets = 0;
    std::vector<GroupAffinity> thread_sets;  // in the order the threads were given them
    std::map<std::uint32_t, GroupAffinity> thread_now;

    std::uint16_t active_group_count() const override {
        ++topology_reads;
        return static_cast<std::uint16_t>(groups.size());
    }
    std::uint32_t active_processor_count(std::uint16_t g) const override {
        return g < groups.size() ? groups[g] : 0;
    }
    Status open_process(std::uint32_t p) override {
        if (!process_opens || p != pid) return err(kCpuAffinityPlatformError);
        return {};
    }
    Result<std::uint64_t> process_mask(std::uint32_t) override {
        if (!mask_readable) return err(kCpuAffinityPlatformError);
        return process_mask_now;
    }
    // The attempt is counted before it can be refused, so mask_sets also counts failures; a case
    // that expects 0 proves the call was not made at all.
    Status set_process_mask(std::uint32_t, std::uint64_t mask) override {
        ++mask_sets;
        if (!mask_settable) return err(kCpuAffinityPlatformError);
        process_mask_now = mask;
        return {};
    }
    // A failed snapshot is an error, while an unknown process gives an empty list. The engine is
    // expected to tell the two apart: an empty list ends as success with 0 threads changed.
    Result<std::vector<std::uint32_t>> process_threads(std::uint32_t p) override {
        if (!snapshot_works) return err(kCpuAffinityPlatformError);
        if (p != pid) return std::vector<std::uint32_t>{};
        return threads;
    }
    bool open_thread(std::uint32_t, std::uint32_t tid) override { return !unopenable.count(tid); }
    // A refused thread is left out of both records, so thread_sets holds accepted calls only, and
    // its index no longer matches the position in threads once a thread has been refused.
    Status set_thread_affinity(std::uint32_t tid, GroupAffinity a) override {
        if (refusing.count(tid)) return err("The parameter is incorrect. (os error 87)");
        thread_sets.push_back(a);
        thread_now[tid] = a;
        return {};
    }
    // Only the mask is falsified and the group stays as set, hence the expected mismatch of group
    // 1 mask 0x3 against group 1 mask 0xF0.
    Result<GroupAffinity> thread_affinity(std::uint32_t tid) override {
        auto a = thread_now[tid];
        if (misreporting.count(tid)) a.mask = 0xF0;
        return a;
    }
};

// The rows below are filled by position, so the order of these fields is part of the table: a
// field added in the middle would shift the values of the rows.
struct EngineCase {
    const char* name;
    std::function<void(LayoutAffinityApi&)> layout;
    std::vector<std::uint32_t> cores;
    std::optional<std::uint32_t> count;                   // none: the call fails
    std::string error;                                    // the failure's text
    std::vector<std::string> logged;                      // each among the lines logged
    std::function<void(const LayoutAffinityApi&)> check;  // what the platform was asked for
};

const std::vector<EngineCase>& engine_cases() {
    // Six threads over the given groups. The inner lambda keeps its own copy of the sizes, since
    // it runs after this helper's argument is gone.
    auto two_groups = [](std::vector<std::uint32_t> g) {
        return [g](LayoutAffinityApi& api) {
            api.groups = g;
            api.threads = {101, 102, 103, 104, 105, 106};
        };
    };
    static const std::vector<EngineCase> cases = {
        {"empty list does nothing",
         {},
         {},
         0u,
         "",
         {"[CPU-AFFINITY] No cores specified, skipping affinity setting"},
         [](const LayoutAffinityApi& api) { EXPECT_EQ(api.topology_reads, 0); }},
        {"one group sets the mask of the cores",
         {},
         {0, 0, 1},
         1u,
         "",
         {"[CPU-AFFINITY] Process 7 current mask: 0x0, desired: 0x3",
          "[CPU-AFFINITY] Set process affinity mask 0x3 for PID 7"},
         [](const LayoutAffinityApi& api) { EXPECT_EQ(api.process_mask_now, 0x3u); }},
        {"one group with high cores in upper-case hex",
         {},
         {63, 10, 11},
         1u,
         "",
         {"[CPU-AFFINITY] Set process affinity mask 0x8000000000000C00 for PID 7"},
         {}},
        {"one group skips every core of 64 or more",
         {},
         {64, 65},
         std::nullopt,
         "No valid cores specified for single processor group",
         {"[CPU-AFFINITY] Core 64 is >= 64, skipping (single group system)",
          "[CPU-AFFINITY] Core 65 is >= 64, skipping (single group system)"},
         [](const LayoutAffinityApi& api) { EXPECT_EQ(api.mask_sets, 0); }},
        {"one group already on the mask sets nothing",
         [](LayoutAffinityApi& api) { api.process_mask_now = 0x1; },
         {0},
         1u,
         "",
         {"[CPU-AFFINITY] Process 7 already has correct affinity mask 0x1"},
         [](const LayoutAffinityApi& api) { EXPECT_EQ(api.mask_sets, 0); }},
        {"one group, unreadable mask still sets it",
         [](LayoutAffinityApi& api) { api.mask_readable = false; },
         {2},
         1u,
         "",
         {"[CPU-AFFINITY] Set process affinity mask 0x4 for PID 7"},
         [](const LayoutAffinityApi& api) { EXPECT_EQ(api.mask_sets, 1); }},
        {"one group, a process that cannot be opened",
         [](LayoutAffinityApi& api) { api.process_opens = false; },
         {0},
         std::nullopt,
         "Failed to open process 7: " + kCpuAffinityPlatformError,
         {},
         {}},
        {"one group, a mask the platform refuses",
         [](LayoutAffinityApi& api) { api.mask_settable = false; },
         {5},
         std::nullopt,
         "SetProcessAffinityMask failed for PID 7: " + kCpuAffinityPlatformError,
         {},
         {}},
        {"two groups of 64 alternate the threads, a refusing thread passes its pair on",
         [two = two_groups({64, 64})](LayoutAffinityApi& api) {
             two(api);
             api.refusing = {103};
         },
         {0, 64},
         5u,
         "",
         {"[CPU-AFFINITY] SetThreadGroupAffinity for PID 7 with cores: [0, 64], group masks: {0: 0x1, 1: "
          "0x1}",
          "[CPU-AFFINITY] Failed to set affinity for thread 103: The parameter is incorrect. (os error 87)",
          "[CPU-AFFINITY] Thread 101 verified: group 0 mask 0x1",
          "[CPU-AFFINITY] Thread 104 verified: group 0 mask 0x1",
          "[CPU-AFFINITY] Modified affinity for 5 threads of PID 7"},
         [](const LayoutAffinityApi& api) {
             // Groups alternate over accepted threads: 101 gets group 0, 102 group 1, 103 refuses
             // group 0, so 104 takes group 0, 105 group 1 and 106 group 0. Stepping on after a
             // refusal would give 0, 1, 1, 0, 1 instead.
             std::vector<std::uint16_t> groups;
             for (const auto& a : api.thread_sets) groups.push_back(a.group);
             EXPECT_THAT(groups, ElementsAre(0, 1, 0, 1, 0));
         }},
        {"two groups of 48: core 48 is group 1's first, core 96 only warned",
         two_groups({48, 48}),
         {1, 48, 96},
         6u,
         "",
         {"[CPU-AFFINITY] Core 96 is out of range, skipping",
          "[CPU-AFFINITY] SetThreadGroupAffinity for PID 7 with cores: [1, 48, 96], group masks: {0: 0x2, 1: "
          "0x1}"},
         [](const LayoutAffinityApi& api) {
             ASSERT_EQ(api.thread_sets.size(), 6u);
             // Cores are numbered across the groups by their real sizes: with 48 in each, core 1
             // is bit 1 of group 0, mask 0x2, and core 48 is bit 0 of group 1, mask 0x1. Dividing
             // by 64 would put core 48 in group 0.
             EXPECT_EQ(api.thread_sets[0], (GroupAffinity{0x2, 0}));
             EXPECT_EQ(api.thread_sets[1], (GroupAffinity{0x1, 1}));
         }},
        {"several groups, every core out of range",
         two_groups({64, 64}),
         {128, 200},
         std::nullopt,
         "No valid cores specified",
         {"[CPU-AFFINITY] Core 128 is out of range, skipping",
          "[CPU-AFFINITY] SetThreadGroupAffinity for PID 7 with cores: [128, 200], group masks: {}"},
         {}},
        {"several groups, no thread snapshot",
         [two = two_groups({64, 64})](LayoutAffinityApi& api) {
             two(api);
             api.snapshot_works = false;
         },
         {0},
         std::nullopt,
         "Failed to create thread snapshot: " + kCpuAffinityPlatformError,
         {},
         {}},
        {"several groups, a process with no threads",
         [](LayoutAffinityApi& api) {
             api.groups = {64, 64};
         },
         {0},
         0u,
         "",
         {"[CPU-AFFINITY] Modified affinity for 0 threads of PID 7"},
         {}},
        {"several groups, an unopenable thread is skipped, a mismatch only warned",
         [two = two_groups({64, 32})](LayoutAffinityApi& api) {
             two(api);
             api.unopenable = {101};
             // Cores 64 and 65 are bits 0 and 1 of group 1, mask 0x3. Thread 101 is never set, and
             // 102 still counts although its read-back differs: six threads less one make 5.
             api.misreporting = {102};
         },
         {64, 65},
         5u,
         "",
         {"[CPU-AFFINITY] Thread 102 affinity mismatch! Set: group 1 mask 0x3, Got: group 1 mask 0xF0"},
         [](const LayoutAffinityApi& api) { EXPECT_EQ(api.thread_sets.size(), 5u); }},
    };
    return cases;
}

TEST(CpuAffinityEngine, AnswersAndLogsEachCase) {
    auto* logger = logging::module_logger(kCpuAffinityModule);
    const auto level = logger->level();
    // Trace lets lines of every level through to the capture; the level saved above is put back
    // after the last case so that later tests find the logger as it was.
    logger->set_level(spdlog::level::trace);
    for (const auto& c : engine_cases()) {
        SCOPED_TRACE(c.name);
        vam::test::LogCapture log(kCpuAffinityModule);
        LayoutAffinityApi api;
        // Calling an empty std::function throws, so an unset layout or check has to be tested for
        // first.
        if (c.layout) c.layout(api);
        auto r = apply_cpu_affinity(api, api.pid, c.cores);
        if (c.count) {
            ASSERT_TRUE(r.ok()) << r.error();
            EXPECT_EQ(*r, *c.count);
        } else {
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error(), c.error);
        }
        // Only the presence of each line is checked, so the engine may log more lines, or log them
        // in another order, without failing a case.
        for (const auto& line : c.logged) EXPECT_TRUE(log.contains(line)) << line;
        if (c.check) c.check(api);
    }
    logger->set_level(level);
}

TEST(CpuAffinityLayout, CountsAndListsTheGroups) {
    LayoutAffinityApi api;
    api.groups = {16};
    EXPECT_EQ(cpu_core_count(api), 16u);
    EXPECT_THAT(processor_groups(api), ElementsAre(std::pair<std::uint16_t, std::uint32_t>{0, 16}));
    api.groups = {64, 32};
    // Each pair is a group's index and its processor count, in group order; the core count is
    // their sum, here 64 + 32 = 96.
    EXPECT_EQ(cpu_core_count(api), 96u);
    EXPECT_THAT(processor_groups(api), ElementsAre(std::pair<std::uint16_t, std::uint32_t>{0, 64},
                                                   std::pair<std::uint16_t, std::uint32_t>{1, 32}));
    api.groups = {64, 64};
    EXPECT_EQ(cpu_core_count(api), 128u);
}

TEST(CpuAffinityStoredCores, AreReadLenientlyWithAWarningPerBadPiece) {
    vam::test::LogCapture log(kCpuAffinityModule);
    EXPECT_TRUE(lenient_cores(std::nullopt).empty());
    EXPECT_TRUE(lenient_cores(std::string()).empty());
    EXPECT_THAT(lenient_cores(std::string(" 1, ,2 ")), ElementsAre(1u, 2u));
    // A bad piece drops only itself. The sign in +2 is accepted, and 4294967296 is one more than
    // 32 bits can hold, so 1, 2 and 3 remain.
    EXPECT_THAT(lenient_cores(std::string("1,x,+2,4294967296,3")), ElementsAre(1u, 2u, 3u));
    EXPECT_TRUE(log.contains(
        "[CPU-AFFINITY] Invalid core index 'x' in stored affinity list: invalid digit found in string"));
    EXPECT_TRUE(
        log.contains("[CPU-AFFINITY] Invalid core index '4294967296' in stored affinity list: number too "
                     "large to fit in target type"));
}

TEST(CpuAffinityMarker, PicksTheLowestProcessIdCarryingIt) {
    platform::ProcessSnapshot s;
    s.processes = {{.pid = 90, .name = "a", .cmd = {"a", "x-asT1y"}},
                   {.pid = 40, .name = "b", .cmd = {"b", "-asT2"}},
                   {.pid = 50, .name = "c", .cmd = {"c", "-port", "-asT1"}},
                   {.pid = 60, .name = "-asT1", .cmd = {}}};
    // Process 90 comes first in the list and 40 has the lowest id, but 40 carries another marker;
    // 50 has the right one as its third argument, so looking at the first arguments alone would
    // miss it.
    EXPECT_EQ(process_with_marker(s, "T1"), 50u);
    EXPECT_EQ(process_with_marker(s, "T3"), std::nullopt);
    EXPECT_EQ(process_with_marker(s, "T"), std::nullopt);  // the start of another id is not its marker
}

}  // namespace
}  // namespace vam::commands::cpu_affinity_commands
