#pragma once
// The one ZIP writer of the program. Entries are added in order and read only when the archive is
// finished (the writer streams every source then, straight into a new file beside the archive that
// then takes its place), each marked a regular file with permission bits 0644 and stamped with the
// UTC time at which it was added. Entries are stored or deflated at level 9 (on several threads);
// none may hold 4294967295 bytes or more, and ZIP64 records appear only where an offset passes 4 GiB.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "runtime/result.hpp"

namespace vam::utils {

inline constexpr std::uint64_t kZipMaxEntryBytes = 0xFFFFFFFFull;
inline constexpr const char* kZipLargeFileText = "Large file option has not been set";

// Reads the next bytes of an entry; 0 at its end. An error is kept as the text of the failure.
using ZipEntryReader = std::function<Result<std::size_t>(char*, std::size_t)>;
// Called when the archive is written; the entry's reader, or the text of why it cannot be read.
using ZipEntryOpener = std::function<Result<ZipEntryReader>()>;

// The MS-DOS date and time fields of a UTC instant; 1980-01-01 00:00:00 outside 1980 to 2107.
struct DosTime {
    std::uint16_t time = 0;
    std::uint16_t date = 0;
    bool operator==(const DosTime&) const = default;
};
DosTime dos_time_utc(std::int64_t unix_seconds);

class ZipWriter {
  public:
    // A writer that replaces the file at `path` when finished. Nothing is written before finish(),
    // and a failed finish() leaves `path` as it was.
    // A compressed archive is deflated by `workers` threads of below-normal priority (0: half the
    // processors, 1 to 8).
    static Result<ZipWriter> create(const std::filesystem::path& path, bool compress, unsigned workers = 0);

    ZipWriter(ZipWriter&&) noexcept;
    ZipWriter& operator=(ZipWriter&&) noexcept;
    ~ZipWriter();  // discards an unfinished archive

    // `size` is the expected content size; above kZipMaxEntryBytes the entry is refused with
    // kZipLargeFileText. The opener runs during finish().
    Status add_entry(const std::string& name, std::uint64_t size, ZipEntryOpener open);
    Status add_bytes(const std::string& name, std::string bytes);

    struct FinishFailure {
        bool from_source = false;  // the text is a source's own failure (open, read, size)
        std::string text;
    };
    // Writes the archive. A source's first failure is reported in preference to the writer's own
    // error that it caused. `before_replace`, when given, is asked once the archive is written
    // whole, just before it takes its place: its failure leaves `path` as it was and is reported
    // as a source's.
    std::optional<FinishFailure> finish(const std::function<Status()>& before_replace = {});

    struct Impl;

  private:
    explicit ZipWriter(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace vam::utils
