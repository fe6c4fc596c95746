#pragma once
// Deflate for the ZIP writer on several threads: the entries' sources are read in order in 1 MiB
// blocks, and workers deflate each block on its own (libdeflate), ending all but an entry's last
// block as a sync flush would, so the pieces join into one raw deflate stream per entry. Only a few
// blocks per worker are held at a time, never a whole file.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/result.hpp"
#include "utils/zip_writer.hpp"

namespace vam::utils::detail {

inline constexpr std::size_t kDeflateBlockBytes = 1024 * 1024;
// Backups are deflated at the strongest level, whatever it costs in time.
inline constexpr int kDeflateLevel = 9;

// Twice the processors this process may run on (its affinity mask), up to 16.
unsigned default_deflate_workers();

class DeflatePipeline {
  public:
    DeflatePipeline(std::vector<ZipEntryOpener> entries, unsigned workers, int level);
    DeflatePipeline(const DeflatePipeline&) = delete;
    DeflatePipeline& operator=(const DeflatePipeline&) = delete;
    ~DeflatePipeline();  // stops the threads, whatever was consumed

    // Starts the reader and the workers; the error is the system's when a thread cannot start.
    Status start();

    // The next compressed bytes of `entry`; entries must be read one after another, in order.
    // 0 at the entry's end. The error is the entry source's own text (open, read).
    Result<std::size_t> read(std::size_t entry, char* buffer, std::size_t n);

    struct Totals {
        bool finished = false;
        std::uint64_t size = 0;  // uncompressed
        std::uint32_t crc = 0;
    };
    Totals totals(std::size_t entry) const;

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace vam::utils::detail
