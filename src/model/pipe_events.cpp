#include "model/pipe_events.hpp"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <random>

namespace vam {

namespace {
// Made before main, so that it is OpenSSL's first initialisation: without an exit handler of its
// own. A blocking call past its deadline can still be running on a worker as the process exits,
// and OpenSSL's handler would free that thread's state, which the thread frees again as it ends.
[[maybe_unused]] const bool crypto_without_exit_handler =
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;
}  // namespace

std::string new_request_id() {
    // Ids and the tokens built from them come from the cryptographic generator; the seeded
    // generator stands in only if that one is unavailable.
    unsigned char b[16];
    if (RAND_bytes(b, sizeof b) != 1) {
        static thread_local std::mt19937_64 gen{[] {
            std::random_device rd;
            std::seed_seq seq{rd(), rd(), rd(), rd(), rd(), rd(), rd(), rd()};
            return std::mt19937_64(seq);
        }()};
        for (int i = 0; i < 16; i += 8) {
            std::uint64_t x = gen();
            for (int k = 0; k < 8; ++k) b[i + k] = static_cast<unsigned char>(x >> (8 * k));
        }
    }
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // the standard variant
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(hex[b[i] >> 4]);
        out.push_back(hex[b[i] & 0xF]);
    }
    return out;
}

std::string write_pipe_request(std::string_view token, std::string_view op, std::string_view request_id,
                               const std::optional<std::string>& message) {
    PipeRequest r{std::string(token), std::string(op), std::string(request_id), message};
    return json_write(to_json(r)) + "\n";
}

Result<PipeResponse> parse_pipe_response(std::string_view line) {
    return json_read_text<PipeResponse>(line);
}

Result<ServerStatusEvent> parse_server_status_event(std::string_view text) {
    return json_read_text<ServerStatusEvent>(text);
}

std::string write_server_status_event(const ServerStatusEvent& e) {
    return json_write(to_json(e));
}

}  // namespace vam

// The codecs of the records declared in pipe_events.hpp, compiled here only.
VAM_PIPE_EVENT_RECORDS(VAM_RECORD_INSTANTIATE)
