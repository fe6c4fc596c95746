#pragma once
// A test whose tools are not installed (a virtual display, MariaDB's server, ...) skips itself,
// unless the run has installed every tool the tests use and says so (scripts/test sets
// VAM_TESTS_REQUIRE_TOOLS=1): then the same test fails, so a missing package cannot pass unseen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace vam::testing {

inline bool tools_required() {
    const char* v = std::getenv("VAM_TESTS_REQUIRE_TOOLS");
    return v && *v && std::string_view(v) != "0";
}

}  // namespace vam::testing

// Ends the test as skipped, or as failed when every tool is required; the reason streams after it:
// `VAM_MISSING_TOOL() << "xvfb-run is not installed";`
#define VAM_MISSING_TOOL()                                                                           \
    return GTEST_MESSAGE_(                                                                           \
        ::vam::testing::tools_required() ? "VAM_TESTS_REQUIRE_TOOLS is set: a tool is missing" : "", \
        ::vam::testing::tools_required() ? ::testing::TestPartResult::kFatalFailure                  \
                                         : ::testing::TestPartResult::kSkip)
