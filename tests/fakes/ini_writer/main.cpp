// Writes versions first..first+count-1 of the test INI payload over one file through the
// crash-safe writer, as fast as it can, so that a test can kill it at any moment of a write.
//
//   ini_writer <target> <count> <first version>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ini_payload.hpp"
#include "utils/atomic_write.hpp"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: ini_writer <target> <count> <first version>\n");
        return 2;
    }
    const std::filesystem::path target = argv[1];
    const int count = std::atoi(argv[2]);
    const int first = std::atoi(argv[3]);
    const vam::utils::AtomicWriteOptions options{std::string("ini.bak"), true, true,
                                                 vam::utils::ContentValidation::Ini};
    for (int i = 0; i < count; ++i) {
        auto written = vam::utils::atomic_write_file(target, vam::fake::ini_payload(first + i), options);
        if (!written.ok()) {
            std::fprintf(stderr, "write %d failed: %s\n", first + i, written.error().c_str());
            return 1;
        }
    }
    return 0;
}
