#pragma once
// The one way in and out of the database for every stored secret (webhook addresses, keys, tokens,
// passwords). A value at rest is sealed with a per-installation key kept in a file beside the
// database, made owner-only at first use, and stored as "enc:v1:" + Base64(nonce, sealed box).
// A clear value from a database older than sealing reads as it is and is sealed when next written.
// Nothing here logs, and no error text carries a value.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "database/sqlite.hpp"

namespace vam::database {

inline constexpr std::string_view kSecretKeyFileName = "secrets.key";
inline constexpr std::string_view kSealedPrefix = "enc:v1:";

bool is_sealed(std::string_view stored);

class SecretStore {
  public:
    explicit SecretStore(std::filesystem::path key_file) : key_file_(std::move(key_file)) {}
    // The store of the installation whose database the connection has open.
    static Result<SecretStore> beside(const Connection& conn);

    const std::filesystem::path& key_file() const { return key_file_; }

    // Seals a value, creating the key file when there is none yet. The empty text stays empty: it
    // hides nothing, and an unset secret needs no key.
    Result<std::string> seal(std::string_view clear) const;
    // Opens a sealed value; a clear value is returned as it is. A missing key file, a value sealed
    // under another key and a damaged value are errors, never a guess.
    Result<std::string> open(std::string_view stored) const;

  private:
    friend class SecretOpener;
    Result<std::string> load_key(bool create) const;
    std::filesystem::path key_file_;
};

// Opens values one after another with one read of the key file, for the many rows of one list. The
// key is read at the first sealed value and wiped when the opener goes.
class SecretOpener {
  public:
    explicit SecretOpener(SecretStore store) : store_(std::move(store)) {}
    ~SecretOpener();
    SecretOpener(const SecretOpener&) = delete;
    SecretOpener& operator=(const SecretOpener&) = delete;

    // As SecretStore::open.
    Result<std::string> open(std::string_view stored);

  private:
    SecretStore store_;
    std::optional<std::string> key_;
};

// A clear secret kept in memory between uses: in pages locked out of swap and core dumps, wiped when
// replaced or dropped.
class ClearText {
  public:
    ClearText() = default;
    ~ClearText();
    ClearText(const ClearText&) = delete;
    ClearText& operator=(const ClearText&) = delete;

    // Takes the text in and wipes the caller's copy; false when no locked memory could be had (the
    // caller's copy is wiped then too, and nothing is kept).
    bool take(std::string& text);
    std::string_view view() const { return {data_, size_}; }

  private:
    void wipe();
    char* data_ = nullptr;
    std::size_t size_ = 0;
};

// Wipes a clear text before it is dropped.
void wipe_text(std::string& text);

// Shorthands for a module holding secret columns: one value of a column, NULL staying NULL, with
// the store beside `conn`.
Result<std::optional<std::string>> seal_secret(const Connection& conn,
                                               const std::optional<std::string>& clear);
Result<std::optional<std::string>> open_secret(const Connection& conn,
                                               const std::optional<std::string>& stored);

}  // namespace vam::database
