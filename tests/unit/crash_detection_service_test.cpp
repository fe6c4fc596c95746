// The watch records and the two marks that process control sets on them.
#include <gtest/gtest.h>

#include "services/crash_detection_service.hpp"

namespace vam {
namespace {

TEST(CrashDetectionMarks, StartClearsTheMarksAndKeepsTheRestartHistory) {
    CrashDetectionService service;
    ASSERT_TRUE(service.watch("u1", "t1", "Island", "/srv/a"));
    EXPECT_FALSE(service.watch("u1", "other", "Other", "/srv/b"));  // the first registration stays

    service.mark_user_shutdown("t1");
    ASSERT_TRUE(service.entry("u1")->user_shutdown_at.has_value());
    EXPECT_EQ(service.entry("u1")->tracking_id, "t1");

    // Copies share the list.
    CrashDetectionService copy = service;
    copy.mark_server_started("u1");
    auto e = service.entry("u1");
    ASSERT_TRUE(e.has_value());
    EXPECT_TRUE(e->started_at.has_value());
    EXPECT_FALSE(e->user_shutdown_at.has_value());
    EXPECT_TRUE(e->health_history.empty());
    EXPECT_EQ(e->heartbeat_timeouts, 0u);

    // Unwatched servers change nothing and raise nothing.
    service.mark_server_started("nobody");
    service.mark_user_shutdown("nobody");
    EXPECT_FALSE(service.entry("nobody").has_value());
}

TEST(CrashDetectionMarks, UserShutdownMarksOnlyTheFirstServerWithTheTrackingId) {
    CrashDetectionService service;
    service.watch("a", "shared", "A", "/srv/a");
    service.watch("b", "shared", "B", "/srv/b");
    service.mark_user_shutdown("shared");
    const int marked =
        service.entry("a")->user_shutdown_at.has_value() + service.entry("b")->user_shutdown_at.has_value();
    EXPECT_EQ(marked, 1);
}

}  // namespace
}  // namespace vam
