// SteamCMD's output lines read for their percentages and, in a verification, for its error and
// success markers and the events they send.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

#include "commands/steamcmd_commands/install.hpp"
#include "commands/steamcmd_commands/verify_runner.hpp"
#include "ipc/events.hpp"
#include "runtime/app_state.hpp"

namespace vam::commands::steamcmd_commands {
namespace {

using ::testing::ElementsAre;

TEST(SteamCmdProgressLine, EachFormAndWhatYieldsNothing) {
    struct Case {
        const char* line;
        std::optional<float> want;
    };
    const Case cases[] = {
        {" Update state (0x61) downloading, progress: 45.23 (1234 / 2730)", 45.23f},
        {" Update state (0x5) verifying install, progress: 12.50 (340 / 2730)", 12.5f},
        {"[ 45%] Downloading update", 45.0f},
        {"Downloading (1,024 of 4,096 KB)", 25.0f},
        {"Downloading (5 of 0 KB)", std::nullopt},
        {"Downloading (x of 8 KB)", 0.0f},
        {"Update state (0x61) downloading, progress: 45.23", std::nullopt},  // no blank after the number
        {"100% done [", std::nullopt},                                       // "%" before "["
        {"Downloading update", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = parse_steamcmd_progress_line(c.line);
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.line;
        if (got) EXPECT_FLOAT_EQ(*got, *c.want) << c.line;
    }
    const auto nan = parse_steamcmd_progress_line(" Update state (0x61) downloading, progress: nan (1 / 2)");
    ASSERT_TRUE(nan);
    EXPECT_TRUE(std::isnan(*nan));
    EXPECT_EQ(percentage_value(*nan), nullptr);
}

class VerificationLines : public ::testing::Test {
  protected:
    void SetUp() override {
        app.events->listen("verification_progress", [this](const std::string& p) {
            auto j = Json::parse(p);
            std::lock_guard l(m);
            EXPECT_EQ(j["profileUuid"], "p");
            seen.push_back(j["step"].get<std::string>() + " " + j["progress"].dump() + " " +
                           j["message"].get<std::string>());
        });
    }
    std::vector<std::string> parse(std::initializer_list<const char*> lines) {
        for (auto l : lines) parse_verification_output_line(app, "p", l, outcome);
        return seen;
    }
    ipc::AppHandle app = ipc::make_app_handle(std::make_shared<AppState>());
    VerifyRunOutcome outcome;
    std::mutex m;
    std::vector<std::string> seen;
};

TEST_F(VerificationLines, ErrorLinesAreExplainedByTheirState) {
    struct Case {
        const char* line;
        const char* explanation_starts;
    };
    const Case cases[] = {
        {"Error! App '2430930' state is 0x602 after update job.",
         "Server installation is corrupted or incomplete."},
        {"Error! App '2430930' state is 0x202 after update job.", "Server update is required"},
        {"Error! App '2430930' state is 0x402 after update job.", "Server is not installed in the specified"},
        {"Error! App '2430930' state is 0x1 after update job.",
         "Server installation is invalid or corrupted."},
        {"  Error! Something else  ", "SteamCMD verification error: Error! Something else"},
    };
    for (const auto& c : cases) {
        VerifyRunOutcome o;
        parse_verification_output_line(app, "p", c.line, o);
        EXPECT_TRUE(o.error_seen);
        EXPECT_EQ(o.failure_message.rfind(c.explanation_starts, 0), 0u) << o.failure_message;
    }
    EXPECT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0], "Error 0 Verification failed - server installation issue detected");
}

TEST_F(VerificationLines, ProgressSuccessAndTheIntegrityNoticeOnlyBeforeAnError) {
    EXPECT_THAT(parse({"Verifying installation...",
                       " Update state (0x5) verifying install, progress: 12.50 (340 / 2730)",
                       "Success! App '2430930' fully installed."}),
                ElementsAre("Verifying Files 50 Verifying installation integrity...",
                            "Verifying Files 12.5 Verifying server files... 12.5%",
                            "Complete 100 File verification completed successfully!"));
    EXPECT_TRUE(outcome.success_seen);
    seen.clear();
    parse({"Error! App '2430930' state is 0x1 after update job.", "Verifying installation..."});
    EXPECT_EQ(seen.size(), 1u);
}

}  // namespace
}  // namespace vam::commands::steamcmd_commands
