#include "utils/zip_writer_deflate.hpp"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/system_info.hpp"
#include "platform/thread.hpp"

namespace vam::utils::detail {

namespace {

constexpr std::size_t kBlocksPerWorker = 3;
constexpr std::size_t kThreadStack = 512 * 1024;
// Pieces of a block tested for being incompressible: longer than the window, so that a run of
// compressible bytes after one has nothing to refer back to.
constexpr std::size_t kStoredPieceBytes = 64 * 1024;

struct Block {
    std::size_t entry = 0;
    std::string input;
    bool last = false;
    std::optional<std::string> error;  // the entry's source failed; nothing to deflate
    std::string output;
    std::uint32_t crc = 0;
    bool done = false;
    std::size_t consumed = 0;
};

// Where a whole deflate stream's last block starts and where the stream ends, in bits from its
// first byte, found by inflating it a block at a time (a block's end is known only by decoding it).
struct StreamBounds {
    std::uint64_t last_block_bit = 0;
    std::uint64_t end_bit = 0;
};

Result<StreamBounds> stream_bounds(const std::string& stream, std::size_t inflated_size,
                                   std::string& scratch) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return err("Failed to start inflate");
    scratch.resize(std::max<std::size_t>(inflated_size, 1));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    z.avail_in = static_cast<uInt>(stream.size());
    StreamBounds b;
    int rc = Z_OK;
    for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(scratch.data());
        z.avail_out = static_cast<uInt>(scratch.size());
        rc = inflate(&z, Z_BLOCK);
        const std::uint64_t at_bit = static_cast<std::uint64_t>(z.total_in) * 8 - (z.data_type & 7);
        if (rc != Z_OK) break;
        // Stopped right after a block: the stream ends here when that was its last block (the
        // next call would only skip the padding to the byte's end), else the next block starts.
        if (z.data_type & 128) {
            if (z.data_type & 64) {
                b.end_bit = at_bit;
                rc = Z_STREAM_END;
                break;
            }
            b.last_block_bit = at_bit;
        }
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END) return err("deflate produced an unreadable stream");
    return b;
}

// Whether a piece would come out of any deflate level as it went in: its bytes are spread near
// evenly (Huffman codes gain nothing) and no four of them repeat (nor do matches). Level 9 would
// search such a piece for matches it cannot find, an eighth of the time a save-like piece takes.
bool incompressible(const char* data, std::size_t n) {
    std::array<std::uint32_t, 256> counts{};
    for (std::size_t i = 0; i < n; ++i) ++counts[static_cast<unsigned char>(data[i])];
    double bits = 0;
    for (const auto c : counts)
        if (c) bits -= static_cast<double>(c) * std::log2(static_cast<double>(c) / static_cast<double>(n));
    if (bits < 7.99 * static_cast<double>(n)) return false;
    std::vector<std::uint32_t> seen(1u << 16, 0);  // the four bytes at a position, by their hash
    std::vector<std::uint32_t> at(1u << 16, 0);    // that position + 1
    std::size_t repeats = 0;
    for (std::size_t i = 0; i + 4 <= n; ++i) {
        std::uint32_t v;
        std::memcpy(&v, data + i, 4);
        const std::uint32_t h = (v * 2654435761u) >> 16;
        if (at[h] && seen[h] == v && ++repeats > 8) return false;
        seen[h] = v;
        at[h] = static_cast<std::uint32_t>(i + 1);
    }
    return true;
}

