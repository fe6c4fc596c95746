// The event scheduler's commands of the running application, over its page server the way the
// event scheduler page calls them, and the presets as a later start finds them.
#include <gtest/gtest.h>

#include "../support/profile_test_support.hpp"
// After the profile support, whose helpers name gtest's `testing` before vam::testing exists.
#include "../support/running_app.hpp"
#include "database/time_text.hpp"

namespace vam::test {
namespace {

namespace fs = std::filesystem;

// The reply of a call that must succeed.
Json event_app_call(testing::RunningApp& app, const std::string& command, const Json& args) {
    // gtest's ASSERT macros work only in functions returning void, so a bad status is recorded
    // with EXPECT and a null value returned in place of parsing an error text as a result.
    auto [status, body] = app.invoke(command, json_write(args));
    EXPECT_EQ(status, 200) << command << ": " << body;
    return status == 200 ? Json::parse(body) : Json();
}

std::vector<std::string> event_app_names(testing::RunningApp& app) {
    std::vector<std::string> out;
    for (const auto& e : event_app_call(app, "get_all_scheduled_events", Json::object()))
        out.push_back(e["name"]);
    // The place of "E" among the presets depends on the day the test runs, as it starts an hour
    // from now; sorting by name makes the expected lists hold on any date.
    std::sort(out.begin(), out.end());
    return out;
}

TEST(EventSchedulerApp, EventsOverThePageServerAndPresetsAtTheNextStart) {
    testing::RunningApp app;
    app.start({"--no-window", "--port", "0"});
    ASSERT_FALSE(app.ui_url().empty()) << app.out() << app.err();

    // The event ends two hours from now, which the toggle below needs: an event whose end has
    // passed cannot be enabled.
    const std::int64_t start = database::unix_seconds_now() + 3600;
    const Json created = event_app_call(app, "create_scheduled_event",
                                        {{"request",
                                          {{"name", "E"},
                                           {"mod_ids", {"222", "333"}},
                                           {"start_datetime", start},
                                           {"end_datetime", start + 3600}}}});
    EXPECT_EQ(created.size(), 20u);
    EXPECT_EQ(created["is_active"], false);
    EXPECT_TRUE(created["profile_uuids"].is_null());
    const Json enabled =
        event_app_call(app, "toggle_scheduled_event", {{"id", created["id"]}, {"is_active", true}});
    EXPECT_EQ(enabled["is_active"], true);
    // Called directly because the helper expects status 200. The ID list is spelled as an array so
    // that a list of one stays a list.
    auto [status, body] = app.invoke("create_scheduled_event", json_write({{"request",
                                                                            {{"name", "Bad"},
                                                                             {"mod_ids", Json::array({"ab"})},
                                                                             {"start_datetime", start},
                                                                             {"end_datetime", start + 1}}}}));
    EXPECT_GE(status, 400);
    // The error body is itself a JSON string, so the quotes belong to it.
    EXPECT_EQ(body, "\"Mod IDs must be whole numbers: ab\"");

    // The id stays 0 if the preset is not found, and deleting an unknown id also replies null; the
    // list of names after the deletion is what proves that the right event went.
    std::int64_t turkey = 0;
    for (const auto& e : event_app_call(app, "get_all_scheduled_events", {{"active_only", false}}))
        if (e["name"] == "Turkey Trial") turkey = e["id"];
    EXPECT_EQ(event_app_call(app, "delete_scheduled_event", {{"id", turkey}}), Json());
    EXPECT_EQ(event_app_names(app), (std::vector<std::string>{"E", "Fear Ascended", "Love Ascended",
                                                              "Summer Bash", "Winter Wonderland"}));
    // The process must have ended before its logs are read and before a second run starts on its
    // data.
    ASSERT_TRUE(app.terminate().ok());
    EXPECT_EQ(app.wait_exit(), 0);

    std::string logged;
    for (const auto& entry : fs::directory_iterator(app.home / "logs")) logged += slurp(entry.path());
    EXPECT_NE(logged.find("[EVENT_SCHEDULER] Created scheduled event: E (id=" + created["id"].dump() + ")"),
              std::string::npos)
        << logged;

    // The deleted preset is seeded again; nothing else is added.
    testing::RunningApp again(app, "again");
    again.start({"--no-window", "--port", "0"});
    ASSERT_FALSE(again.ui_url().empty()) << again.err();
    // "E" shows that the second run opened the first one's database; six names without a repeat
    // show that the four remaining presets were not added twice.
    EXPECT_EQ(event_app_names(again),
              (std::vector<std::string>{"E", "Fear Ascended", "Love Ascended", "Summer Bash", "Turkey Trial",
                                        "Winter Wonderland"}));
    ASSERT_TRUE(again.terminate().ok());
    EXPECT_EQ(again.wait_exit(), 0);
}

}  // namespace
}  // namespace vam::test
