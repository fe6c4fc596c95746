/*
 * Pins the exact JSON text that a successful command result becomes in its reply. Each case passes
 * a value through make_reply and compares the whole body, so key order, escaping and nulls are all
 * part of what is fixed here. One case compares the formatting of doubles with json_write, which
 * keeps the direct writer in step with the value model.
 */
#include <gtest/gtest.h>

#include <map>

#include "ipc/command.hpp"
#include "model/result_bodies.hpp"

namespace vam::test {
namespace {

template <class T>
std::string body(T value) {
    // make_reply takes a Result, so the value is wrapped as a success first. The check below is an
    // EXPECT because ASSERT cannot be used in a function that returns a value.
    auto r = ipc::make_reply(Result<T>(std::move(value)));
    EXPECT_TRUE(r.ok);
    return r.body;
}

TEST(ResultBodies, PlainFormsAndEnvelopes) {
    EXPECT_EQ(body(std::string()), R"("")");
    // Quote, backslash and control characters are escaped, while the slash, the UTF-8 bytes of the
    // accented letter and 0x7f go through unchanged.
    EXPECT_EQ(body(std::string("q\"b\\n\n\x01/\xc3\xa9\x7f")), "\"q\\\"b\\\\n\\n\\u0001/\xc3\xa9\x7f\"");
    EXPECT_EQ(body(std::vector<std::string>{}), "[]");
    EXPECT_EQ(body(std::vector<std::string>{"a", "b"}), R"(["a","b"])");
    EXPECT_EQ(body(std::vector<std::int32_t>{100, 75, -50}), "[100,75,-50]");
    EXPECT_EQ(body(std::optional<ipc::FileContentResult>{}), "null");
    // Unset optional fields keep their key and are written as null.
    EXPECT_EQ(body(ipc::ExportResult{false, "No data", std::nullopt, std::nullopt}),
              R"({"success":false,"message":"No data","file_path":null,"record_count":null})");
    // An absent list gives null, the empty list in the next case gives [], so a reader can tell
    // the two apart.
    EXPECT_EQ(body(ipc::RconGameLogResponse{true, std::nullopt, "none"}),
              R"({"success":true,"data":null,"message":"none"})");
    EXPECT_EQ(body(ipc::RconGameLogResponse{true, std::vector<ipc::RconGameLogEntry>{}, "empty"}),
              R"({"success":true,"data":[],"message":"empty"})");
    EXPECT_EQ(
        body(ipc::RconGameLogResponse{
            true, std::vector<ipc::RconGameLogEntry>{{1, "p", "c", "chat", "rcon", -5, 9}}, "m"}),
        R"({"success":true,"data":[{"id":1,"profile_uuid":"p","log_content":"c","log_type":"chat","source":"rcon","timestamp":-5,"created_at":9}],"message":"m"})");
    EXPECT_EQ(body(ipc::RconManagerResponse<>{true, "ok", std::nullopt}),
              R"({"success":true,"message":"ok","data":null})");
    // The RCON manager's typed data is written as its handlers built it by hand before.
    EXPECT_EQ(body(ipc::RconManagerResponse<ipc::NoData>{true, "done", std::nullopt}),
              R"({"success":true,"message":"done","data":null})");
    EXPECT_EQ(body(ipc::RconManagerResponse<std::int64_t>{true, "made", 7}),
              R"({"success":true,"message":"made","data":7})");
    // SortedList writes the keys of each object in alphabetical order; the plain vector in the
    // next case writes the same profile as uuid, name, install_path.
    EXPECT_EQ(body(ipc::RconManagerResponse<ipc::SortedList<ipc::RconServerProfile>>{
                  true, "list", ipc::SortedList<ipc::RconServerProfile>{{{"u", "n", "/srv"}}}}),
              R"({"success":true,"message":"list","data":[{"install_path":"/srv","name":"n","uuid":"u"}]})");
    EXPECT_EQ(body(ipc::RconManagerResponse<std::vector<ipc::RconServerProfile>>{
                  true, "m", {{{"u", "n", "/srv"}}}}),
              R"({"success":true,"message":"m","data":[{"uuid":"u","name":"n","install_path":"/srv"}]})");
    EXPECT_EQ(body(std::vector<ipc::PlayerBackupStorageUsage>{}), "[]");
    // Each usage row is an array and not an object, so the position of a field carries its
    // meaning.
    EXPECT_EQ(body(std::vector<ipc::PlayerBackupStorageUsage>{{"e1", "Ann", 2048, 3}, {"e2", "Bo", 10, 1}}),
              R"([["e1","Ann",2048,3],["e2","Bo",10,1]])");
    std::string long_text(300, 'x');
    EXPECT_EQ(body(long_text), "\"" + long_text + "\"");
}

// Bodies are written without the value model; these forms take other paths of that writer.
TEST(ResultBodies, DirectTextMatchesTheValueModel) {
    EXPECT_EQ(body(std::vector<bool>{true, false}), "[true,false]");
    // The minimum is written as a subtraction because 9223372036854775808 does not fit a signed
    // 64-bit literal.
    EXPECT_EQ(body(std::vector<std::optional<std::int64_t>>{std::nullopt, -9223372036854775807LL - 1}),
              "[null,-9223372036854775808]");
    // The largest unsigned 64-bit value; passing through a signed type would turn it into -1.
    EXPECT_EQ(body(std::uint64_t{18446744073709551615ULL}), "18446744073709551615");
    // Map keys need the same escaping as values, here for the line break in the first key.
    EXPECT_EQ(body(std::map<std::string, std::vector<std::string>>{{"b", {}}, {"a\n", {"x"}}}),
              R"({"a\n":["x"],"b":[]})");
    EXPECT_EQ(body(std::map<std::string, bool>{}), "{}");
    EXPECT_EQ(body(std::vector<double>{0.1, 1e13, -0.0}), json_write(Json::array({0.1, 1e13, -0.0})));
    // The float nearest to 1e13 is 9999999827968, so the short form shows that a float is written
    // at its own precision and not widened to double first.
    EXPECT_EQ(body(1e13f), "1e13");
    // A Json value keeps its own key order, z before a, where the std::map above sorts.
    EXPECT_EQ(body(Json::parse(R"({"z":1,"a":[null]})")), R"({"z":1,"a":[null]})");
}

TEST(ResultBodies, ComponentStatusByName) {
    EXPECT_EQ(
        body(ipc::EosServiceStatus{ipc::ComponentStatus::unknown, std::nullopt, "t", std::nullopt, {}}),
        R"({"status":"unknown","updated_at":null,"last_checked":"t","fetch_error":null,"affected_components":[]})");
    std::vector<ipc::AffectedComponent> all;
    for (auto s : {ipc::ComponentStatus::operational, ipc::ComponentStatus::degraded_performance,
                   ipc::ComponentStatus::partial_outage, ipc::ComponentStatus::major_outage,
                   ipc::ComponentStatus::under_maintenance})
        all.push_back({"c", s});
    EXPECT_EQ(body(all),
              R"([{"name":"c","status":"operational"},{"name":"c","status":"degraded_performance"},)"
              R"({"name":"c","status":"partial_outage"},{"name":"c","status":"major_outage"},)"
              R"({"name":"c","status":"under_maintenance"}])");
}

}  // namespace
}  // namespace vam::test
