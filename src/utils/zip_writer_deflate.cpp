#include "utils/zip_writer_deflate.hpp"

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/thread.hpp"

namespace vam::utils::detail {

namespace {

constexpr std::size_t kDictionaryBytes = 32 * 1024;
constexpr std::size_t kBlocksPerWorker = 3;
constexpr std::size_t kThreadStack = 512 * 1024;

struct Block {
    std::size_t entry = 0;
    std::string input;
    std::string dictionary;
    bool last = false;
    std::optional<std::string> error;  // the entry's source failed; nothing to deflate
    std::string output;
    std::uint32_t crc = 0;
    bool done = false;
    std::size_t consumed = 0;
};

// One z_stream per worker, reset between blocks.
class Deflater {
  public:
    explicit Deflater(int level) {
        ok_ = deflateInit2(&z_, level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Deflater() {
        if (ok_) deflateEnd(&z_);
    }
    Status run(Block& b) {
        if (!ok_) return err("Failed to start deflate");
        deflateReset(&z_);
        if (!b.dictionary.empty())
            deflateSetDictionary(&z_, reinterpret_cast<const Bytef*>(b.dictionary.data()),
                                 static_cast<uInt>(b.dictionary.size()));
        b.output.resize(deflateBound(&z_, b.input.size()) + 64);
        z_.next_in = reinterpret_cast<Bytef*>(b.input.data());
        z_.avail_in = static_cast<uInt>(b.input.size());
        std::size_t produced = 0;
        for (;;) {
            z_.next_out = reinterpret_cast<Bytef*>(b.output.data() + produced);
            z_.avail_out = static_cast<uInt>(b.output.size() - produced);
            const int rc = deflate(&z_, b.last ? Z_FINISH : Z_SYNC_FLUSH);
            produced = b.output.size() - z_.avail_out;
            if (rc == Z_STREAM_ERROR) return err("deflate failed");
            if (b.last ? rc == Z_STREAM_END : (z_.avail_out != 0 && z_.avail_in == 0)) break;
            b.output.resize(b.output.size() * 2);
        }
        b.output.resize(produced);
        b.crc = static_cast<std::uint32_t>(
            crc32(0L, reinterpret_cast<const Bytef*>(b.input.data()), static_cast<uInt>(b.input.size())));
        return {};
    }

  private:
    z_stream z_{};
    bool ok_ = false;
};

}  // namespace

unsigned default_deflate_workers() {
    const unsigned cpus = std::thread::hardware_concurrency();
    return std::clamp(cpus / 2, 1u, 8u);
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
            std::string dictionary;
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
                b->dictionary = dictionary;
                if (!b->error) {
                    const std::size_t keep = std::min(kDictionaryBytes, got);
                    dictionary.assign(b->input, got - keep, keep);
                }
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
