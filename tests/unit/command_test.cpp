/*
 * Runs handlers through the entries that make_entry builds, from a JSON payload to the exact reply
 * text, error messages included. `call` wraps a payload and an application state into an
 * invocation and runs it at once, without going through a command table. One small handler covers
 * parameter order, optional values and managed state, and another sends a record back to show
 * reading and writing together. The last test leaves entries aside and converts JSON straight to
 * an enumeration.
 */
#include <gtest/gtest.h>

#include "ipc/command.hpp"
#include "model/record.hpp"

namespace vam::test {
// Each field treats a missing value differently: `name` is required, `note` becomes null, `port`
// falls back to 7777 and `skipped` is left out of the output.
struct Sample {
    std::string name;
    std::optional<std::string> note;
    int port = 7777;
    std::optional<int> skipped;
};
enum class Shade { Light, Dark };
}  // namespace vam::test

// The order of the fields here is also the order of keys in the written JSON and of elements when
// a record is given as an array.
VAM_RECORD(vam::test::Sample, "Sample", vam::field("name", &vam::test::Sample::name),
           vam::field("note", &vam::test::Sample::note),
           vam::field("port", &vam::test::Sample::port, vam::kDefault),
           vam::field("skipped", &vam::test::Sample::skipped, vam::kSkipIfNone));
// These are the JSON spellings, matched with exact letter case.
VAM_ENUM(vam::test::Shade, "Light", "Dark");

namespace vam::test {
namespace {

struct Counter {
    int n = 0;
};

// The state parameter sits between payload parameters on purpose of order: the payload keys are
// `name`, `loud` and `times`, so `loud` is bit 1 in the shape below. The counter grows only when
// the body is reached, which lets a test tell refused calls from executed ones.
Result<std::string> demo(std::string name, std::optional<bool> loud, ipc::State<Counter> c,
                         std::int32_t times) {
    c->n += times;
    return loud.value_or(false) ? name + "!" : name;
}

Result<Sample> echo(Sample s) {
    return s;
}

// The shape the catalogue's key list is checked against: managed objects and the application
// handle take no key, and bit i marks payload parameter i as optional.
static_assert(ipc::payload_shape<&demo>() == ipc::PayloadShape{3, 0b010});
// The optional fields inside Sample do not count; only the handler's own parameter does, and it is
// required.
static_assert(ipc::payload_shape<&echo>() == ipc::PayloadShape{1, 0});
static_assert(!ipc::is_task_handler<&demo>());

// Without a state the handle carries a null pointer, which is enough for `echo` because it takes
// no managed object.
ipc::Reply call(const ipc::CommandEntry& e, Json payload, std::shared_ptr<AppState> st = nullptr) {
    ipc::Invocation inv{e.name, std::move(payload), ipc::AppHandle{st, nullptr}};
    return e.run_sync(std::move(inv));
}

TEST(Command, ParametersInOrderWithExactTexts) {
    auto st = std::make_shared<AppState>();
    // The key names follow the payload parameters in order and pass over the state parameter.
    auto e = ipc::make_entry<&demo>("commands::demo", "demo", ipc::Kind::Sync, {"name", "loud", "times"});
    struct Case {
        const char* payload;
        // True runs the case on the shared state holding a Counter, false on a new state without
        // one.
        bool managed;
        bool ok;
        const char* body;
    } cases[] = {
        {R"({"name":"a","times":2})", true, true, R"("a")"},
        {R"({"name":"a","loud":null,"times":2})", true, true, R"("a")"},
        {R"({"name":"a","loud":true,"times":2})", true, true, R"("a!")"},
        {R"({})", true, false,
         R"("invalid args `name` for command `demo`: command demo missing required key name")"},
        {R"([1])", true, false,
         R"("invalid args `name` for command `demo`: command demo missing required key name")"},
        {R"({"name":5})", true, false,
         R"("invalid args `name` for command `demo`: invalid type: integer `5`, expected a string")"},
        {R"({"name":"a","loud":1})", true, false,
         R"("invalid args `loud` for command `demo`: invalid type: integer `1`, expected a boolean")"},
        {R"({"name":"a"})", false, false,
         R"("state not managed for field `state` on command `demo`. You must call `.manage()` before using this command")"},
        {R"({"name":"a","times":5.0})", true, false,
         R"("invalid args `times` for command `demo`: invalid type: floating point `5.0`, expected i32")"},
        {R"({"name":"a","times":3000000000})", true, false,
         R"("invalid args `times` for command `demo`: invalid value: integer `3000000000`, expected i32")"},
    };
    bool managed = false;
    for (const auto& c : cases) {
        // Registered once, so the count adds up over all the managed cases.
        if (c.managed && !managed) {
            st->manage(Counter{});
            managed = true;
        }
        // The unmanaged case also lacks `times`, yet the reply names the state: parameters are
        // resolved from left to right and the first failure is reported.
        auto s = c.managed ? st : std::make_shared<AppState>();
        auto r = call(e, Json::parse(c.payload), s);
        EXPECT_EQ(r.ok, c.ok) << c.payload;
        EXPECT_EQ(r.body, c.body) << c.payload;
    }
    // Three cases succeed with `times` 2, giving 6; a refused payload adds nothing.
    EXPECT_EQ(st->get<Counter>()->n, 6);
}

TEST(Command, RecordsReadAndWriteThroughTheirDescription) {
    auto e = ipc::make_entry<&echo>("commands::demo", "echo", ipc::Kind::Sync, {"s"});
    EXPECT_EQ(call(e, Json::parse(R"({"s":{"name":"x","extra":1}})")).body,
              R"({"name":"x","note":null,"port":7777})");
    // Elements go to fields by position, and `skipped` appears in the output because it now has a
    // value.
    EXPECT_EQ(call(e, Json::parse(R"({"s":["x","n",1,2]})")).body,
              R"({"name":"x","note":"n","port":1,"skipped":2})");
    EXPECT_EQ(call(e, Json::parse(R"({"s":{}})")).body,
              R"("invalid args `s` for command `echo`: missing field `name`")");
    // Too few and too many elements give different messages: the count is checked against the
    // fields that must be filled, then against what is left over.
    EXPECT_EQ(
        call(e, Json::parse(R"({"s":[]})")).body,
        R"("invalid args `s` for command `echo`: invalid length 0, expected struct Sample with 4 elements")");
    EXPECT_EQ(call(e, Json::parse(R"({"s":["x",null,1,2,3]})")).body,
              R"("invalid args `s` for command `echo`: invalid length 5, expected fewer elements in array")");
    EXPECT_EQ(call(e, Json::parse(R"({"s":"x"})")).body,
              R"("invalid args `s` for command `echo`: invalid type: string \"x\", expected struct Sample")");
}

// A variant may be written as a string or as an object with that single key and a null value.
TEST(Command, UnitEnumerations) {
    struct Case {
        const char* json;
        const char* out;
    } cases[] = {
        {R"("Dark")", "Dark"},
        {R"({"Light":null})", "Light"},
        {R"("dark")", "unknown variant `dark`, expected `Light` or `Dark`"},
        {R"({"Light":1})", "invalid type: integer `1`, expected unit"},
        {R"({"Light":null,"Dark":null})", "invalid value: map, expected map with a single key"},
        {"5", "invalid type: integer `5`, expected string or map"},
    };
    for (const auto& c : cases) {
        auto r = from_json<Shade>(Json::parse(c.json));
        // The name or the error goes into one string, so a case needs no separate success flag.
        EXPECT_EQ(r.ok() ? std::string(enum_name(*r)) : r.error(), c.out) << c.json;
    }
}

}  // namespace
}  // namespace vam::test
