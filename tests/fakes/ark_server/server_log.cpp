/*
 * Writes log lines stamped with UTC time and a running frame number, flushing each so that a
 * reader sees it at once. Both clock functions share stamp and differ in their format and in the
 * milliseconds.
 */
#include "server_log.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace fake {

namespace {
std::string stamp(const char* fmt, bool with_ms) {
    using namespace std::chrono;
    // Seconds and milliseconds come from this one reading, so they cannot disagree across a
    // second's boundary.
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, fmt, &tm);
    std::string out = buf;
    if (with_ms) {
        char ms[8];
        std::snprintf(ms, sizeof ms, ":%03d",
                      static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000));
        out += ms;
    }
    return out;
}
}  // namespace

std::string log_clock() {
    return stamp("%Y.%m.%d-%H.%M.%S", true);
}
std::string game_clock() {
    return stamp("%Y.%m.%d_%H.%M.%S", false);
}

ServerLog::ServerLog(const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    // Binary mode keeps the "\r\n" that line writes unchanged.
    out_.open(file, std::ios::binary | std::ios::trunc);
}

void ServerLog::line(const std::string& text) {
    // Covers the counter and the write, so concurrent lines neither mix nor share a frame step.
    std::lock_guard l(m_);
    char frame[16];
    // Wraps after 999 and is padded to three places: "[  0]", "[ 42]", "[999]".
    std::snprintf(frame, sizeof frame, "[%3ld]", frame_++ % 1000);
    out_ << '[' << log_clock() << ']' << frame << text << "\r\n";
    out_.flush();
}

}  // namespace fake