// One compressor per worker. A block is split into its incompressible pieces, which go into stored
// blocks, and the runs between them, each deflated as a whole deflate stream of its own; all but an
// entry's last stream are then made to continue into the next: their last block loses its final
// mark and an empty stored block brings them to a byte boundary (what zlib's sync flush ends a
// piece with), so the pieces join into one raw deflate stream per entry. A run loses no match by
// the split: the incompressible piece before it is longer than the window.
class Deflater {
  public:
    explicit Deflater(int level) : c_(libdeflate_alloc_compressor(level)) {}
    ~Deflater() {
        if (c_) libdeflate_free_compressor(c_);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    Status run(Block& b) {
        if (!c_) return err("Failed to start deflate");
        b.output.clear();
        const std::size_t size = b.input.size();
        std::size_t run_start = 0;
        for (std::size_t at = 0; at < size;) {
            const std::size_t piece = std::min(kStoredPieceBytes, size - at);
            if (piece < kStoredPieceBytes || !incompressible(b.input.data() + at, piece)) {
                at += piece;
                continue;
            }
            if (run_start < at) VAM_TRY_VOID(deflate(b, run_start, at, false));
            store(b, at, piece, b.last && at + piece == size);
            at += piece;
            run_start = at;
        }
        if (run_start < size || size == 0) VAM_TRY_VOID(deflate(b, run_start, size, b.last));
        b.crc = static_cast<std::uint32_t>(libdeflate_crc32(0, b.input.data(), b.input.size()));
        return {};
    }

  private:
    // A stored block fits 65535 bytes: a piece goes into two, the first never final.
    static void store(Block& b, std::size_t from, std::size_t n, bool final) {
        while (n > 0) {
            const auto len = static_cast<std::uint16_t>(std::min<std::size_t>(n, 0xffff));
            const bool end = final && len == n;
            b.output.push_back(end ? '\1' : '\0');
            const char header[4] = {static_cast<char>(len & 0xff), static_cast<char>(len >> 8),
                                    static_cast<char>(~len & 0xff), static_cast<char>((~len >> 8) & 0xff)};
            b.output.append(header, 4);
            b.output.append(b.input, from, len);
            from += len;
            n -= len;
        }
    }

    Status deflate(Block& b, std::size_t from, std::size_t to, bool final) {
        const std::size_t n = to - from;
        piece_.resize(libdeflate_deflate_compress_bound(c_, n) + 8);
        const std::size_t got =
            libdeflate_deflate_compress(c_, b.input.data() + from, n, piece_.data(), piece_.size());
        if (got == 0) return err("deflate failed");
        piece_.resize(got);
        if (!final) {
            VAM_TRY(const StreamBounds bounds, stream_bounds(piece_, n, scratch_));
            piece_[bounds.last_block_bit / 8] &= static_cast<char>(~(1u << (bounds.last_block_bit % 8)));
            // The bits after the stream's end are cleared: they start the stored block's header.
            const auto used = static_cast<unsigned>(bounds.end_bit % 8);
            piece_.resize((bounds.end_bit + 7) / 8);
            if (used != 0) piece_.back() &= static_cast<char>((1u << used) - 1);
            // Its three header bits (not final, stored) and the padding to the byte boundary.
            if (used == 0 || used > 5) piece_.push_back('\0');
            piece_.append("\0\0\xff\xff", 4);
        }
        b.output += piece_;
        return {};
    }

    libdeflate_compressor* c_;
    std::string piece_;
    std::string scratch_;
};

}  // namespace

unsigned default_deflate_workers() {
    // The processors this process may run on, not the machine's: a process confined to two of
    // sixteen would otherwise start sixteen workers that only take turns. Two workers for each:
    // with one, a worker waiting for its next block and the threads that read the files and write
    // the archive leave a processor idle now and then. The workers run below the game servers'
    // priority, so they take only what the servers leave; each holds a few blocks in and out,
    // which bounds the memory at the top.
    return std::min(2 * platform::usable_processor_count(), 16u);
}

struct DeflatePipeline::State {
    std::vector<ZipEntryOpener> entries;
    unsigned workers = 1;
    int level = 9;

    mutable std::mutex m;
    std::condition_variable changed;
    bool stopping = false;
    std::deque<std::shared_ptr<Block>> pending;  // in entry order, for the consumer
    std::deque<std::shared_ptr<Block>> jobs;     // not yet taken by a worker
    std::vector<Totals> totals;

    std::vector<platform::StackThread> threads;

    bool wait_for_room(std::unique_lock<std::mutex>& l) {
        changed.wait(l, [&] { return stopping || pending.size() < workers * kBlocksPerWorker; });
        return !stopping;
    }

    bool push(std::shared_ptr<Block> b) {
        std::unique_lock l(m);
        if (!wait_for_room(l)) return false;
        pending.push_back(b);
        if (b->error)
            b->done = true;
        else
            jobs.push_back(b);
        changed.notify_all();
        return true;
    }

