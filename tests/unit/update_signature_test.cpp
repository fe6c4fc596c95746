// Package signatures in the minisign form, made by a key pair of the test: both forms verify, and
// a changed package, another key or a changed trusted comment is refused with its reason.
#include <gtest/gtest.h>

#include "../support/temp_dir.hpp"
#include "../support/update_signing.hpp"
#include "shell/updater/minisign.hpp"

namespace vam {
namespace {

namespace up = shell::updater;
using testing::UpdateSigningKey;

// Signs a small package file with throwaway keys and runs it through key parsing, signature
// parsing and verification. The verify helper chains the three steps and hands back the first
// reason for a refusal, so tests can compare error texts directly. The package on disk and the
// content string must agree unless a test means them to differ, since signatures are made from the
// string and checked against the file.
class UpdateSignature : public ::testing::Test {
  protected:
    void SetUp() override { testing::write_file(package, content); }

    Status verify(const std::string& signature_b64, const UpdateSigningKey& by) {
        auto key = up::parse_signing_key(by.pubkey());
        // The helper returns a value, so gtest's ASSERT macros, which return nothing, cannot be
        // used here.
        EXPECT_TRUE(key.ok()) << key.error();
        auto signature = up::parse_package_signature(signature_b64);
        // A signature that does not parse is reported with the parser's own reason, before the
        // package is looked at.
        if (!signature) return err(signature.error());
        return up::verify_package(package, *signature, *key);
    }

    testing::TempDir dir{"update-sig"};
    std::filesystem::path package = dir / "update.tar.gz";
    // The length is given because the text has a NUL in it: 13 bytes, the NUL, then 10 more make
    // 24. Without the count the string would end after 13 bytes and the test would miss code that
    // stops at a NUL.
    std::string content = std::string("package bytes\0with a NUL", 24);
    UpdateSigningKey key;
};

TEST_F(UpdateSignature, BothFormsVerify) {
    auto prehashed = verify(key.sign(content), key);
    EXPECT_TRUE(prehashed.ok()) << prehashed.error();
    auto legacy = verify(key.sign(content, {.prehashed = false}), key);
    EXPECT_TRUE(legacy.ok()) << legacy.error();
    // The legacy form's size bound is the caller's.
    auto sig = up::parse_package_signature(key.sign(content, {.prehashed = false}));
    // A bound of 4 is below the 24 bytes of the package, so a signature that verified a moment ago
    // is now refused.
    EXPECT_FALSE(up::verify_package(package, *sig, *up::parse_signing_key(key.pubkey()), 4).ok());
}

TEST_F(UpdateSignature, TamperingIsRefusedWithItsReason) {
    for (const bool prehashed : {true, false}) {
        const std::string signed_text = key.sign(content, {.prehashed = prehashed});

        std::string flipped = content;
        // One bit of one byte changes and the length stays the same, so only the signature check
        // can notice it.
        flipped[3] ^= 0x01;
        testing::write_file(package, flipped);
        EXPECT_EQ(verify(signed_text, key).error(), "the signature does not match the package") << prehashed;
        // The file is put back so that the next refusals come from the key and the comment, not
        // from the package.
        testing::write_file(package, content);

        // A key pair of its own gives a different id, and the error has to name both ids, the
        // signer's first.
        UpdateSigningKey other;
        EXPECT_EQ(verify(other.sign(content, {.prehashed = prehashed}), key).error(),
                  "the package was signed by key " + other.id_text() + ", not by this build's key " +
                      key.id_text());

        // The right key signs the right content here, and only the comment shown in the file
        // differs from the signed one.
        EXPECT_EQ(
            verify(key.sign(content, {.prehashed = prehashed, .shown_comment = "timestamp:1\tfile:evil"}),
                   key)
                .error(),
            "the trusted comment of the signature was changed");
    }
}

TEST_F(UpdateSignature, MalformedKeysAndSignaturesAreRefused) {
    // The last text decodes to 42 bytes, the size of a minisign public key (2 for the algorithm, 8
    // for the id, 32 for the key), so its length cannot be what refuses it.
    for (const std::string& bad :
         {std::string("not base64!"), testing::update_base64("untrusted comment: x\n"),
          testing::update_base64("untrusted comment: x\n" + testing::update_base64("Ed12") + "\n"),
          testing::update_base64(std::string(42, 'x'))}) {
        auto parsed = up::parse_signing_key(bad);
        ASSERT_FALSE(parsed.ok()) << bad;
        EXPECT_TRUE(parsed.error().starts_with("the update signing key is not valid: ")) << parsed.error();
    }
    // The bare key line is accepted as well as the whole file.
    auto bare = up::parse_signing_key(key.key_line());
    ASSERT_TRUE(bare.ok()) << bare.error();
    EXPECT_EQ(up::key_id_text(bare->id), key.id_text());

    const std::string sig = key.sign(content);
    // The third text has all four lines, with 74 and 64 bytes as in a real signature, so it gets
    // past length checks and must fail on what the bytes say. The last one is a valid signature
    // cut in half.
    for (const std::string& bad :
         {std::string(""), testing::update_base64("untrusted comment: x\nAAAA\n"),
          testing::update_base64("untrusted comment: x\n" + testing::update_base64(std::string(74, 'x')) +
                                 "\ntrusted comment: t\n" + testing::update_base64(std::string(64, 'g')) +
                                 "\n"),
          sig.substr(0, sig.size() / 2)}) {
        auto parsed = up::parse_package_signature(bad);
        ASSERT_FALSE(parsed.ok()) << bad;
        EXPECT_TRUE(parsed.error().starts_with("the package signature is not valid: ")) << parsed.error();
    }
}

}  // namespace
}  // namespace vam
