#include "commands/certificate_commands/support.hpp"

namespace vam::commands::certificate_commands {

const std::vector<std::string>& accepted_root_sha256() {
    static const std::vector<std::string> list = {
        // Amazon Root CA 1
        "8ECDE6884F3D87B1125BA31AC3FCB13D7016DE7F57CC904FE1CB97C6AE98196E",
#ifdef VAM_TEST_ROOT_CA_SHA256_FILE
    // The root a test build made in its build folder, so its tests can install one.
#include VAM_TEST_ROOT_CA_SHA256_FILE
#endif
    };
    return list;
}

}  // namespace vam::commands::certificate_commands
