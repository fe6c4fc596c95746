#include <gtest/gtest.h>

#include "model/profile.hpp"
#include "model/server_status.hpp"

namespace vam {
namespace {

TEST(ModelProfile, OptionalKeysLeftOutWhenAbsent) {
    Profile p{"u1", "Island", "C:\\srv", "t1", std::nullopt, "high", {}, {}, {}, {}, {}};
    EXPECT_EQ(
        json_write(to_json(p)),
        R"({"uuid":"u1","name":"Island","install_path":"C:\\srv","tracking_id":"t1","process_priority":"high"})");
    p.copy_plugins = false;
    EXPECT_EQ(
        json_write(to_json(p)),
        R"({"uuid":"u1","name":"Island","install_path":"C:\\srv","tracking_id":"t1","process_priority":"high","copy_plugins":false})");
    auto back = from_json<Profile>(to_json(p));
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, p);
}

TEST(ModelProfile, UpdateWithFourKeysAndMissingTrackingId) {
    auto r =
        from_json<Profile>(Json::parse(R"({"uuid":"u","name":"n","install_path":"p","tracking_id":"t"})"));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_FALSE(r->copy_from_existing.has_value());
    EXPECT_FALSE(r->cpu_affinity_cores.has_value());
    auto m = from_json<Profile>(
        Json::parse(R"({"uuid":"u","name":"n","install_path":"p","cpu_affinity_cores":null})"));
    ASSERT_FALSE(m.ok());
    EXPECT_EQ(m.error(), "missing field `tracking_id`");
    auto t = from_json<Profile>(Json::parse("5"));
    EXPECT_EQ(t.error(), "invalid type: integer `5`, expected struct Profile");
}

TEST(ModelServerStatus, EventShapeAndStatusForms) {
    ServerStatusEvent e{"t", ServerStatus::Offline, ServerStatus::CheckingUpdates, "Island"};
    EXPECT_EQ(
        json_write(to_json(e)),
        R"({"tracking_id":"t","old_status":"Offline","new_status":"CheckingUpdates","profile_name":"Island"})");
    EXPECT_EQ(from_json<ServerStatus>(Json::parse(R"({"Online":null})")).value(), ServerStatus::Online);
    EXPECT_EQ(from_json<ServerStatus>(Json::parse(R"("online")")).error(),
              "unknown variant `online`, expected one of `Offline`, `Starting`, `Online`, `Stopping`, "
              "`Updating`, `CheckingUpdates`, `Verifying`");
    EXPECT_EQ(from_json<ServerStatusEvent>(
                  Json::parse(R"({"tracking_id":"t","old_status":"Offline","new_status":"Starting"})"))
                  .error(),
              "missing field `profile_name`");
}

}  // namespace
}  // namespace vam