    void read_all() {
        platform::lower_current_thread_priority();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            auto reader = entries[i]();
            if (!reader.ok()) {
                auto b = std::make_shared<Block>();
                b->entry = i;
                b->last = true;
                b->error = reader.error();
                if (!push(b)) return;
                continue;
            }
            for (;;) {
                auto b = std::make_shared<Block>();
                b->entry = i;
                b->input.resize(kDeflateBlockBytes);
                std::size_t got = 0;
                while (got < kDeflateBlockBytes) {
                    auto n = (*reader)(b->input.data() + got, kDeflateBlockBytes - got);
                    if (!n.ok()) {
                        b->error = n.error();
                        break;
                    }
                    if (*n == 0) break;
                    got += *n;
                }
                b->input.resize(got);
                b->last = b->error || got < kDeflateBlockBytes;
                const bool last = b->last;
                if (!push(std::move(b))) return;
                if (last) break;
            }
        }
    }

    void work() {
        platform::lower_current_thread_priority();
        Deflater deflater(level);
        for (;;) {
            std::shared_ptr<Block> b;
            {
                std::unique_lock l(m);
                changed.wait(l, [&] { return stopping || !jobs.empty(); });
                if (stopping) return;
                b = jobs.front();
                jobs.pop_front();
            }
            auto done = deflater.run(*b);
            std::lock_guard l(m);
            if (!done.ok()) b->error = done.error();
            b->done = true;
            changed.notify_all();
        }
    }

    void stop() {
        {
            std::lock_guard l(m);
            stopping = true;
            changed.notify_all();
        }
        for (auto& t : threads)
            if (t.joinable()) t.join();
        threads.clear();
    }
};

DeflatePipeline::DeflatePipeline(std::vector<ZipEntryOpener> entries, unsigned workers, int level)
    : state_(std::make_shared<State>()) {
    state_->totals.resize(entries.size());
    state_->entries = std::move(entries);
    state_->workers = std::max(1u, workers);
    state_->level = level;
}

DeflatePipeline::~DeflatePipeline() {
    state_->stop();
}

Status DeflatePipeline::start() {
    auto* s = state_.get();
    auto reader = platform::StackThread::start(kThreadStack, [s] { s->read_all(); });
    if (!reader.ok()) return err(reader.take_error());
    s->threads.push_back(std::move(*reader));
    for (unsigned i = 0; i < s->workers; ++i) {
        auto worker = platform::StackThread::start(kThreadStack, [s] { s->work(); });
        if (!worker.ok()) {
            if (i > 0) return {};  // fewer workers still do the job
            s->stop();
            return err(worker.take_error());
        }
        s->threads.push_back(std::move(*worker));
    }
    return {};
}

Result<std::size_t> DeflatePipeline::read(std::size_t entry, char* buffer, std::size_t n) {
    auto* s = state_.get();
    std::unique_lock l(s->m);
    Totals& t = s->totals[entry];
    if (t.finished) return std::size_t{0};
    std::size_t copied = 0;
    while (copied < n) {
        s->changed.wait(l, [&] { return s->stopping || (!s->pending.empty() && s->pending.front()->done); });
        if (s->stopping) return err("Archive writing was stopped");
        Block& b = *s->pending.front();
        if (b.entry != entry) return err("Archive entries were read out of order");
        if (b.error) return err(*b.error);
        const std::size_t take = std::min(n - copied, b.output.size() - b.consumed);
        std::memcpy(buffer + copied, b.output.data() + b.consumed, take);
        b.consumed += take;
        copied += take;
        if (b.consumed < b.output.size()) continue;
        t.crc = static_cast<std::uint32_t>(crc32_combine(t.crc, b.crc, static_cast<z_off_t>(b.input.size())));
        t.size += b.input.size();
        const bool last = b.last;
        s->pending.pop_front();
        s->changed.notify_all();
        if (last) {
            t.finished = true;
            break;
        }
    }
    return copied;
}

DeflatePipeline::Totals DeflatePipeline::totals(std::size_t entry) const {
    std::lock_guard l(state_->m);
    return state_->totals[entry];
}

}  // namespace vam::utils::detail
