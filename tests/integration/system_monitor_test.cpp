// Machine figures from fixture /proc and /sys trees, the system sampling thread, and the hardware
// summaries of the system panel.
#include "services/system_monitor.hpp"
#include "server_status_support.hpp"

namespace vam {
namespace {

namespace fs = std::filesystem;
using platform::MemoryModuleRow;
using platform::NetworkAdapterRow;
using platform::NetworkInterface;
using testing::eventually;
using testing::TempDir;
using testing::write_file;

// Lays out one adapter the way Linux shows it under /sys/class/net, one small file per value
// ending in a newline. The two counters are given as received first, then sent, while the totals
// checked below come back the other way round.
void add_interface(const fs::path& sys, const std::string& name, const std::string& state,
                   const std::string& mac, int type, std::uint64_t rx, std::uint64_t tx) {
    const fs::path base = sys / "class" / "net" / name;
    write_file(base / "operstate", state + "\n");
    write_file(base / "address", mac + "\n");
    write_file(base / "type", std::to_string(type) + "\n");
    write_file(base / "statistics" / "rx_bytes", std::to_string(rx) + "\n");
    write_file(base / "statistics" / "tx_bytes", std::to_string(tx) + "\n");
}

// Gives the commands and the test one shared monitor that reads a temporary tree instead of the
// real machine. The base set-up has to run first because `state` is used at its end, and `monitor`
// gets its roots and period before it is handed over, so no command can start it on other folders.
class MachineFixture : public testing::RconFixture {
  protected:
    void SetUp() override {
        RconFixture::SetUp();
        roots = {dir.path() / "proc", dir.path() / "sys"};
        // Per-processor rows with a summary row above them. cpu0 stands at 150 busy and 350 idle
        // ticks, cpu1 at 250 and 250; these are the starting points for the differences in the
        // first test.
        write_file(
            roots.proc / "stat",
            "cpu  300 0 100 600 0 0 0 0 0 0\ncpu0 100 0 50 350 0 0 0 0 0 0\ncpu1 200 0 50 250 0 0 0 0 0 0\n"
            "intr 1\nbtime 1700000000\n");
        // MemFree differs from MemAvailable on purpose: used memory is expected as 16000 - 6000 =
        // 10000 kB, while counting from MemFree would give 15000.
        write_file(roots.proc / "meminfo",
                   "MemTotal:       16000 kB\nMemFree:  1000 kB\nMemAvailable:    6000 kB\n");
        add_interface(roots.sys, "eth0", "up", "52:54:00:12:34:56", 1, 1000, 2000);
        add_interface(roots.sys, "wlo1", "up", "52:54:00:aa:bb:cc", 1, 10, 20);
        add_interface(roots.sys, "lo", "unknown", "00:00:00:00:00:00", 772, 5000, 5000);
        // The next two must not be listed. This one has an address and type like eth0 but is down;
        // dummy0 is up but has an all-zero address. Their counters of 7 would show up in the
        // totals if either got in.
        add_interface(roots.sys, "ifb0", "down", "52:54:00:00:00:01", 1, 7, 7);
        add_interface(roots.sys, "dummy0", "up", "00:00:00:00:00:00", 1, 7, 7);
        monitor->roots = roots;
        // With a period of one second, the expected rates per second equal the plain counter
        // differences.
        monitor->period = std::chrono::milliseconds(1000);
        state->manage<SystemMonitor>(monitor);
    }
    // The sampling thread reads files below `dir`, so it is stopped before the base class and then
    // the members are taken down.
    void TearDown() override {
        (void)monitor->stop();
        RconFixture::TearDown();
    }
    // Sets absolute values, not increments, so callers add the growth to the old figure
    // themselves. No newline is written here, unlike in add_interface, so the reader has to accept
    // both forms.
    void set_counters(const std::string& name, std::uint64_t rx, std::uint64_t tx) {
        write_file(roots.sys / "class" / "net" / name / "statistics" / "rx_bytes", std::to_string(rx));
        write_file(roots.sys / "class" / "net" / name / "statistics" / "tx_bytes", std::to_string(tx));
    }
    TempDir dir{"machine"};
    platform::SystemInfoRoots roots;
    std::shared_ptr<SystemMonitor> monitor = std::make_shared<SystemMonitor>();
};

TEST_F(MachineFixture, ProcessorMemoryAndInterfacesFromTheTables) {
    auto before = platform::read_cpu_times(roots);
    // Two entries for three rows: the summary row "cpu" is not counted as a processor.
    ASSERT_EQ(before.size(), 2u);
    write_file(roots.proc / "stat",
               "cpu  0\ncpu0 150 0 50 400 0 0 0 0 0 0\ncpu1 300 0 150 250 0 0 0 0 0 0\n");
    // Works on differences between the readings. cpu0 goes from 500 to 600 ticks with idle up by
    // 50, so 50 of 100 were busy; cpu1 gains 200 ticks while idle stays at 250.
    auto use = platform::cpu_use_between(before, platform::read_cpu_times(roots));
    ASSERT_EQ(use.size(), 2u);
    EXPECT_DOUBLE_EQ(use[0], 50.0);   // 50 busy of 100
    EXPECT_DOUBLE_EQ(use[1], 100.0);  // no idle time at all
    EXPECT_FLOAT_EQ(mean_cpu_use(use), 75.0f);
    // Without an earlier reading there is no difference to take, so the answer is one zero per
    // processor of the later reading, not an empty list.
    EXPECT_EQ(platform::cpu_use_between({}, before), (std::vector<double>{0.0, 0.0}));

    const auto memory = platform::read_memory(roots);
    EXPECT_EQ(memory.total, 16000u * 1024);
    EXPECT_EQ(memory.available, 6000u * 1024);
    // A missing meminfo gives a total of zero rather than an error.
    EXPECT_EQ(platform::read_memory({dir.path() / "none", roots.sys}).total, 0u);

    auto ifaces = platform::list_network_interfaces(roots);
    std::vector<std::string> names;
    for (const auto& i : ifaces) names.push_back(i.name);
    // "lo" stays in the list despite its zero address and "unknown" state; it is the summing that
    // drops it. The pair below is sent, then received: 2000 + 20 and 1000 + 10.
    EXPECT_EQ(names, (std::vector<std::string>{"eth0", "lo", "wlo1"}));
    // Only the loopback interface is left out of the totals; "wlo1" is a real adapter.
    EXPECT_EQ(sum_network_bytes(ifaces), std::make_pair(std::uint64_t{2020}, std::uint64_t{1010}));
    // Counting this row would raise the sent total from 2020 to 2029, so a loopback interface has
    // to be recognised under this name too.
    ifaces.push_back(NetworkInterface{"Loopback Pseudo-Interface 1", false, 9, 9});
    EXPECT_EQ(sum_network_bytes(ifaces).first, 2020u);
}

TEST_F(MachineFixture, SamplingThreadPushesRatesThatNeverWrap) {
    // Capturing begins before the thread starts, so that the first sample is not missed.
    capture("system-stats");
    EXPECT_EQ(body_ok("start_system_monitoring", Json::object()), "null");
    // A second start while the thread runs is answered like the first, not with an error.
    EXPECT_EQ(body_ok("start_system_monitoring", Json::object()), "null");
    ASSERT_TRUE(eventually([&] { return events("system-stats").size() >= 1; }));
    auto first = events("system-stats")[0];
    EXPECT_EQ(first["networkUp"], 0);  // against counters read a moment earlier
    EXPECT_EQ(first["memoryUsed"], 10000 * 1024);
    EXPECT_EQ(first["memoryTotal"], 16000 * 1024);

    // Received goes from 1000 to 5000 and sent from 2000 to 5000, hence 4000 down and 3000 up. The
    // wait searches the whole list of events, because the rates belong to the sample that spans
    // the change and fall back to zero after it.
    set_counters("eth0", 1000 + 4000, 2000 + 3000);
    ASSERT_TRUE(eventually([&] {
        for (const auto& e : events("system-stats"))
            if (e["networkUp"] == 3000 && e["networkDown"] == 4000) return true;
        return false;
    }));
    set_counters("eth0", 0, 0);  // an adapter reset: counters start again
    // The sent total drops from 5020 to 20 (wlo1 keeps its 20). Subtracting these as unsigned
    // numbers would give a huge rate; a total that goes backwards has to count as zero.
    const auto seen = events("system-stats").size();
    ASSERT_TRUE(eventually([&] { return events("system-stats").size() >= seen + 2; }));
    for (std::size_t i = seen; i < events("system-stats").size(); ++i) {
        EXPECT_EQ(events("system-stats")[i]["networkUp"], 0);
        EXPECT_EQ(events("system-stats")[i]["networkDown"], 0);
    }
    EXPECT_EQ(body_ok("stop_system_monitoring", Json::object()), "null");
    // Stop returns with the thread no longer running, and a repeated stop below is accepted as
    // well.
    EXPECT_FALSE(monitor->running());
    EXPECT_EQ(body_ok("stop_system_monitoring", Json::object()), "null");

    // Asked for once with no thread running, the figures still come from the tables, but there is
    // no interval to measure, so both rates are zero.
    auto info = body_ok("get_system_info", Json::object());
    // Checked on the raw text, since looking up keys in the parsed value says nothing about their
    // order.
    EXPECT_EQ(info.find("{\"cpuUsage\":"), 0u) << info;
    auto parsed = *json_parse_value(info);
    EXPECT_EQ(parsed["networkUp"], 0);
    EXPECT_EQ(parsed["networkDown"], 0);
    EXPECT_EQ(parsed["memoryTotal"], 16000 * 1024);
}

// Joins the rows of several modules into one summary. A field on which the known values disagree
// becomes "Mixed", and one with no known value "Unknown". For speed the configured value goes
// before the rated one: 3200 and 2933 give 3200 with the mixed flag set.
TEST(HardwareSummary, MemoryModules) {
    // An empty optional stands for a value the machine did not report, which differs from a
    // reported 0 or a reported "Unknown".
    auto row = [](std::optional<std::string> maker, std::optional<std::string> part,
                  std::optional<std::uint16_t> smbios, std::optional<std::uint16_t> type,
                  std::optional<std::uint32_t> speed, std::optional<std::uint32_t> configured) {
        return MemoryModuleRow{maker, part, smbios, type, speed, configured};
    };
    // In the third case the first module's code 99 keeps its type 24 from being used, and its
    // configured 0 keeps out the 2400. The second module alone then supplies DDR3 and 1600, and
    // the third's speed of 0 is not taken as a second speed. All three still count as modules.
    struct Case {
        const char* what;
        std::vector<MemoryModuleRow> rows;
        const char* json;
    } cases[] = {
        {"no modules",
         {},
         R"({"manufacturer":"Unknown","partNumber":"Unknown","memoryType":"Unknown","speedMHz":0,"speedIsMixed":false,"moduleCount":0})"},
        {"one maker trimmed, Unknown dropped, parts equal after trimming",
         {row("Kingston  ", " KF432 ", 26, {}, 3200, 3200), row("Unknown", "KF432", 26, {}, {}, 2933)},
         R"({"manufacturer":"Kingston","partNumber":"KF432","memoryType":"DDR4","speedMHz":3200,"speedIsMixed":true,"moduleCount":2})"},
        {"SMBIOS code without a name hides MemoryType; configured 0 hides Speed",
         {row({}, {}, 99, 24, 2400, 0), row("A", "x", {}, 24, 1600, {}), row("B", "y", {}, {}, 0, {})},
         R"({"manufacturer":"Mixed","partNumber":"Mixed","memoryType":"DDR3","speedMHz":1600,"speedIsMixed":false,"moduleCount":3})"},
        {"two types",
         {row({}, {}, 26, {}, {}, {}), row({}, {}, 34, {}, {}, {})},
         R"({"manufacturer":"Unknown","partNumber":"Unknown","memoryType":"Mixed","speedMHz":0,"speedIsMixed":false,"moduleCount":2})"},
    };
    // Compares the whole text, so renaming or reordering a key fails here too.
    for (const auto& c : cases)
        EXPECT_EQ(json_write(to_json(summarize_memory_modules(c.rows))), c.json) << c.what;
}

// Connection is weighed before speed: "gig" with status 2 wins over "fast" with status 7 although
// it is ten times slower. An adapter has to be marked physical to be considered; both false and an
// unreported value rule it out, which leaves the placeholder name and speed 0.
TEST(HardwareSummary, NetworkAdapterChoice) {
    auto row = [](const char* name, std::uint16_t status, std::optional<bool> enabled,
                  std::optional<std::uint64_t> speed, std::optional<bool> physical) {
        return NetworkAdapterRow{std::string(name), status, enabled, speed, physical};
    };
    struct Case {
        const char* what;
        std::vector<NetworkAdapterRow> rows;
        const char* name;
        std::uint64_t speed;
    } cases[] = {
        {"connected beats faster",
         {row("fast", 7, true, 10000000000, true), row("gig", 2, true, 1000000000, true)},
         "gig",
         1000000000},
        {"last of equal speeds", {row("a", 2, {}, 100, true), row("b", 2, true, 100, true)}, "b", 100},
        {"disabled is not connected",
         {row("off", 2, false, 100, true), row("slow", 7, true, 10, true)},
         "off",
         100},
        {"no physical adapter",
         {row("virtual", 2, true, 100, false), row("x", 2, true, 100, {})},
         "Unknown adapter",
         0},
        {"nothing", {}, "Unknown adapter", 0},
    };
    for (const auto& c : cases) {
        auto info = choose_network_adapter(c.rows);
        EXPECT_EQ(info.adapterName, c.name) << c.what;
        EXPECT_EQ(info.linkSpeedBps, c.speed) << c.what;
    }
}

TEST_F(MachineFixture, HardwareCommandsAnswerFromTheMachine) {
    // Cores are counted as distinct pairs of package and core id: cpu0 and cpu1 share 0/0 and cpu2
    // has 0/1, so three processors make two cores.
    write_file(roots.sys / "devices/system/cpu/cpu0/topology/physical_package_id", "0");
    write_file(roots.sys / "devices/system/cpu/cpu0/topology/core_id", "0");
    write_file(roots.sys / "devices/system/cpu/cpu1/topology/physical_package_id", "0");
    write_file(roots.sys / "devices/system/cpu/cpu1/topology/core_id", "0");
    write_file(roots.sys / "devices/system/cpu/cpu2/topology/physical_package_id", "0");
    write_file(roots.sys / "devices/system/cpu/cpu2/topology/core_id", "1");
    auto cpu = call_ok("get_cpu_info", Json::object());
    EXPECT_EQ(cpu["coreCount"], 2);
    // The tree holds no processor name or thread figure made for this test, so these two are
    // checked loosely.
    EXPECT_GE(cpu["threadCount"].get<int>(), 1);
    EXPECT_FALSE(cpu["brand"].get<std::string>().empty());
    EXPECT_EQ(
        body_ok("get_memory_info", Json::object()),
        R"({"manufacturer":"Unknown","partNumber":"Unknown","memoryType":"Unknown","speedMHz":0,"speedIsMixed":false,"moduleCount":0})");
    // The kernel gives this speed in megabits per second, so 1000 becomes 1000000000 bits in the
    // answer.
    write_file(roots.sys / "class/net/eth0/speed", "1000");
    // On a real system "device" leads to the hardware behind an adapter. A plain folder is enough
    // here, and wlo1, which has none, is not chosen.
    fs::create_directories(roots.sys / "class/net/eth0/device");
    EXPECT_EQ(body_ok("get_network_info", Json::object()),
              R"({"adapterName":"eth0","linkSpeedBps":1000000000})");
}

}  // namespace
}  // namespace vam
