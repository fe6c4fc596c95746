// Build-time tool of test builds: makes a throwaway update signing key pair in the build folder,
// once, so the build can embed its public half and the tests can sign packages with it. The key
// never leaves the build folder and no release build makes one.
#include <sodium.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string base64(const std::string& bytes) {
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.pop_back();
    return out;
}

void write_owner_only(const fs::path& file, const std::string& content) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
    out.close();
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace

// update_test_key DIR: DIR/secret.key (key id, then the 64-byte secret key) and DIR/pubkey.b64
// (Base64 of the public key file). Existing files are kept.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: update_test_key DIR\n";
        return 2;
    }
    const fs::path dir = argv[1];
    if (fs::exists(dir / "secret.key") && fs::exists(dir / "pubkey.b64")) return 0;
    if (sodium_init() < 0) return 1;
    fs::create_directories(dir);
    std::array<unsigned char, 8> id{};
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk{};
    randombytes_buf(id.data(), id.size());
    crypto_sign_keypair(pk.data(), sk.data());
    const std::string ids(id.begin(), id.end());
    write_owner_only(dir / "secret.key", ids + std::string(sk.begin(), sk.end()));
    const std::string line = base64("Ed" + ids + std::string(pk.begin(), pk.end()));
    write_owner_only(dir / "pubkey.b64",
                     base64("untrusted comment: throwaway test update key\n" + line + "\n") + "\n");
    return 0;
}
