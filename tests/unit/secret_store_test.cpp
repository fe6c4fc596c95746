// The secret store: sealing and opening, the key file it makes, and how it fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "../support/temp_dir.hpp"
#include "database/secret_store.hpp"

namespace vam::test {
namespace {

namespace fs = std::filesystem;
using database::SecretStore;

// The tests search sealed texts and error messages for the word MARKER, so a secret that leaks in
// the clear is noticed.
constexpr const char* kSecretStoreSecret = "https://discord.com/api/webhooks/1/MARKER-abc";

TEST(SecretStore, SealsUnderANewOwnerOnlyKeyAndOpensAgain) {
    testing::TempDir dir{"secrets"};
    SecretStore store(dir / "secrets.key");
    // Constructing a store writes nothing; the key file appears with the first seal that needs it.
    ASSERT_FALSE(fs::exists(store.key_file()));

    auto a = store.seal(kSecretStoreSecret);
    ASSERT_TRUE(a.ok()) << a.error();
    EXPECT_EQ(a->rfind("enc:v1:", 0), 0u) << *a;
    EXPECT_EQ(a->find("MARKER"), std::string::npos);
    // The comparison is exact, so a permission bit for the group or for others fails it too.
    EXPECT_EQ(fs::status(store.key_file()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::file_size(store.key_file()), 32u);

    auto b = store.seal(kSecretStoreSecret);  // a fresh nonce each time
    ASSERT_TRUE(b.ok());
    EXPECT_NE(*a, *b);
    // The same key file serves another store object, as it does another connection.
    SecretStore other(dir / "secrets.key");
    for (const auto& sealed : {*a, *b}) {
        auto clear = other.open(sealed);
        ASSERT_TRUE(clear.ok()) << clear.error();
        EXPECT_EQ(*clear, kSecretStoreSecret);
    }
    // No leftovers of the key's creation.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(SecretStore, ClearAndEmptyValuesNeedNoKey) {
    testing::TempDir dir{"secrets"};
    SecretStore store(dir / "secrets.key");
    // Only the enc:v1: prefix marks a value as sealed. Anything else, even one tagged enc:v2:,
    // comes back unchanged, which keeps values stored in the clear readable and needs no key.
    for (const std::string value : {"", "plain-old-key", "enc:v2:not ours"}) {
        auto opened = store.open(value);
        ASSERT_TRUE(opened.ok()) << value << ": " << opened.error();
        EXPECT_EQ(*opened, value);
    }
    auto empty = store.seal("");
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(*empty, "");
    EXPECT_FALSE(fs::exists(store.key_file()));
}

TEST(SecretStore, RefusesWhatItCannotOpenWithoutShowingIt) {
    testing::TempDir dir{"secrets"};
    SecretStore store(dir / "secrets.key");
    auto sealed = store.seal(kSecretStoreSecret);
    ASSERT_TRUE(sealed.ok()) << sealed.error();
    testing::TempDir elsewhere{"secrets"};
    SecretStore stranger(elsewhere / "secrets.key");
    // The stranger must seal once so that it has a key file of its own; otherwise opening with it
    // would report a missing key instead of a wrong one.
    ASSERT_TRUE(stranger.seal("x").ok());

    // A character in the middle carries six bits of the box; one near the end may sit in Base64's
    // padding bits, and changing those makes the text undecodable instead of the box wrong.
    std::string flipped = *sealed;
    const std::size_t mid = flipped.size() / 2;
    // The replacement must differ from what was there: an A becomes B, and any other character
    // becomes A.
    flipped[mid] = flipped[mid] == 'A' ? 'B' : 'A';
    struct Case {
        const SecretStore* store;
        std::string stored;
        std::string error;
    };
    // The first two rows decode but do not open under the key in use; the last two hold nothing
    // that decodes to a sealed box. Each error is compared as a prefix, because the key file
    // messages go on with the path.
    const Case cases[] = {
        {&stranger, *sealed, "Failed to read secret: it was not sealed with the key file ("},
        {&store, flipped, "Failed to read secret: it was not sealed with the key file ("},
        {&store, "enc:v1:***", "Failed to read secret: the sealed value is damaged"},
        {&store, "enc:v1:", "Failed to read secret: the sealed value is damaged"},
    };
    for (const auto& c : cases) {
        auto r = c.store->open(c.stored);
        ASSERT_FALSE(r.ok()) << c.stored;
        EXPECT_EQ(r.error().rfind(c.error, 0), 0u) << r.error();
        EXPECT_EQ(r.error().find("MARKER"), std::string::npos);
    }

    // With the key gone, open reports the missing file and does not make a new key, which could
    // not open the old value anyway.
    fs::remove(store.key_file());
    auto missing = store.open(*sealed);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(),
              "Failed to read secret: the key file is missing (" + store.key_file().string() + ")");

    // Five bytes stand where 32 are needed, and seal fails on them instead of sealing under
    // something else.
    std::ofstream(store.key_file()) << "short";
    auto bad_key = store.seal(kSecretStoreSecret);
    ASSERT_FALSE(bad_key.ok());
    EXPECT_NE(bad_key.error().find("it does not hold a key"), std::string::npos) << bad_key.error();
}

// Each thread builds its own store on a path without a key file, so up to four first seals compete
// to create it. If two of them sealed under different keys, at least one value would not open with
// the key left on disk. Twenty rounds, each in a fresh directory, repeat the race.
TEST(SecretStore, ConcurrentFirstUsesAgreeOnOneKey) {
    for (int round = 0; round < 20; ++round) {
        testing::TempDir dir{"secrets"};
        // The vector has its full size before the threads start, and each thread writes only its
        // own element, so no lock is needed and the references stay valid until the joins.
        std::vector<std::string> sealed(4);
        std::vector<std::thread> threads;
        for (auto& out : sealed)
            threads.emplace_back([&dir, &out] {
                out = SecretStore(dir / "secrets.key").seal(kSecretStoreSecret).value_or("");
            });
        for (auto& t : threads) t.join();
        SecretStore store(dir / "secrets.key");
        for (const auto& s : sealed) {
            auto clear = store.open(s);
            ASSERT_TRUE(clear.ok()) << clear.error();
            EXPECT_EQ(*clear, kSecretStoreSecret);
        }
    }
}

}  // namespace
}  // namespace vam::test
