#include "database/db_manager.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>

#include "database/closing.hpp"
#include "database/schema.hpp"
#include "logging/log.hpp"
#include "runtime/app_state.hpp"
#include "runtime/channel.hpp"

namespace vam::database {

namespace {

constexpr const char* kDbManagerLog = "database::db_manager";

// Suspends the calling task until `ready()` holds (checked under `m`). A notifier that makes it
// hold takes `waiter` (under `m`) and calls it after unlocking; the task resumes on its own executor.
template <class Ready>
[[nodiscard]] awaitable<void> wait_until(std::mutex& m, std::function<void()>& waiter, Ready ready) {
    co_await asio::async_initiate<decltype(use_awaitable), void()>(
        [&](auto handler) {
            auto h = std::make_shared<std::decay_t<decltype(handler)>>(std::move(handler));
            auto resume = [h] {
                auto ex = asio::get_associated_executor(*h);
                asio::post(ex, [h]() mutable { std::move (*h)(); });
            };
            std::unique_lock l(m);
            if (ready()) {
                l.unlock();
                resume();
                return;
            }
            waiter = std::move(resume);
        },
        use_awaitable);
}

}  // namespace

// ---- The reply of one job: a value, or closed without one.

class ReplySlot {
  public:
    void fulfil(std::optional<Status> v) {
        std::function<void()> wake;
        {
            std::lock_guard l(m_);
            if (done_) return;
            done_ = true;
            value_ = std::move(v);
            wake = std::exchange(waiter_, nullptr);
        }
        cv_.notify_all();
        if (wake) wake();
    }

    [[nodiscard]] awaitable<Status> wait() {
        co_await wait_until(m_, waiter_, [this] { return done_; });
        std::lock_guard l(m_);
        co_return take();
    }

    std::optional<Status> wait_for(std::chrono::steady_clock::duration timeout) {
        std::unique_lock l(m_);
        if (!cv_.wait_for(l, timeout, [this] { return done_; })) return std::nullopt;
        return take();
    }

  private:
    Status take() const { return value_ ? *value_ : Status(err("Write operation cancelled")); }

    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
    std::optional<Status> value_;
    std::function<void()> waiter_;
};

// The processor's end of a reply: dropping it unanswered closes the reply.
class ReplySender {
  public:
    explicit ReplySender(std::shared_ptr<ReplySlot> slot) : slot_(std::move(slot)) {}
    ReplySender(ReplySender&&) noexcept = default;
    ReplySender& operator=(ReplySender&&) noexcept = default;
    ~ReplySender() {
        if (slot_) slot_->fulfil(std::nullopt);
    }
    void send(Status s) {
        if (auto slot = std::exchange(slot_, nullptr)) slot->fulfil(std::move(s));
    }

  private:
    std::shared_ptr<ReplySlot> slot_;
};

struct WriteOperation {
    WriteJob operation;
    ReplySender response;
};

// ---- The queue: unbounded, first in first out, one receiving task. The manager holds the one
// sending end; once it and the copies lent to writers are gone, the processor drains and ends.

class WriteChannel {
  public:
    explicit WriteChannel(ChannelSender<WriteOperation> sender) : sender_(std::move(sender)) {}
    Status send(WriteOperation op) {
        if (!sender_.send(std::move(op))) return err("Write queue closed");
        return {};
    }

  private:
    ChannelSender<WriteOperation> sender_;
};

class WriteReceiver {
  public:
    explicit WriteReceiver(ChannelReceiver<WriteOperation> receiver) : receiver_(std::move(receiver)) {}
    [[nodiscard]] awaitable<std::optional<WriteOperation>> receive() { return receiver_.receive(); }
    // The processor has ended: later sends fail, and waiting jobs are dropped unanswered.
    void receiver_gone() { receiver_.close(); }

