/*
 * Checks how command line arguments become startup options: the elevated flag, the window flag and
 * the port, with the error texts for a bad port. The argument lists are plain vectors, so no
 * process is started.
 */
#include <gtest/gtest.h>

#include "main/startup.hpp"

namespace vam {
namespace {

TEST(StartupOptions, ElevatedOnlyForTheExactArgument) {
    // The whole argument has to match, letter case included: a blank at either end, an attached
    // value or a single dash makes it a different one. Its position doesn't matter. The separate
    // check and the full parser must agree on every row.
    struct Case {
        std::vector<std::string> args;
        bool elevated;
    } cases[] = {
        {{"app"}, false},
        {{"app", "--elevated"}, true},
        {{"app", "--no-window", "--elevated", "x"}, true},
        {{"--elevated"}, true},  // the program path counts too
        {{"app", "--Elevated"}, false},
        {{"app", "--ELEVATED"}, false},
        {{"app", "--elevated "}, false},
        {{"app", " --elevated"}, false},
        {{"app", "--elevated=1"}, false},
        {{"app", "-elevated"}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(has_elevated_flag(c.args), c.elevated) << ::testing::PrintToString(c.args);
        auto o = parse_startup_options(c.args);
        ASSERT_TRUE(o.ok());
        EXPECT_EQ(o->is_elevated, c.elevated);
    }
}

TEST(StartupOptions, WindowAndPort) {
    // An argument that sets none of these options is let through without an error.
    auto plain = parse_startup_options({"app", "--launched-by-autostart"});
    ASSERT_TRUE(plain.ok());
    EXPECT_FALSE(plain->no_window);
    EXPECT_FALSE(plain->port.has_value());

    auto both = parse_startup_options({"app", "--no-window", "--port", "8123"});
    ASSERT_TRUE(both.ok());
    EXPECT_TRUE(both->no_window);
    EXPECT_EQ(both->port, 8123);
    // The value may follow an equals sign or stand as its own argument. 0 and 65535 are the ends
    // of the range, and 0 is a port that was given, unlike the missing value above.
    EXPECT_EQ(parse_startup_options({"app", "--port=0"})->port, 0);
    EXPECT_EQ(parse_startup_options({"app", "--port", "65535"})->port, 65535);

    // 65536 is one more than 16 bits can hold and would wrap to 0 if it were cut down. A sign,
    // trailing letters and a missing or empty value are refused too.
    for (const auto& bad : std::vector<std::vector<std::string>>{{"app", "--port"},
                                                                 {"app", "--port", "65536"},
                                                                 {"app", "--port", "-1"},
                                                                 {"app", "--port", "80x"},
                                                                 {"app", "--port="},
                                                                 {"app", "--port", ""}}) {
        auto r = parse_startup_options(bad);
        EXPECT_FALSE(r.ok()) << ::testing::PrintToString(bad);
    }
    EXPECT_EQ(parse_startup_options({"app", "--port", "abc"}).error(),
              "Invalid value for --port: \"abc\" (expected a port number from 0 to 65535)");
    EXPECT_EQ(parse_startup_options({"app", "--port"}).error(), "Missing value for --port");
}

}  // namespace
}  // namespace vam
