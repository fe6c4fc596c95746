/*
 * Runs a function on a pthread whose stack size the caller chooses, and carries an exception from
 * it back to whoever calls join. The thread and its owner share one heap-allocated Impl, so the
 * owner must join before letting go of it; the destructor and move assignment do so, but drop a
 * stored exception.
 */
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <exception>
#include <thread>

#include "platform/os_error.hpp"
#include "platform/thread.hpp"

namespace vam::platform {

struct StackThread::Impl {
    pthread_t handle{};
    bool joinable = false;
    std::function<void()> fn;
    std::exception_ptr failure;

    static void* entry(void* arg) {
        auto* self = static_cast<Impl*>(arg);
        try {
            self->fn();
        } catch (...) {
            // An exception leaving a thread's entry function would end the process, so it is kept
            // for join.
            self->failure = std::current_exception();
        }
        return nullptr;
    }
};

StackThread::StackThread(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
StackThread::StackThread(StackThread&&) noexcept = default;
StackThread& StackThread::operator=(StackThread&& other) noexcept {
    if (this != &other) {
        // The running thread still uses the old Impl, so this waits for it before the replacement
        // frees it.
        if (joinable()) pthread_join(impl_->handle, nullptr);
        impl_ = std::move(other.impl_);
    }
    return *this;
}
StackThread::~StackThread() {
    if (joinable()) pthread_join(impl_->handle, nullptr);
}

Result<StackThread> StackThread::start(std::size_t stack_bytes, std::function<void()> fn) {
    auto impl = std::make_unique<Impl>();
    impl->fn = std::move(fn);
    pthread_attr_t attr;
    int rc = pthread_attr_init(&attr);
    if (rc != 0) return err(os_error_text(rc));
    rc = pthread_attr_setstacksize(&attr, stack_bytes);
    // The thread gets the address of the Impl itself, which stays put when the StackThread is
    // moved.
    if (rc == 0) rc = pthread_create(&impl->handle, &attr, &Impl::entry, impl.get());
    pthread_attr_destroy(&attr);
    if (rc != 0) return err(os_error_text(rc));
    impl->joinable = true;
    return StackThread(std::move(impl));
}

bool StackThread::joinable() const {
    return impl_ && impl_->joinable;
}

void StackThread::join() {
    if (!joinable()) return;
    pthread_join(impl_->handle, nullptr);
    impl_->joinable = false;
    // Read only after pthread_join, when the thread can no longer write it.
    if (impl_->failure) std::rethrow_exception(std::exchange(impl_->failure, nullptr));
}

void lower_current_thread_priority() {
    // On Linux a thread id names just that thread for setpriority.
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
}

}  // namespace vam::platform
