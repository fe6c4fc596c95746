// Verifying a 200 MB update package (prehashed form: BLAKE2b-512 of the file, then Ed25519)
// against `b2sum` of the same file, which hashes it the same way and does nothing else. Rounds
// alternate the two, warm (the file is in the page cache after the first pass); "ratio" is the
// median of ours over the median of b2sum's, with the target of at most 1.5. Rounds:
// VAM_BENCH_ROUNDS (default 5).
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "shell/updater/minisign.hpp"

namespace {

namespace fs = std::filesystem;
namespace up = vam::shell::updater;
using Clock = std::chrono::steady_clock;

// The length libsodium gives includes the closing NUL, which pop_back removes: 3 bytes need 4
// characters, so the buffer is 5 long and the result 4.
std::string b64(const std::string& bytes) {
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.pop_back();
    return out;
}

// Writes the package, signs it with a key pair made on the spot, and passes key and signature
// through the updater's own parsers, so verification gets them in the form it reads.
struct SignedPackage {
    fs::path file;
    up::SigningKey key;
    up::PackageSignature signature;

    SignedPackage() {
        // libsodium has to be initialised before its other calls. A return of 1 means it already
        // was, so only a negative value is a failure.
        if (sodium_init() < 0) std::abort();
        std::random_device rd;
        file = fs::temp_directory_path() / ("vam-verify-bench-" + std::to_string(rd()) + ".tar.gz");
        std::vector<char> block(1 << 20);
        randombytes_buf(block.data(), block.size());
        crypto_generichash_state state;
        // No key and the largest output, 64 bytes, make this plain BLAKE2b-512, the same hash
        // b2sum computes by default.
        crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
        {
            // Each block is hashed as it is written, which saves reading the file back. The scope
            // closes the stream, so the file is complete before anything verifies it.
            std::ofstream out(file, std::ios::binary);
            for (int i = 0; i < 200; ++i) {
                // A different first byte for each of the 200 blocks of 1 MiB keeps them from being
                // identical, with no need for fresh random data each time.
                block[0] = static_cast<char>(i);
                out.write(block.data(), static_cast<std::streamsize>(block.size()));
                crypto_generichash_update(&state, reinterpret_cast<unsigned char*>(block.data()),
                                          block.size());
            }
        }
        unsigned char digest[crypto_generichash_BYTES_MAX];
        crypto_generichash_final(&state, digest, sizeof digest);
        unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES], sig[crypto_sign_BYTES],
            global[crypto_sign_BYTES];
        crypto_sign_keypair(pk, sk);
        const std::string id = "benchkey";
        // The prehashed form signs the 64-byte digest, not the file's contents.
        crypto_sign_detached(sig, nullptr, digest, sizeof digest, sk);
        const std::string comment = "timestamp:0\tfile:bench";
        // The second signature covers the first one's 64 raw bytes followed by the trusted
        // comment, so neither can be exchanged without breaking it.
        const std::string bound = std::string(reinterpret_cast<char*>(sig), sizeof sig) + comment;
        crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(bound.data()),
                             bound.size(), sk);
        // Two letters, the 8-byte key id and the 32-byte public key: 42 bytes, or 56 characters of
        // base64. The id must be the same in the signature below.
        key = up::parse_signing_key(b64("Ed" + id + std::string(reinterpret_cast<char*>(pk), sizeof pk)))
                  .value();
        // Base64 is applied twice: to the two signatures on their own lines, then to the whole
        // four-line text. "ED" marks a prehashed signature, where the key carries "Ed".
        signature = up::parse_package_signature(
                        b64("untrusted comment: bench\n" +
                            b64("ED" + id + std::string(reinterpret_cast<char*>(sig), sizeof sig)) +
                            "\ntrusted comment: " + comment + "\n" +
                            b64(std::string(reinterpret_cast<char*>(global), sizeof global)) + "\n"))
                        .value();
    }
    ~SignedPackage() {
        std::error_code ec;
        fs::remove(file, ec);
    }
};

// Sorts its own copy and needs at least one value. With an even count it takes the upper of the
// middle two: index 2 of 4.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <class F>
double millis(F&& f) {
    const auto began = Clock::now();
    f();
    return std::chrono::duration<double, std::milli>(Clock::now() - began).count();
}

void BM_VerifyAgainstB2sum(benchmark::State& state) {
    static SignedPackage package;
    const char* env = std::getenv("VAM_BENCH_ROUNDS");
    // At least one round is run, which median relies on: "0" or a text that is no number gives 0
    // from atoi and is raised to 1.
    const int rounds = env ? std::max(1, std::atoi(env)) : 5;
    const std::string b2sum = "b2sum '" + package.file.string() + "' > /dev/null";
    // This untimed run shows that the tool works and also reads the file into the page cache
    // before the first timed round.
    if (std::system(b2sum.c_str()) != 0) {
        state.SkipWithError("b2sum is missing");
        return;
    }
    for (auto _ : state) {
        std::vector<double> ours, theirs;
        for (int r = 0; r < rounds; ++r) {
            ours.push_back(millis([&] {
                if (!up::verify_package(package.file, package.signature, package.key).ok()) std::abort();
            }));
            // millis drops what its callable returns, so the outcome comes out through this
            // captured flag.
            bool hashed = true;
            theirs.push_back(millis([&] { hashed = std::system(b2sum.c_str()) == 0; }));
            if (!hashed) return state.SkipWithError("b2sum failed");
        }
        state.counters["ours_ms"] = median(ours);
        state.counters["b2sum_ms"] = median(theirs);
        state.counters["ratio"] = median(ours) / median(theirs);
    }
}
// The rounds are repeated inside the single iteration, so the time the library reports spans all
// of them; the counters hold the comparison.
BENCHMARK(BM_VerifyAgainstB2sum)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
