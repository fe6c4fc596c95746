/*
 * Encrypts secrets for storage in the database and decrypts them again, with a key kept in a file
 * beside the database. A sealed value is a prefix followed by the base64 of nonce, authentication
 * tag and ciphertext; text without the prefix passes through opening unchanged. SecretStore loads
 * the key for each operation and wipes it afterwards, while SecretOpener keeps it for a series of
 * values. seal_secret and open_secret wrap this for optional columns.
 */
#include "database/secret_store.hpp"

#include <sodium.h>

#include <algorithm>
#include <vector>

#include "platform/secret_key_file.hpp"

namespace vam::database {

namespace {

constexpr const char* kReadFailed = "Failed to read secret: ";

// Runs before the other libsodium calls. sodium_init returns 1 when the library is already set up,
// so repeated calls succeed and only a negative result is a failure.
Status ready() {
    if (sodium_init() < 0) return err("Failed to start the cryptography library");
    return {};
}

std::string to_base64(const std::vector<unsigned char>& bytes) {
    // The length macro counts the terminating NUL: 3 bytes give 4 characters and a size of 5,
    // which the resize below brings back to 4.
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

std::optional<std::vector<unsigned char>> from_base64(std::string_view text) {
    std::vector<unsigned char> out(text.size() / 4 * 3 + 3);
    std::size_t len = 0;
    const char* end = nullptr;
    // Because end is passed, libsodium stops at the first foreign character without an error. The
    // comparison with the end of the text is what rejects trailing characters.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(len);
    return out;
}

// The nonce and box of a sealed value.
Result<std::vector<unsigned char>> sealed_bytes(std::string_view stored) {
    auto sealed = from_base64(stored.substr(kSealedPrefix.size()));
    // The minimum is 24 bytes of nonce and 16 of tag. It also keeps the subtractions in
    // open_sealed from wrapping below zero.
    if (!sealed || sealed->size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return err(std::string(kReadFailed) + "the sealed value is damaged");
    return std::move(*sealed);
}

Result<std::string> open_sealed(const std::string& key, const std::vector<unsigned char>& sealed,
                                const std::filesystem::path& key_file) {
    // The ciphertext is as long as the clear text, so 50 sealed bytes give 50 - 24 - 16 = 10.
    std::string clear(sealed.size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    const int opened = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(clear.data()),
                                                  sealed.data() + crypto_secretbox_NONCEBYTES,
                                                  sealed.size() - crypto_secretbox_NONCEBYTES, sealed.data(),
                                                  reinterpret_cast<const unsigned char*>(key.data()));
    if (opened != 0)
        return err(std::string(kReadFailed) + "it was not sealed with the key file (" + key_file.string() +
                   ")");
    return clear;
}

}  // namespace

bool is_sealed(std::string_view stored) {
    return stored.substr(0, kSealedPrefix.size()) == kSealedPrefix;
}

Result<SecretStore> SecretStore::beside(const Connection& conn) {
    const std::string db_file = conn.file_path();
    // An in-memory database has no path, hence no place for a key file.
    if (db_file.empty()) return err("Secret store unavailable: the database has no file");
    return SecretStore(std::filesystem::path(db_file).parent_path() / kSecretKeyFileName);
}

Result<std::string> SecretStore::load_key(bool create) const {
    const std::string where = " (" + key_file_.string() + ")";
    auto kept = platform::read_secret_key_file(key_file_);
    // A file that cannot be read is an error of its own, not a missing key, so it does not lead to
    // a new key being made.
    if (!kept.ok()) return err("Failed to read secret key file" + where + ": " + kept.error());
    std::string key;
    if (*kept) {
        key = std::move(**kept);
    } else {
        // Opening passes create as false: a fresh key could not open anything sealed earlier.
        if (!create) return err(std::string(kReadFailed) + "the key file is missing" + where);
        std::string fresh(crypto_secretbox_KEYBYTES, '\0');
        crypto_secretbox_keygen(reinterpret_cast<unsigned char*>(fresh.data()));
        auto made = platform::create_secret_key_file(key_file_, fresh);
        sodium_memzero(fresh.data(), fresh.size());
        if (!made.ok()) return err("Failed to create secret key file" + where + ": " + made.error());
        key = std::move(*made);
    }
    // Checks both sources of the key, because the secretbox functions read a fixed 32 bytes and
    // take no length.
    if (key.size() != crypto_secretbox_KEYBYTES) {
        sodium_memzero(key.data(), key.size());
        return err("Failed to read secret key file" + where + ": it does not hold a key");
    }
    return key;
}

Result<std::string> SecretStore::seal(std::string_view clear) const {
    // An empty secret stays empty and creates no key file.
    if (clear.empty()) return std::string();
    VAM_TRY_VOID(ready());
    VAM_TRY(std::string key, load_key(true));
    std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + clear.size());
    unsigned char* nonce = sealed.data();
    // A nonce must not repeat under one key, so it is drawn anew for each call. Sealing the same
    // text twice therefore gives different results.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(sealed.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(clear.data()), clear.size(), nonce,
                          reinterpret_cast<const unsigned char*>(key.data()));
    sodium_memzero(key.data(), key.size());
    return std::string(kSealedPrefix) + to_base64(sealed);
}

Result<std::string> SecretStore::open(std::string_view stored) const {
    if (!is_sealed(stored)) return std::string(stored);
    VAM_TRY_VOID(ready());
    VAM_TRY(auto sealed, sealed_bytes(stored));
    VAM_TRY(std::string key, load_key(false));
    // The Result is held and not unwrapped, so the key is wiped on failure too.
    auto clear = open_sealed(key, sealed, key_file_);
    sodium_memzero(key.data(), key.size());
    return clear;
}

SecretOpener::~SecretOpener() {
    if (key_) sodium_memzero(key_->data(), key_->size());
}

Result<std::string> SecretOpener::open(std::string_view stored) {
    if (!is_sealed(stored)) return std::string(stored);
    VAM_TRY_VOID(ready());
    VAM_TRY(auto sealed, sealed_bytes(stored));
    // The key file is read at the first sealed value. A failed load leaves key_ empty, so the next
    // call tries again.
    if (!key_) {
        VAM_TRY(std::string key, store_.load_key(false));
        key_ = std::move(key);
    }
    return open_sealed(*key_, sealed, store_.key_file());
}

ClearText::~ClearText() {
    wipe();
}

void ClearText::wipe() {
    // Resetting the pointer afterwards makes a second wipe, such as the destructor's, harmless.
    if (data_) sodium_free(data_);
    data_ = nullptr;
    size_ = 0;
}

// The caller's text is wiped and emptied whatever the outcome; false means that no copy was kept.
bool ClearText::take(std::string& text) {
    wipe();
    bool kept = false;
    if (ready().ok()) {
        // sodium_free wipes the pages when they go.
        data_ = static_cast<char*>(sodium_malloc(std::max<std::size_t>(text.size(), 1)));
        if (data_) {
            std::copy(text.begin(), text.end(), data_);
            size_ = text.size();
            kept = true;
        }
    }
    wipe_text(text);
    return kept;
}

void wipe_text(std::string& text) {
    // Must come before clear, after which the size is 0 and nothing would be overwritten.
    sodium_memzero(text.data(), text.size());
    text.clear();
}

Result<std::optional<std::string>> seal_secret(const Connection& conn,
                                               const std::optional<std::string>& clear) {
    if (!clear || clear->empty()) return clear;
    VAM_TRY(SecretStore store, SecretStore::beside(conn));
    VAM_TRY(std::string sealed, store.seal(*clear));
    return std::optional<std::string>(std::move(sealed));
}

Result<std::optional<std::string>> open_secret(const Connection& conn,
                                               const std::optional<std::string>& stored) {
    // Tested before the store is looked up, so an unsealed value can be read even from a database
    // without a file.
    if (!stored || !is_sealed(*stored)) return stored;
    VAM_TRY(SecretStore store, SecretStore::beside(conn));
    VAM_TRY(std::string clear, store.open(*stored));
    return std::optional<std::string>(std::move(clear));
}

}  // namespace vam::database