  private:
    ChannelReceiver<WriteOperation> receiver_;
};

// ---- PendingWrite

awaitable<Status> PendingWrite::wait() {
    co_return co_await slot_->wait();
}

std::optional<Status> PendingWrite::wait_for(std::chrono::steady_clock::duration timeout) {
    return slot_->wait_for(timeout);
}

Status PendingWrite::wait_blocking() {
    while (true)
        if (auto r = slot_->wait_for(std::chrono::hours(1))) return std::move(*r);
}

// ---- DatabaseManager

DatabaseManager::DatabaseManager(std::string path, Connection write, Connection read)
    : db_path_(std::move(path)),
      read_conn_(std::make_shared<Locked<Connection>>(std::move(read))),
      write_conn_(std::make_shared<Locked<Connection>>(std::move(write))) {
    close_under_lock_at_exit(write_conn_);
    close_under_lock_at_exit(read_conn_);
}

DatabaseManager::~DatabaseManager() {
    // Dropping the sending end ends the processor once the writes in flight are done.
    if (auto g = write_sender_.lock(); g.ok()) (**g).reset();
}

Result<std::shared_ptr<DatabaseManager>> DatabaseManager::create(const std::string& path) {
    auto write = Connection::open(path);
    if (!write.ok()) return err("Failed to open write connection: " + write.error());
    if (auto s = apply_connection_settings(*write); !s.ok())
        return err("Failed to configure connection: " + s.error());
    auto read = Connection::open(path);
    if (!read.ok()) return err("Failed to open read connection: " + read.error());
    if (auto s = apply_connection_settings(*read); !s.ok())
        return err("Failed to configure connection: " + s.error());
    VAM_LOG_INFO(kDbManagerLog, "[DB_MANAGER] Database manager created with WAL mode for: {}", path);
    return std::shared_ptr<DatabaseManager>(
        new DatabaseManager(path, std::move(write).value(), std::move(read).value()));
}

Result<Connection> DatabaseManager::create_connection(const std::string& db_path) {
    auto conn = Connection::open(db_path);
    if (!conn.ok()) return err("Failed to create connection: " + conn.error());
    if (auto s = apply_connection_settings(*conn); !s.ok())
        return err("Failed to configure connection: " + s.error());
    return conn;
}

void DatabaseManager::start_write_queue() {
    auto started = processor_started_.lock();
    if (!started.ok()) fatal("[DB_MANAGER] Write queue state is unusable: " + started.error());
    if (**started) {
        VAM_LOG_DEBUG(kDbManagerLog, "[DB_MANAGER] Write queue processor already started");
        return;
    }
    auto [tx, rx] = make_channel<WriteOperation>();
    {
        auto sender = write_sender_.lock();
        if (!sender.ok()) fatal("[DB_MANAGER] Write queue state is unusable: " + sender.error());
        **sender = std::make_shared<WriteChannel>(std::move(tx));
    }
    spawn(run_write_queue(std::make_shared<WriteReceiver>(std::move(rx)), write_conn_),
          "database write queue");
    **started = true;
    VAM_LOG_INFO(kDbManagerLog, "[DB_MANAGER] Write queue processor started");
}

bool DatabaseManager::write_queue_started() {
    auto started = processor_started_.lock();
    return started.ok() && **started;
}

Status DatabaseManager::run_job(const SharedConnection& write_conn, WriteJob& job) {
    auto guard = write_conn->lock();
    if (!guard.ok()) return err("Failed to acquire write lock: " + guard.error());
    return job(**guard);
}

awaitable<void> DatabaseManager::run_write_queue(std::shared_ptr<WriteReceiver> receiver,
                                                 SharedConnection write_conn) {
    struct ReceiverGuard {
        std::shared_ptr<WriteReceiver> channel;
        ~ReceiverGuard() { channel->receiver_gone(); }
    } guard{receiver};
    while (true) {
        auto message = co_await receiver->receive();
        if (!message) {
            VAM_LOG_INFO(kDbManagerLog, "[DB_MANAGER] Write queue processor stopped");
            co_return;
        }
        std::optional<Status> result;
        try {
            result = co_await blocking([write_conn, job = std::move(message->operation)]() mutable {
                return run_job(write_conn, job);
            });
        } catch (const std::exception& e) {
            // The job failed by an exception: its caller hears "Write operation cancelled" and the
            // write lock is poisoned, so later jobs report it instead of trusting a half-done write.
            VAM_LOG_ERROR(kDbManagerLog, "[DB_MANAGER] Write job failed: {}", e.what());
        }
        if (result) message->response.send(std::move(*result));
    }
}

Result<std::shared_ptr<WriteChannel>> DatabaseManager::current_sender() {
    auto g = write_sender_.lock();
    if (!g.ok()) return err("Lock error: " + g.error());
    return **g;
}

Result<std::shared_ptr<PendingWrite>> DatabaseManager::submit_write(WriteJob job) {
    VAM_TRY(auto sender, current_sender());
    auto slot = std::make_shared<ReplySlot>();
    if (!sender) {
        // The queue is not running yet: the job runs here and now.
        slot->fulfil(run_job(write_conn_, job));
        return std::make_shared<PendingWrite>(slot);
    }
    VAM_TRY_VOID(sender->send(WriteOperation{std::move(job), ReplySender(slot)}));
    return std::make_shared<PendingWrite>(slot);
}

awaitable<Status> DatabaseManager::execute_write(WriteJob job) {
    auto current = current_sender();
    if (!current.ok()) co_return Status(err(current.take_error()));
    std::shared_ptr<WriteChannel> sender = std::move(current).value();
    if (!sender)
        co_return co_await blocking(
            [conn = write_conn_, job = std::move(job)]() mutable { return run_job(conn, job); });
    auto slot = std::make_shared<ReplySlot>();
    if (auto s = sender->send(WriteOperation{std::move(job), ReplySender(slot)}); !s.ok()) co_return s;
    co_return co_await slot->wait();
}

Status DatabaseManager::execute_write_blocking(WriteJob job) {
    VAM_TRY(auto pending, submit_write(std::move(job)));
    return pending->wait_blocking();
}

}  // namespace vam::database
