/*
 * Decodes public keys and signatures from text and decides whether a package file was signed by a
 * given key. Both parsers undo an outer Base64 layer and, where that yields a text file, split it
 * into lines and decode the Base64 lines inside, checking lengths before the fixed-size fields are
 * copied out. verify_package takes the parsed values, compares the key ids, checks the signature
 * over the package and last the one over the trusted comment. Failures come back as error values
 * with a text for the caller.
 */
#include "shell/updater/minisign.hpp"

#include <sodium.h>

#include <cstdio>
#include <fstream>
#include <vector>

namespace vam::shell::updater {

namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
// The trailing space is part of the prefix, so what follows it is the comment exactly as it was
// signed.
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// sodium_init returns 1 when it has already run, so only a negative result is a failure and
// repeated calls are fine.
Status sodium_ready() {
    if (sodium_init() < 0) return err("the cryptography library could not be started");
    return {};
}

Result<std::string> from_base64(std::string_view text) {
    // An upper bound for the decoded size: 56 characters get 56 / 4 * 3 + 3 = 45 bytes of room for
    // the 42 they encode, and the resize below cuts the slack.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    // With an end pointer given, the decoder can stop at a foreign character and still report
    // success, so the text counts as Base64 only if `end` reached its very end. Spaces, tabs and
    // line breaks are skipped.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                          " \t\r\n", &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return err("not Base64");
    out.resize(length);
    return out;
}

// Drops a carriage return before each newline and the blank lines at the end: "a\r\nb\n\n" gives
// "a" and "b", while a blank line in the middle still counts. The views point into `text`, which
// must outlive them.
std::vector<std::string_view> text_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        auto line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// Takes the first N bytes of `from`, which must hold at least that many; the parsers check the
// decoded length before they call this.
template <std::size_t N>
void copy_into(std::array<unsigned char, N>& to, std::string_view from) {
    std::copy(from.begin(), from.begin() + N, to.begin());
}

// The size is held against the limit before memory is set aside for it, and a file that shrinks in
// between fails the read.
Result<std::string> read_whole(const std::filesystem::path& file, std::uint64_t limit) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec) return err("cannot read the package: " + ec.message());
    if (size > limit) return err("the package is too large to verify in the legacy form");
    std::ifstream in(file, std::ios::binary);
    std::string bytes(size, '\0');
    if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) return err("cannot read the package");
    return bytes;
}

// Hashes in pieces of up to 1 MiB, so memory use does not grow with the package.
Result<std::array<unsigned char, crypto_generichash_BYTES_MAX>> blake2b_512(
    const std::filesystem::path& file) {
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return err("cannot read the package");
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    std::vector<unsigned char> buffer(1 << 20);
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0)
        crypto_generichash_update(&state, buffer.data(), n);
    // fread returns 0 both at the end and on an error; the flag tells them apart and has to be
    // read before fclose.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return err("cannot read the package");
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash_final(&state, digest.data(), digest.size());
    return digest;
}

}  // namespace

// Walks from the last byte to the first: an id stored as 01 02 03 04 05 06 07 08 becomes
// "0807060504030201".
std::string key_id_text(const KeyId& id) {
    std::string text;
    char two[3];
    for (auto it = id.rbegin(); it != id.rend(); ++it) {
        std::snprintf(two, sizeof two, "%02X", *it);
        text += two;
    }
    return text;
}

