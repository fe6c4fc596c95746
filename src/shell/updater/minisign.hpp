#pragma once
// Signatures of update packages in the minisign form: the build's public key and each package's
// signature are the Base64 of their key and signature files. Ed25519 through libsodium; the
// prehashed form ("ED") signs the BLAKE2b-512 of the package, the legacy form ("Ed") its bytes, and
// the global signature binds the trusted comment to the package's signature.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/result.hpp"

namespace vam::shell::updater {

using KeyId = std::array<unsigned char, 8>;

struct SigningKey {
    KeyId id{};
    std::array<unsigned char, 32> key{};
};

struct PackageSignature {
    bool prehashed = false;  // "ED": over the BLAKE2b-512 of the package
    KeyId key_id{};
    std::array<unsigned char, 64> signature{};
    std::string trusted_comment;
    std::array<unsigned char, 64> global_signature{};
};

// The key id as minisign prints it: its 8 bytes read as a little-endian number, in upper-case hex.
std::string key_id_text(const KeyId& id);

// From the Base64 of a public key file (or of its bare key line).
Result<SigningKey> parse_signing_key(std::string_view base64);
// From the Base64 of a signature file.
Result<PackageSignature> parse_package_signature(std::string_view base64);

// The value of `name` in a trusted comment of tab-separated "name:value" fields (the release
// signing writes "version:<version>\tfile:<package name>"); none when the comment has no such field.
std::optional<std::string> trusted_comment_field(std::string_view comment, std::string_view name);

// Whether `file` is what `key` signed in `signature`, the trusted comment included. The file is
// streamed for the prehashed form; the legacy form reads it whole, up to `legacy_limit` bytes.
Status verify_package(const std::filesystem::path& file, const PackageSignature& signature,
                      const SigningKey& key, std::uint64_t legacy_limit = 1ull << 30);

}  // namespace vam::shell::updater
