#pragma once
// Copying the server cache into an installation with robocopy, its per-file lines turned into
// progress events: a listing run counts the files, then the copy run's lines are read as it runs.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "commands/steamcmd_commands/run_support.hpp"
#include "runtime/result.hpp"

namespace vam::commands::steamcmd_commands {

// The byte count of a size column: "1.5 m" style (t, g, m, k) or digits with "," groups; 0 otherwise.
std::uint64_t robocopy_size_bytes(std::string_view size_text);
// How a size column is shown: "1.5 MB" for "1.5 m", a byte count by byte_count_label, else the text.
std::string robocopy_size_label(std::string_view size_text);
// "512 B", "1.5 KB", "1.0 GB".
std::string byte_count_label(std::uint64_t n);
// A trimmed listing line that names a file to copy (any of the six class words).
bool is_listed_file_line(std::string_view trimmed);

// The copy run's output, one line at a time.
class CopyProgress {
  public:
    CopyProgress(const InstallEvents& events, std::string source_text, std::uint64_t total_files);
    ~CopyProgress() { flush_console(); }
    CopyProgress(const CopyProgress&) = delete;
    CopyProgress& operator=(const CopyProgress&) = delete;
    void on_line(std::string_view line);
    // The closing "Copied N files (size)" line.
    void finish();
    std::uint64_t copied_files() const { return copied_; }
    std::uint64_t total_bytes() const { return bytes_; }

  private:
    // The console lines go out in blocks (at most a fifth of a second late): one write per line
    // would cost more than the rest of the line's handling.
    void flush_console();

    const InstallEvents& events_;
    std::string console_;
    std::chrono::steady_clock::time_point console_since_ = std::chrono::steady_clock::now();
    std::string message_;     // "Copying files... N/T", rewritten from N on for each file
    std::string total_text_;  // "/T"
    std::string line_;        // the log line of a file
    std::string source_text_;
    std::uint64_t total_ = 0;
    std::uint64_t copied_ = 0;
    std::uint64_t bytes_ = 0;
};

// Copies the tree `source` into `destination`; blocks until robocopy has ended. A copy still running
// after `limit` is killed with everything it started, and fails.
Status robocopy_with_progress(const std::filesystem::path& source, const std::filesystem::path& destination,
                              const InstallEvents& events, const SteamCmdLimits& limits);

inline constexpr const char* kCopyTimedOut = "robocopy timed out after 2 hours";

}  // namespace vam::commands::steamcmd_commands
