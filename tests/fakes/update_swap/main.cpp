// Test peer: one update installation that stops at a chosen point of its swap, there to be killed.
//
//   update_swap PACKAGE SIGNATURE_FILE EXECUTABLE MODULE STOP_AFTER READY_FILE
//
// Verifies PACKAGE against the signature in SIGNATURE_FILE (Base64 of its signature file) with the
// update key this build embeds, as the updater does, then installs it over EXECUTABLE and MODULE.
// Once STOP_AFTER of its renames are done (all of them: once the install has returned) it writes
// READY_FILE and waits to be killed. Exit code 1 with the reason when the install fails.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "shell/app_context.hpp"
#include "shell/updater/minisign.hpp"
#include "shell/updater/package.hpp"

namespace {

namespace fs = std::filesystem;
namespace up = vam::shell::updater;

[[noreturn]] void stop_here(const char* ready_file) {
    std::ofstream(ready_file) << "stopped\n";
    for (;;) ::pause();
}

int fail(const std::string& why) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) return 2;
    std::ifstream in(argv[2]);
    std::stringstream signature_text;
    signature_text << in.rdbuf();
    auto key = up::parse_signing_key(vam::shell::application_context().updater.pubkey);
    if (!key) return fail(key.error());
    auto signature = up::parse_package_signature(signature_text.str());
    if (!signature) return fail(signature.error());
    if (auto verified = up::verify_package(argv[1], *signature, *key); !verified)
        return fail(verified.error());

    const long stop_after = std::stol(argv[5]);
    long done = 0;
    auto rename = [&](const fs::path& from, const fs::path& to) {
        if (done == stop_after) stop_here(argv[6]);
        ++done;
        return up::rename_file(from, to);
    };
    if (auto installed = up::install_package(argv[1], up::InstallTargets{argv[3], argv[4]}, rename);
        !installed)
        return fail(installed.error());
    if (done == stop_after) stop_here(argv[6]);
    return 0;
}
