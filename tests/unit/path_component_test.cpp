// Which arguments of a call count as paths for the NUL refusal: by the key's name, at any depth.
#include <gtest/gtest.h>

#include "utils/path_component.hpp"

namespace vam::utils {
namespace {

TEST(NulPaths, APathIsJudgedByItsKeyAtAnyDepth) {
    const std::string nul = std::string("C:\\servers\0x", 12);
    struct Case {
        Json args;
        bool refused;
    };
    const Case cases[] = {
        {{{"installPath", nul}}, true},
        {{{"cacheDirectory", nul}}, true},
        {{{"backupFilename", nul}}, true},
        {{{"targetInstallPaths", {"C:\\a", nul}}}, true},
        // A folder's name becomes a path component.
        {{{"pluginFolderName", nul}}, true},
        {{{"request", {{"file_path", nul}}}}, true},
        {{{"profile", {{"name", "x"}, {"install_path", nul}}}}, true},
        // Everything under a path key is a path, records and lists included.
        {{{"path", {{"nested", {nul}}}}}, true},
        // Text that is no path may hold any character.
        {{{"content", nul}, {"installPath", "C:\\servers"}}, false},
        {{{"request", {{"message", nul}}}}, false},
        {{{"installPath", "C:\\servers"}, {"count", 3}}, false},
        {Json(nul), false},
    };
    for (const auto& c : cases) EXPECT_EQ(holds_nul_path(c.args), c.refused) << c.args.dump();
}

}  // namespace
}  // namespace vam::utils
