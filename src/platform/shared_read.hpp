#pragma once
// Bounded reads of a file that another process holds open for writing (a running server's log).
// The file is opened so that the writer can go on writing, renaming and deleting it meanwhile.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "runtime/result.hpp"

namespace vam::platform {

// At most `max_bytes` from `offset` on, with the file's size taken once at open (bytes the writer
// appends during the read are not read). An offset at or beyond the end gives no bytes. A read that
// fails midway returns the bytes read so far. Errors are the system's description and
// " (os error N)".
Result<std::string> read_file_range_shared(const std::filesystem::path& path, std::uint64_t offset,
                                           std::uint64_t max_bytes);

// The first `max_bytes` of a regular file, and whether more followed. A link, folder, FIFO, device
// or socket is refused with "Not a regular file" without ever waiting on it (a FIFO is opened
// without blocking and never read), so a hostile name cannot stall or flood the caller.
struct FileHead {
    std::string bytes;
    bool truncated = false;
};
Result<FileHead> read_regular_file_head(const std::filesystem::path& path, std::uint64_t max_bytes);

// A file opened for reading while other processes may go on writing it (and, when opened with
// `share_delete`, renaming or deleting it). Reads go on from the current position.
class SharedReadFile {
  public:
    explicit SharedReadFile(int handle) : handle_(handle) {}
    SharedReadFile(const SharedReadFile&) = delete;
    SharedReadFile& operator=(const SharedReadFile&) = delete;
    ~SharedReadFile();

    // Up to `n` bytes; 0 at the end of the file.
    Result<std::size_t> read(char* buffer, std::size_t n);
    Result<std::uint64_t> size() const;

  private:
    int handle_;
};

// Why an open failed: access denied is told apart because callers retry it with a narrower
// share mode.
struct SharedOpenFailure {
    bool access_denied = false;
    std::string text;
};

struct SharedOpen {
    std::unique_ptr<SharedReadFile> file;  // set on success
    SharedOpenFailure failure;
};

// Opens for reading, sharing read and write, and delete when `share_delete`. POSIX has no share
// modes: the flag changes nothing there.
SharedOpen open_shared_read(const std::filesystem::path& path, bool share_delete);

// What tells one state of a file from another without reading it: which file it is, its size and its
// modification time. None when the file is not there or cannot be looked at.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;
    bool operator==(const FileStamp&) const = default;
};
std::optional<FileStamp> file_stamp(const std::filesystem::path& path);
// The same of a folder (links followed); none when it is not a folder.
std::optional<FileStamp> folder_stamp(const std::filesystem::path& path);

// For tests (root reads through any permission bits): a hook that may answer a failure for a path
// before the real open; nothing from it means the real open runs. An empty hook removes it.
using SharedOpenHook = std::function<std::optional<SharedOpenFailure>(const std::filesystem::path&, bool)>;
void set_shared_open_hook(SharedOpenHook hook);

}  // namespace vam::platform
