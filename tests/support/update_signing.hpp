#pragma once
// Signing of update packages in the minisign form with a key pair made for the test, and
// packages made with the system's tar the way a release is packed.
#include <sodium.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/child_process.hpp"

namespace vam::testing {

inline std::string update_base64(std::string_view bytes) {
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

inline std::string update_file_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

struct UpdateSignOptions {
    bool prehashed = true;
    // Named first in the trusted comment as the release signing names it ("version:<v>").
    std::string version{};
    std::string trusted_comment = "timestamp:1767225600\tfile:update.tar.gz";
    // Put in the file in place of the comment that was signed.
    std::optional<std::string> shown_comment;
};

class UpdateSigningKey {
  public:
    UpdateSigningKey() {
        if (sodium_init() < 0) throw std::runtime_error("libsodium did not start");
        crypto_sign_keypair(public_.data(), secret_.data());
        randombytes_buf(id_.data(), id_.size());
    }

    // The key pair a test build made in its build folder (its key id, then the secret key).
    static UpdateSigningKey from_file(const std::filesystem::path& secret_file) {
        const std::string stored = update_file_bytes(secret_file);
        if (stored.size() != 8 + crypto_sign_SECRETKEYBYTES)
            throw std::runtime_error("not a stored key pair");
        UpdateSigningKey k;
        std::copy(stored.begin(), stored.begin() + 8, k.id_.begin());
        std::copy(stored.begin() + 8, stored.end(), k.secret_.begin());
        crypto_sign_ed25519_sk_to_pk(k.public_.data(), k.secret_.data());
        return k;
    }

    // Base64 of the public key file, as the build carries it.
    std::string pubkey() const {
        return update_base64("untrusted comment: minisign public key\n" + key_line() + "\n");
    }
    // The key line of that file.
    std::string key_line() const { return update_base64("Ed" + bytes(id_) + bytes(public_)); }
    // The key id as the verifier names it.
    std::string id_text() const {
        std::string text;
        char two[3];
        for (auto it = id_.rbegin(); it != id_.rend(); ++it) {
            std::snprintf(two, sizeof two, "%02X", *it);
            text += two;
        }
        return text;
    }

    // Base64 of the signature file of `content`.
    std::string sign(const std::string& content, const UpdateSignOptions& o = {}) const {
        std::string message = content;
        if (o.prehashed) {
            std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
            crypto_generichash(digest.data(), digest.size(),
                               reinterpret_cast<const unsigned char*>(content.data()), content.size(),
                               nullptr, 0);
            message = bytes(digest);
        }
        std::array<unsigned char, crypto_sign_BYTES> sig{};
        crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                             message.size(), secret_.data());
        const std::string comment =
            o.version.empty() ? o.trusted_comment : "version:" + o.version + "\t" + o.trusted_comment;
        const std::string global_message = bytes(sig) + comment;
        std::array<unsigned char, crypto_sign_BYTES> global{};
        crypto_sign_detached(global.data(), nullptr,
                             reinterpret_cast<const unsigned char*>(global_message.data()),
                             global_message.size(), secret_.data());
        const std::string file =
            "untrusted comment: signature from minisign secret key\n" +
            update_base64(std::string(o.prehashed ? "ED" : "Ed") + bytes(id_) + bytes(sig)) +
            "\ntrusted comment: " + o.shown_comment.value_or(comment) + "\n" + update_base64(bytes(global)) +
            "\n";
        return update_base64(file);
    }
    std::string sign_file(const std::filesystem::path& file, const UpdateSignOptions& o = {}) const {
        return sign(update_file_bytes(file), o);
    }

  private:
    template <std::size_t N>
    static std::string bytes(const std::array<unsigned char, N>& a) {
        return std::string(a.begin(), a.end());
    }
    std::array<unsigned char, 8> id_{};
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_{};
};

// The files of a folder by name, with their bytes.
inline std::map<std::string, std::string> update_folder_files(const std::filesystem::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        files[e.path().filename().string()] = update_file_bytes(e.path());
    return files;
}

// A program that prints `says`; it stays running when STAY is set, the way the application does.
inline void write_update_program(const std::filesystem::path& file, const std::string& says) {
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        << "#!/bin/sh\necho " + says + "\n[ -z \"$STAY\" ] || exec sleep 600\n";
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
}

// An installation `install` of "app" (saying old-app) and "app-window.so", and in `fresh` the new
// files a package is made of (saying new-app); both folders are made.
inline void write_update_folders(const std::filesystem::path& install, const std::filesystem::path& fresh) {
    std::filesystem::create_directories(install);
    std::filesystem::create_directories(fresh);
    write_update_program(install / "app", "old-app");
    std::ofstream(install / "app-window.so", std::ios::binary) << "old module";
    write_update_program(fresh / "app", "new-app");
    std::ofstream(fresh / "app-window.so", std::ios::binary) << "new module";
}

// What the program under that name prints: it is whole and runs.
inline std::string update_program_says(const std::filesystem::path& program) {
    auto child = platform::ChildProcess::start(platform::ChildCommand{program.string()});
    if (!child.ok()) return "not started: " + child.error();
    auto out = child->wait(std::chrono::seconds(30));
    return out.ok() ? out->stdout_text : out.error();
}

// `tar -czf archive -C dir <args...>` (`mode` "-cf" for no compression); throws when tar fails.
// The gzip stream is made at the fastest level: a package of the instrumented program is hundreds
// of megabytes, and the default level took most of the processor time of the test that makes it.
inline void make_update_package(const std::filesystem::path& archive, const std::filesystem::path& dir,
                                std::vector<std::string> args, const std::string& mode = "-czf") {
    std::vector<std::string> all =
        mode == "-czf"
            ? std::vector<std::string>{"-I", "gzip -1", "-cf", archive.string(), "-C", dir.string()}
            : std::vector<std::string>{mode, archive.string(), "-C", dir.string()};
    all.insert(all.end(), args.begin(), args.end());
    auto child = platform::ChildProcess::start(platform::ChildCommand{"tar", all});
    if (!child.ok()) throw std::runtime_error(child.error());
    auto out = child->wait(std::chrono::minutes(5));
    if (!out.ok() || !out->success())
        throw std::runtime_error("tar failed: " + (out.ok() ? out->stderr_text : out.error()));
}

}  // namespace vam::testing
