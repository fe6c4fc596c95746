#include <gtest/gtest.h>

#include "../support/command_harness.hpp"
#include "commands/uac_commands.hpp"

namespace vam::test {
namespace {

namespace uac = commands::uac_commands;

TEST(UacCommands, OnlyTheWholeExactArgumentMarksAnElevatedInstance) {
    struct Case {
        std::vector<std::string> args;
        bool elevated;
    } cases[] = {
        {{"app"}, false},
        {{"app", "--Elevated"}, false},
        {{"app", "-elevated"}, false},
        {{"app", "--elevated=1"}, false},
        {{"app", "--elevated "}, false},
        {{"app", "--elevated"}, true},
        {{"app", "--no-window", "--elevated", "--port", "0"}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(uac::has_elevated_arg(c.args), c.elevated) << c.args.back();
}

TEST(UacCommands, ARestartKeepsThePortTheWindowAndTheElevation) {
    using Args = std::vector<std::string>;
    const struct {
        Args args, kept;
    } cases[] = {
        {{"app"}, {}},
        {{"app", "--port", "0", "--no-window"}, {"--port", "0", "--no-window"}},
        {{"app", "--no-window", "--elevated", "--port=8123"}, {"--no-window", "--elevated", "--port=8123"}},
        {{"app", "--verbose", "--port", "9000", "extra"}, {"--port", "9000"}},
        // A last "--port" without its value is nothing to keep; the program's own path never is.
        {{"--no-window", "--port"}, {}},
        {{"app", "--Elevated", "--no-window=1", "-port", "1"}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(uac::kept_start_options(c.args), c.kept) << ::testing::PrintToString(c.args);
    // A plain restart keeps the port and the window, never the elevation.
    EXPECT_EQ(uac::kept_start_options({"app", "--elevated", "--port", "0", "--no-window"}, false),
              (Args{"--port", "0", "--no-window"}));
}

TEST(UacCommands, ThroughTheRouter) {
    struct Case {
        const char* command;
        const char* body;
    } cases[] = {
        // The test program is not started with the flag.
        {"is_elevated_instance", "false"},
        {"check_elevation_requirement", "true"},
        {"get_admin_privileges_info",
         R"x(["Managing server files in protected directories","Binding to privileged network ports (below 1024)",)x"
         R"x("Installing or updating server components","Modifying system firewall rules for server access",)x"
         R"x("Creating Windows services for server management"])x"},
    };
    for (const auto& c : cases) {
        auto r =
            testing::CommandHarness({std::make_shared<AppState>(), nullptr}).reply(c.command, Json::object());
        ASSERT_TRUE(r) << c.command;
        EXPECT_TRUE(r->ok);
        EXPECT_EQ(r->body, c.body) << c.command;
    }
}

TEST(UacCommands, FailedElevatedStartTexts) {
    const std::pair<int, const char*> cases[] = {
        {2, "File not found"},
        {3, "Path not found"},
        {5, "Access denied - User cancelled UAC prompt or insufficient privileges"},
        {8, "Out of memory"},
        {31, "Unknown error code: 31"},
        {0, "Unknown error code: 0"},
    };
    for (const auto& [code, text] : cases) EXPECT_EQ(uac::elevation_failure_text(code), text);
}

}  // namespace
}  // namespace vam::test
