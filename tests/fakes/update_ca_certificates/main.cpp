// Stand-in for the tool that rebuilds the system's certificate bundle, installed as
// "update-ca-certificates" by the tests. It appends its arguments (tab-separated, one call a line)
// to VAM_FAKE_UPDATE_CA_LOG, then writes every "*.crt" file of VAM_FAKE_UPDATE_CA_DIR, in name
// order, into the bundle named by SSL_CERT_FILE. VAM_FAKE_UPDATE_CA_EXIT, when set, is its exit
// code instead, with a line on standard error and no bundle written.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (const char* log = std::getenv("VAM_FAKE_UPDATE_CA_LOG")) {
        std::ofstream out(log, std::ios::app | std::ios::binary);
        for (int i = 1; i < argc; ++i) out << (i > 1 ? "\t" : "") << argv[i];
        out << "\n";
    }
    if (const char* code = std::getenv("VAM_FAKE_UPDATE_CA_EXIT")) {
        std::fprintf(stderr, "update refused\n");
        return std::atoi(code);
    }
    const char* dir = std::getenv("VAM_FAKE_UPDATE_CA_DIR");
    const char* bundle = std::getenv("SSL_CERT_FILE");
    if (!dir || !bundle) return 3;
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".crt") files.push_back(it->path());
    std::sort(files.begin(), files.end());
    std::ofstream out(bundle, std::ios::binary | std::ios::trunc);
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        out << in.rdbuf();
    }
    return out ? 0 : 4;
}
