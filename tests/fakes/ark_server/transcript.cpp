/*
 * Appends numbered JSON lines to a file, with one mutex keeping the file's order and seq in step
 * across threads.
 */
#include "transcript.hpp"

#include <chrono>

namespace fake {

Transcript::Transcript(const std::filesystem::path& file) : out_(file, std::ios::binary | std::ios::app) {}

void Transcript::record(const std::string& channel, nlohmann::json fields) {
    using namespace std::chrono;
    std::lock_guard l(m_);
    nlohmann::json line = {
        {"seq", ++seq_},
        {"time_ms", duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count()},
        {"channel", channel}};
    // Merged last, so a field named like a standard key replaces it.
    for (auto& [k, v] : fields.items()) line[k] = v;
    // Invalid UTF-8 becomes a replacement character; the default handler would throw.
    out_ << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    out_.flush();
}

}  // namespace fake
