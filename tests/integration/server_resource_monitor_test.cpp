// The resource monitor: matching and sampling on a process table the test writes, the registry and
// its commands, and the sampling thread watching a running fake game server.
#include "services/server_resource_monitor.hpp"
#include "server_status_support.hpp"

namespace vam {
namespace {

using testing::eventually;
using testing::FixedProcesses;
using testing::server_process;

// A server process is recognised by an argument made of -as and such an id.
constexpr const char* kServerResourceMonitorId = "0123456789abcdef0123456789abcdef";
constexpr const char* kServerResourceMonitorOther = "ffffffffffffffffffffffffffffffff";

// Works on its own copy, so the same base process can go into several tables with different
// figures. The processor time is a running total; usage comes from the difference between two
// looks.
platform::ProcessInfo with(platform::ProcessInfo p, std::uint64_t cpu_ms, std::uint64_t memory) {
    p.cpu_time_ms = cpu_ms;
    p.memory_bytes = memory;
    return p;
}

TEST(ResourceSample, MatchesTheFirstGameProcessWithTheCaseSensitiveMarker) {
    auto procs = std::make_shared<FixedProcesses>();
    // The two decoys stand ahead of the real match, one with the marker in capitals and one with a
    // foreign program name. Each has 1 byte of memory, so a wrong match shows in the figures.
    auto upper = server_process(3, kServerResourceMonitorId);
    upper.cmd = {"ArkAscendedServer.exe", std::string("-AS") + kServerResourceMonitorId};
    auto foreign = server_process(4, kServerResourceMonitorId, std::nullopt, "notepad.exe");
    const auto first = server_process(5, kServerResourceMonitorId);
    // This one matches as well, but comes later. Its 7 bytes would show if the last match won
    // instead of the first.
    const auto second = server_process(6, kServerResourceMonitorId, std::nullopt, "ShooterGameServer");
    procs->set({with(upper, 0, 1), with(foreign, 0, 1), with(first, 1000, 100 << 20), with(second, 0, 7)},
               10000);
    // The second argument is the number of processors by which usage is divided.
    ProcessReader reader(procs, 4);
    // Two refreshes are needed, at 10000 and 15000 ms on the table's clock, because the first has
    // no earlier total to subtract.
    reader.refresh();
    procs->set({with(upper, 0, 1), with(foreign, 0, 1), with(first, 3000, 200 << 20), with(second, 0, 7)},
               15000);
    reader.refresh();

    auto s = sample_server_resource_usage(reader, kServerResourceMonitorId, 1234);
    EXPECT_TRUE(s.isRunning);
    EXPECT_FLOAT_EQ(s.cpuUsage, 10.0f);  // 2 s of 5 s is 40 % of one processor, of four
    // Memory is the latest reading, not a difference: 200 << 20 is 209715200 bytes.
    EXPECT_EQ(s.memoryUsage, 200u << 20);
    EXPECT_DOUBLE_EQ(s.memoryUsageMb, 200.0);
    // The text is compared whole, which fixes the member names, their order and the way whole
    // numbers such as 10.0 are written.
    EXPECT_EQ(json_write(to_json(s)),
              R"({"trackingId":"0123456789abcdef0123456789abcdef","cpuUsage":10.0,"memoryUsage":209715200,)"
              R"("memoryUsageMb":200.0,"isRunning":true,"timestamp":1234})");

    // A processor count of zero must still give a plain 0.0 here, as must a reader that has been
    // refreshed only once.
    ProcessReader undivided(procs, 0);
    undivided.refresh();
    EXPECT_FLOAT_EQ(sample_server_resource_usage(undivided, kServerResourceMonitorId, 1).cpuUsage,
                    0.0f);  // a first look

    // A server that is not found yields a normal record with zero figures and isRunning false,
    // still stamped with the time passed in, rather than an error.
    auto none = sample_server_resource_usage(reader, kServerResourceMonitorOther, 99);
    EXPECT_EQ(json_write(to_json(none)),
              R"({"trackingId":"ffffffffffffffffffffffffffffffff","cpuUsage":0.0,"memoryUsage":0,)"
              R"("memoryUsageMb":0.0,"isRunning":false,"timestamp":99})");
}

class ResourceMonitor : public testing::RconFixture {
  protected:
    // The base goes first because it provides the state that the monitor is registered with. The
    // commands and the test then share one monitor. The period is shortened before a test can
    // start the sampling thread.
    void SetUp() override {
        RconFixture::SetUp();
        monitor->period = std::chrono::milliseconds(200);
        state->manage<ServerResourceMonitor>(monitor);
    }
    // The sampling thread is stopped before the base takes down what it works with. This also runs
    // after tests that did not start it.
    void TearDown() override {
        (void)monitor->stop();
        RconFixture::TearDown();
    }
    // Returned by value, so a test can keep one result and compare it with a later one.
    std::map<std::string, std::string> registry() { return monitor->servers(); }
    std::shared_ptr<ServerResourceMonitor> monitor = std::make_shared<ServerResourceMonitor>();
};

TEST_F(ResourceMonitor, RegistryCommandsKeepOrReplaceTheName) {
    EXPECT_EQ(body_ok("add_server_to_resource_monitoring",
                      {{"trackingId", kServerResourceMonitorId}, {"profileName", "Island"}}),
              "null");
    // Adding a known id succeeds but keeps the first name.
    EXPECT_EQ(body_ok("add_server_to_resource_monitoring",
                      {{"trackingId", kServerResourceMonitorId}, {"profileName", "Renamed"}}),
              "null");
    EXPECT_EQ(registry(), (std::map<std::string, std::string>{{kServerResourceMonitorId, "Island"}}));
    // Refreshing replaces the name of a known id, and the next call shows that it also registers
    // an unknown one.
    EXPECT_EQ(body_ok("refresh_server_resource_monitoring",
                      {{"trackingId", kServerResourceMonitorId}, {"profileName", "Renamed"}}),
              "null");
    EXPECT_EQ(body_ok("refresh_server_resource_monitoring",
                      {{"trackingId", kServerResourceMonitorOther}, {"profileName", "New"}}),
              "null");
    EXPECT_EQ(registry(), (std::map<std::string, std::string>{{kServerResourceMonitorId, "Renamed"},
                                                              {kServerResourceMonitorOther, "New"}}));
    EXPECT_EQ(
        body_ok("remove_server_from_resource_monitoring", {{"trackingId", kServerResourceMonitorOther}}),
        "null");
    // Removing an id that is already gone succeeds as well.
    EXPECT_EQ(
        body_ok("remove_server_from_resource_monitoring", {{"trackingId", kServerResourceMonitorOther}}),
        "null");
    EXPECT_EQ(registry().size(), 1u);
    // Without profileName the command is refused.
    EXPECT_FALSE(call("add_server_to_resource_monitoring", {{"trackingId", kServerResourceMonitorId}}).ok);
}

// Only this database's profiles: the servers of another installation on the machine carry markers
// of their own and stay out of the registry.
TEST_F(ResourceMonitor, RunningServersOfTheseProfilesAreRegisteredUnderTheirNames) {
    add_profile("u1", "Island", "/srv/island", kServerResourceMonitorId);
    add_profile("u2", "Stopped", "/srv/stopped", std::string(32, 'd'));
    auto procs = std::make_shared<FixedProcesses>();
    auto blank = server_process(3, "");
    blank.cmd = {"ArkAscendedServer.exe", "-as   "};
    // Only the first process counts. The second has a marker that belongs to no profile here, the
    // third has nothing but blanks after -as, and the fourth is not a game program.
    procs->set({server_process(1, kServerResourceMonitorId),
                server_process(2, kServerResourceMonitorOther, std::nullopt, "ShooterGameServer.exe"), blank,
                server_process(4, std::string(32, 'c'), std::nullopt, "bash")});
    monitor->processes = procs;
    EXPECT_EQ(call_ok("ensure_running_servers_monitored", Json::object()),
              "Added 1 servers to resource monitoring");
    const auto first = registry();
    // The second command finds the same server and again reports 1, although it is registered
    // already, so the number counts servers found running and not new entries.
    EXPECT_EQ(call_ok("debug_add_running_servers_to_monitoring", Json::object()),
              "Added 1 servers to resource monitoring");
    EXPECT_EQ(registry(), first);
    EXPECT_EQ(first, (std::map<std::string, std::string>{{kServerResourceMonitorId, "Island"}}));
    // The monitor holds the same table through a shared pointer and sees at once that it is now
    // empty.
    procs->set({});
    EXPECT_EQ(call_ok("ensure_running_servers_monitored", Json::object()),
              "Added 0 servers to resource monitoring");
}

TEST_F(ResourceMonitor, SamplingThreadReportsARunningServerWithMovingFigures) {
    // Within this test the name hides the constant above and stands for the id that the fake
    // server really runs with.
    const std::string& kServerResourceMonitorId = testing::default_tracking_id();  // the fake's marker
    testing::FakeArkServer server;
    server.write_control({{"busy", true}});
    server.start();
    // Capturing begins before the thread starts, so its first reports are kept too.
    capture("server-resource-usage");
    add_server_to_resource_monitor(*monitor, kServerResourceMonitorId, "Island");
    add_server_to_resource_monitor(*monitor, kServerResourceMonitorOther, "Gone");
    EXPECT_EQ(body_ok("start_server_resource_monitoring", Json::object()), "null");
    EXPECT_EQ(body_ok("start_server_resource_monitoring", Json::object()), "null");  // one thread
    ASSERT_TRUE(eventually(
        [&] {
            // Under load the busy server may get no processor time for a few samples, so wait for
            // the figures to move rather than for a fixed number of samples.
            int running = 0;
            std::set<double> seen_cpu, seen_memory;
            for (const auto& e : events("server-resource-usage")) {
                if (e["trackingId"] != kServerResourceMonitorId || e["isRunning"] != true) continue;
                ++running;
                seen_cpu.insert(e["cpuUsage"].get<double>());
                seen_memory.insert(e["memoryUsage"].get<double>());
            }
            // The sizes are tested before the set is dereferenced, which must not happen while it
            // is empty. Sets are ordered, so rbegin is the largest figure. At one sample every 200
            // ms, six reports take about a second, far below the 60 second limit.
            return running >= 6 && seen_cpu.size() >= 2 && *seen_cpu.rbegin() > 0.0 &&
                   seen_memory.size() >= 2;
        },
        std::chrono::seconds(60)));
    // Stopping first means that the events read below no longer grow.
    EXPECT_EQ(body_ok("stop_server_resource_monitoring", Json::object()), "null");
    EXPECT_FALSE(monitor->running());

    std::set<double> cpu, memory;
    bool gone_reported = false;
    for (const auto& e : events("server-resource-usage")) {
        if (e["trackingId"] == kServerResourceMonitorOther) {
            // Assigned anew for each report, so the last one about the missing server decides.
            gone_reported = e["isRunning"] == false && e["memoryUsage"] == 0;
            continue;
        }
        // The server was started before the thread and still runs, so even the first report must
        // show it running.
        EXPECT_TRUE(e["isRunning"].get<bool>());
        cpu.insert(e["cpuUsage"].get<double>());
        memory.insert(e["memoryUsage"].get<double>());
    }
    EXPECT_TRUE(gone_reported);
    EXPECT_GT(*cpu.rbegin(), 0.0);
    EXPECT_GE(cpu.size(), 2u);
    EXPECT_GE(memory.size(), 2u);

    // A single reading works on request, with the sampling thread already stopped.
    auto usage = call_ok("get_server_resource_usage", {{"trackingId", kServerResourceMonitorId}});
    EXPECT_TRUE(usage["isRunning"].get<bool>());
    EXPECT_GT(usage["memoryUsage"].get<double>(), 0.0);
    EXPECT_EQ(body_ok("stop_server_resource_monitoring", Json::object()), "null");  // nothing running
}

}  // namespace
}  // namespace vam
