// Version texts as the framework's update check reads them: the pieces of a version and the
// comparison of an installed version with a release tag.
#include <gtest/gtest.h>

#include "commands/arkapi_commands/framework.hpp"

namespace vam {
namespace {

namespace ac = commands::arkapi_commands;

std::vector<std::uint32_t> arkapi_pieces(std::string_view text) {
    std::vector<std::uint32_t> out;
    ac::VersionWalk walk{text};
    while (auto n = ac::next_version_number(walk)) out.push_back(*n);
    return out;
}

TEST(ArkApiVersion, PiecesAreDigitsOrZero) {
    using V = std::vector<std::uint32_t>;
    struct Case {
        std::string text;
        V pieces;
    };
    const std::vector<Case> cases = {
        {"", V{0}},
        {"1.19", V{1, 19}},
        {"1..2.", V{1, 0, 2, 0}},
        {"+5.007", V{5, 7}},
        {"+.-.-1.++2", V{0, 0, 0, 0}},
        {"20-beta. 5.5 ", V{0, 0, 0}},
        {"4294967295.4294967296", V{4294967295u, 0}},
        {"V1.20", V{0, 20}},
    };
    for (const auto& c : cases) EXPECT_EQ(arkapi_pieces(c.text), c.pieces) << c.text;
}

TEST(ArkApiVersion, ReleaseIsNewerOnlyWhenItsTupleIsGreater) {
    struct Case {
        const char* installed;
        const char* tag;
        bool newer;
    };
    const Case cases[] = {
        {"1.19", "v1.19", false},     {"1.19", "v1.19.0", false},  {"1.19", "v1.19.1", true},
        {"1.20", "v1.3", false},      {"1.19", "v2.0-beta", true}, {"1.19", "v1.20-beta", false},
        {"1.19", "V1.20", false},     {"1.19", "vv1.20", true},    {"", "v0.0.1", true},
        {"1.19.0.0", "v1.19", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ac::release_is_newer(c.installed, c.tag), c.newer) << c.installed << " " << c.tag;
}

}  // namespace
}  // namespace vam
