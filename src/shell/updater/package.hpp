#pragma once
// The POSIX update package: a gzip-compressed ustar archive holding exactly the executable and the
// window module, under their installed names. It is read whole and judged before anything is
// written; then both files are written beside the installation, the installed ones kept under a
// second name (".old", until the next start removes them), and each new file renamed over its
// installed one: a kill at any moment leaves a whole program under the executable's name.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "runtime/result.hpp"

namespace vam::shell::updater {

// The installed files an update replaces, each named in the package by its file name.
struct InstallTargets {
    std::filesystem::path executable;
    std::filesystem::path window_module;

    std::vector<std::filesystem::path> files() const { return {executable, window_module}; }
};

// The suffix of a replaced file kept until the next start.
inline constexpr const char* kReplacedSuffix = ".old";
// The suffix of a new file written beside the installed one before the swap.
inline constexpr const char* kStagedSuffix = ".update";
// Beside the executable while an update writes and swaps its files: one update at a time.
inline constexpr const char* kInstallLockSuffix = ".update-lock";

// A package being downloaded: "<executable>.update-<hex>.tar.gz" beside the executable, with
// `kDownloadHexDigits` random hex digits, so that the start's clean-up finds what a kill left.
inline constexpr std::size_t kDownloadHexDigits = 16;
std::filesystem::path download_path(const InstallTargets& targets, std::string_view hex);

// Regular files only, each name one path component (by Windows rules too), each target exactly
// once and nothing else; a sound gzip stream and ustar headers with their checksums.
Status check_package(const std::filesystem::path& archive, const InstallTargets& targets);

using RenameStep = std::function<std::error_code(const std::filesystem::path&, const std::filesystem::path&)>;
std::error_code rename_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Checks the package, writes its files beside the targets and swaps them in. Afterwards either
// every target is the package's file, or (on any failure) every target is the installed one again
// and nothing new is left beside them. `rename` is the one step that moves files.
Status install_package(const std::filesystem::path& archive, const InstallTargets& targets,
                       const RenameStep& rename = rename_file);

// At start: the ".old" files an earlier update left, and the new files, the lock and the
// downloaded packages an interrupted one left; a swap cut off after the executable went in is
// completed first.
void remove_replaced_files(const InstallTargets& targets);

}  // namespace vam::shell::updater