Result<SigningKey> parse_signing_key(std::string_view base64) {
    auto fail = [](const std::string& why) { return err("the update signing key is not valid: " + why); };
    auto file = from_base64(base64);
    if (!file) return fail(file.error());
    std::string key_bytes = *file;
    // A whole key file starts with its comment line and holds the key as Base64 on the second
    // line; without that prefix the decoded bytes are taken as the key itself.
    if (std::string_view(*file).starts_with(kUntrustedPrefix)) {
        const auto lines = text_lines(*file);
        if (lines.size() != 2) return fail("a key file has two lines");
        auto key = from_base64(lines[1]);
        if (!key) return fail("its key line is " + key.error());
        key_bytes = std::move(*key);
    }
    // 2 bytes of algorithm, 8 of key id and 32 of key make 42, hence the offsets 2 and 10 below.
    if (key_bytes.size() != 42 || !key_bytes.starts_with("Ed")) return fail("not an Ed25519 public key");
    SigningKey k;
    copy_into(k.id, std::string_view(key_bytes).substr(2));
    copy_into(k.key, std::string_view(key_bytes).substr(10));
    return k;
}

Result<PackageSignature> parse_package_signature(std::string_view base64) {
    auto fail = [](const std::string& why) { return err("the package signature is not valid: " + why); };
    auto file = from_base64(base64);
    if (!file) return fail(file.error());
    const auto lines = text_lines(*file);
    if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix))
        return fail(
            "a signature file has an untrusted comment, a signature, a trusted comment and a global "
            "signature");
    auto sig = from_base64(lines[1]);
    // 2 bytes of algorithm, 8 of key id and 64 of signature make 74.
    if (!sig || sig->size() != 74) return fail("its signature line is not a signature");
    PackageSignature s;
    if (sig->starts_with("ED"))
        s.prehashed = true;
    else if (!sig->starts_with("Ed"))
        return fail("unknown signature algorithm");
    copy_into(s.key_id, std::string_view(*sig).substr(2));
    copy_into(s.signature, std::string_view(*sig).substr(10));
    s.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
    auto global = from_base64(lines[3]);
    if (!global || global->size() != 64) return fail("its global signature is not a signature");
    copy_into(s.global_signature, *global);
    return s;
}

// The colon must follow the name directly, so "versions:2" does not answer to "version". The first
// matching field wins, and "file:" gives an empty text rather than none.
std::optional<std::string> trusted_comment_field(std::string_view comment, std::string_view name) {
    while (true) {
        const auto tab = comment.find('\t');
        const std::string_view field = comment.substr(0, tab);
        if (field.size() > name.size() && field.starts_with(name) && field[name.size()] == ':')
            return std::string(field.substr(name.size() + 1));
        if (tab == std::string_view::npos) return std::nullopt;
        comment.remove_prefix(tab + 1);
    }
}

Status verify_package(const std::filesystem::path& file, const PackageSignature& signature,
                      const SigningKey& key, std::uint64_t legacy_limit) {
    VAM_TRY_VOID(sodium_ready());
    if (signature.key_id != key.id)
        return err("the package was signed by key " + key_id_text(signature.key_id) +
                   ", not by this build's key " + key_id_text(key.id));
    // Starts as a failure, so only a verification that returns 0 lets the package through.
    int checked = -1;
    if (signature.prehashed) {
        VAM_TRY(auto digest, blake2b_512(file));
        checked = crypto_sign_verify_detached(signature.signature.data(), digest.data(), digest.size(),
                                              key.key.data());
    } else {
        VAM_TRY(auto bytes, read_whole(file, legacy_limit));
        checked = crypto_sign_verify_detached(signature.signature.data(),
                                              reinterpret_cast<const unsigned char*>(bytes.data()),
                                              bytes.size(), key.key.data());
    }
    if (checked != 0) return err("the signature does not match the package");
    // The trusted comment is signed together with the package's signature.
    std::string global(signature.signature.begin(), signature.signature.end());
    // The signed message is the 64 signature bytes followed directly by the comment, so a change
    // to either one makes the check below fail.
    global += signature.trusted_comment;
    if (crypto_sign_verify_detached(signature.global_signature.data(),
                                    reinterpret_cast<const unsigned char*>(global.data()), global.size(),
                                    key.key.data()) != 0)
        return err("the trusted comment of the signature was changed");
    return {};
}

}  // namespace vam::shell::updater
