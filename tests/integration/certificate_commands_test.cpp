// The root certificate check and installation: the trust store read from a PEM bundle and a
// hashed folder, the TLS probe against a loopback HTTPS server with a certificate made here, the
// PowerShell runner against its stand-in, the Windows scripts as text, and both commands through
// the router with the certificate tool's stand-in on PATH.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>

#include "../support/command_harness.hpp"
#include "../support/database_fixture.hpp"
#include "../support/loopback_https.hpp"
#include "../support/profile_test_support.hpp"
#include "../support/temp_dir.hpp"
#include "commands/certificate_commands.hpp"
#include "database/settings.hpp"
#include "platform/certificate_store.hpp"

namespace vam::test {
namespace {

namespace cc = commands::certificate_commands;
namespace fs = std::filesystem;

// Binary mode keeps line endings as given, so PEM text written here can later be compared byte for
// byte. Truncation replaces what an earlier call left under the same path.
void cert_write(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// A file that can't be opened reads as an empty string, not as an error. A test that expects text
// from it then fails on the comparison.
std::string cert_read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The root this test build accepts besides the genuine one; none in a build without it.
std::optional<CertificateFile> cert_build_root() {
#ifdef VAM_TEST_ROOT_CA_DIR
    return CertificateFile(std::string(VAM_TEST_ROOT_CA_DIR) + "/root.pem");
#else
    // An empty value has two effects: the fixture serves an empty body at the download address,
    // and the tests that need an installable root skip themselves.
    return std::nullopt;
#endif
}

constexpr const char* kDebianAmazonRoot = "/etc/ssl/certs/Amazon_Root_CA_1.pem";
// SHA-256 over the DER form, in uppercase hex without separators. That is the form
// CertificateFile::sha256() and accepted_root_sha256() are compared in below, so a different
// notation here would break both comparisons.
constexpr const char* kAmazonRootSha256 = "8ECDE6884F3D87B1125BA31AC3FCB13D7016DE7F57CC904FE1CB97C6AE98196E";

TEST(CertificateMatching, WildcardsIgnoreLetterCase) {
    struct Case {
        const char* text;
        const char* pattern;
        bool matches;
    };
    // The pattern has to cover the whole text. For "aXbXc" and "*b*c", the first star takes "aX",
    // the second takes "X" and the final c matches; in "aXbXd" the d is left over, so the match
    // fails. A star may stand for nothing, as in the empty text, while a question mark needs
    // exactly one character, so "ac" does not fit "a?c".
    const Case cases[] = {
        {"CN=Amazon Root CA 1,O=Amazon,C=US", "*Amazon Root CA 1*", true},
        {"cn=amazon root ca 1", "*AMAZON ROOT CA 1*", true},
        {"CN=Amazon Root CA 2", "*Amazon Root CA 1*", false},
        {"CN=Starfield Services Root Certificate Authority - G2,O=x",
         "*Starfield Services Root Certificate Authority - G2*", true},
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"", "*", true},
        {"aXbXc", "*b*c", true},
        {"aXbXd", "*b*c", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::wildcard_matches(c.text, c.pattern), c.matches) << c.text << " ~ " << c.pattern;
}

// Both scripts are compared as whole strings, so even a changed space fails here. The check script
// returns after writing 'present' for the first store with a match, so 'missing' is written only
// when neither store had one; the reader of its output relies on getting a single word.
TEST(CertificateScripts, StoreCheckAndImportMatchTheirTexts) {
    EXPECT_EQ(
        cc::store_check_script({{"AB12"}, {"*One*", "*Two*"}}),
        "& { $fingerprints = @('AB12'); $subjects = @('*One*','*Two*'); "
        "$sha = [System.Security.Cryptography.SHA256]::Create(); "
        "$stores = @('Cert:\\LocalMachine\\Root','Cert:\\CurrentUser\\Root'); "
        "foreach ($store in $stores) { try { $certs = Get-ChildItem $store -ErrorAction SilentlyContinue | "
        "Where-Object { $fp = [System.BitConverter]::ToString($sha.ComputeHash($_.RawData)).Replace('-', "
        "''); "
        "$match = $false; if ($fingerprints -contains $fp) { $match = $true; } "
        "foreach ($pattern in $subjects) { if ($_.Subject -like $pattern) { $match = $true; } } $match }; "
        "if ($certs) { Write-Output 'present'; return } } catch { } } Write-Output 'missing' }");
    // A quote in the folder name is doubled, so the path stays one single-quoted string.
    EXPECT_EQ(cc::import_script("C:\\Temp\\O'Brien\\AmazonRootCA1.cer", "Cert:\\CurrentUser\\Root"),
              "& { Import-Certificate -FilePath 'C:\\Temp\\O''Brien\\AmazonRootCA1.cer' "
              "-CertStoreLocation 'Cert:\\CurrentUser\\Root' -ErrorAction Stop | Out-Null }");
}

TEST(CertificateScripts, StoreCheckOutputIsReadAsItsWordOrAnError) {
    // Folds the three outcomes into one string: the two words for a successful read, and the
    // prefix "error: " for a failed one, so each case below fits on one line.
    auto verdict = [](int code, std::string out, std::string err) {
        auto r = cc::read_store_check_output({code, std::move(out), std::move(err)});
        return r.ok() ? std::string(*r ? "present" : "missing") : "error: " + r.error();
    };
    // Surrounding whitespace and letter case don't count: "PRESENT" followed by two CRLF pairs
    // still reads as present.
    EXPECT_EQ(verdict(0, "PRESENT\r\n\r\n", ""), "present");
    EXPECT_EQ(verdict(0, "  missing\n", ""), "missing");
    EXPECT_EQ(verdict(0, "", ""), "error: Unexpected response from PowerShell certificate check: ''");
    // With a non-zero exit code the trimmed error output becomes the message, and the unexpected
    // word on standard output is ignored.
    EXPECT_EQ(verdict(1, "odd\n", "  Access is denied.\n"), "error: Access is denied.");
    // An error text with exit code 0 is not taken as the cause.
    EXPECT_EQ(verdict(0, "odd\n", "warning"),
              "error: Unexpected response from PowerShell certificate check: 'odd'");
}

TEST(CertificateTrustStore, ReadsTheBundleAndTheFolderAndMatchesByFingerprintOrSubject) {
    TempDir dir("cert-store");
    TestPki in_bundle("Bundle Root");
    TestPki in_folder("Amazon Root CA 1");
    // The trailing line lies outside the PEM block and must neither add an entry nor spoil the
    // certificate before it.
    cert_write(dir / "bundle.pem", in_bundle.ca_pem() + "not a certificate\n");
    fs::create_directory(dir / "certs");
    cert_write(dir / "certs" / in_folder.ca_hash_name(), in_folder.ca_pem());
    // A hashed folder may hold files that are no certificates. This one is passed over, which is
    // why the count below is two: one from the bundle, one from the folder.
    cert_write(dir / "certs" / "README", "no certificate here\n");

    const platform::TrustStorePaths paths{dir / "bundle.pem", dir / "certs"};
    const auto certs = platform::read_trusted_certificates(paths);
    ASSERT_EQ(certs.size(), 2u);
    // The bundle is read before the folder, so its certificate comes first.
    EXPECT_EQ(certs[0].sha256, in_bundle.ca_sha256());
    EXPECT_EQ(certs[0].subject, "CN=Bundle Root,O=Vam Tests");

    auto store = platform::make_posix_trust_store({paths});
    // The store reports fingerprints in uppercase; asking with a lowercase one shows that letter
    // case is ignored in the comparison.
    auto lower_sha = in_bundle.ca_sha256();
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF.
    for (auto& c : lower_sha) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Each of the next two queries leaves one list empty: a fingerprint alone or a subject pattern
    // alone is enough for a match. An empty list matches nothing by itself.
    EXPECT_TRUE(*store->has_trusted_root({{lower_sha}, {}}));
    EXPECT_TRUE(*store->has_trusted_root({{}, {"*Amazon Root CA 1*"}}));
    // The temporary TestPki makes a fresh authority whose certificate was never written to the
    // store, so its fingerprint can't be found.
    EXPECT_FALSE(*store->has_trusted_root({{TestPki().ca_sha256()}, {"*Starfield*"}}));
    // Missing file and folder: nothing trusted, no error.
    EXPECT_FALSE(*platform::make_posix_trust_store({{dir / "none.pem", dir / "none"}})
                      ->has_trusted_root({{in_bundle.ca_sha256()}, {}}));
}

// A folder in front of PATH holding the stand-ins under the names the code runs.
class CertificateStandIns {
  public:
    CertificateStandIns() {
        fs::create_symlink(fs::path(VAM_FAKES_DIR) / "powershell", bin_ / "powershell.exe");
        fs::create_symlink(fs::path(VAM_FAKES_DIR) / "update_ca_certificates",
                           bin_ / "update-ca-certificates");
    }
    // Must stay declared before path_, whose initializer reads this folder's name. The links are
    // added in the constructor body, after PATH has already been changed.
    TempDir bin_{"cert-bin"};
    ScopedEnv path_{"PATH", bin_.str() + ":" + platform::get_env("PATH").value_or("/usr/bin:/bin")};
};

TEST(CertificatePowerShell, RunsOneScriptArgumentAndHandsBackWhatItWrote) {
    CertificateStandIns stand_ins;
    auto ok = cc::run_powershell_blocking("say present");
    ASSERT_TRUE(ok.ok()) << ok.error();
    EXPECT_EQ(ok->exit_code, 0);
    EXPECT_EQ(ok->stdout_text, "present\n");

    // A script that fails is still a completed run: the result is ok and carries exit code 1 and
    // the error text. Judging the code is left to the caller, as read_store_check_output does.
    auto failed = cc::run_powershell_blocking("fail Import-Certificate : Access is denied.");
    ASSERT_TRUE(failed.ok()) << failed.error();
    EXPECT_EQ(failed->exit_code, 1);
    EXPECT_EQ(failed->stderr_text, "Import-Certificate : Access is denied.\n");

    const std::string script = "args & { 'it''s' \"two words\" }";
    auto args = cc::run_powershell_blocking(script);
    ASSERT_TRUE(args.ok()) << args.error();
    EXPECT_EQ(args->stdout_text,
              "8\n-NoProfile\n-NonInteractive\n-WindowStyle\nHidden\n-ExecutionPolicy\nBypass\n"
              "-Command\n" +
                  script + "\n");

    // Running out of time is a failure of the runner itself, so there is no exit code to read,
    // only an error that names the limit.
    auto hung = cc::run_powershell_blocking("hang", std::chrono::milliseconds(300));
    ASSERT_FALSE(hung.ok());
    EXPECT_EQ(hung.error(), "PowerShell command returned an error: PowerShell did not finish within 300 ms");
}

TEST(CertificatePowerShell, AMissingProgramFailsWithTheSystemsReason) {
    TempDir empty("cert-nopath");
    // PATH is replaced, not extended, so no powershell.exe can be found, not even one installed on
    // the host.
    ScopedEnv path("PATH", empty.str());
    auto r = cc::run_powershell_blocking("say x");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "PowerShell command returned an error: No such file or directory (os error 2)");
}

// A database behind the router, the stand-ins on PATH, and trust roots only from this test's
// folder: the host's own trust store is never read or written.
class CertificateCommands : public ::testing::Test {
  protected:
    // Runs after all members are built, so the server is already listening and its addresses can
    // be stored as settings. The commands run inside this test process, which is why the
    // environment is changed here and not handed to a child.
    CertificateCommands() {
        fs::create_directory(dir / "certs");
        fs::create_directory(dir / "anchors");
        fs::create_directory(dir / "tmp");
        // The connection moves out of db here; from now on both the fixture and the commands reach
        // it through the shared, locked DbConn.
        shared = std::make_shared<DbConn>(std::move(db.conn));
        state->manage<DbConn>(shared);
        setting("ca_certificates_dir", (dir / "anchors").string());
        setting("root_ca_probe_url", server.url("/"));
        setting("root_ca_download_url", server.url("/AmazonRootCA1.cer"));
        // The web server's own authority is trusted, as the host trusts the sites it downloads from.
        cert_write(dir / "certs" / web.ca_hash_name(), web.ca_pem());
        server.set("/", {403, "<AccessDenied/>"});
        server.set("/AmazonRootCA1.cer", {200, root ? root->der() : std::string()});
    }

    // The lock is held only for this one write and released on return, before a command needs the
    // same connection. Tests change settings between calls, and the next command already sees the
    // new value.
    void setting(const std::string& key, const std::string& value) {
        auto g = shared->lock();
        ASSERT_TRUE(database::update_setting(**g, key, value).ok());
    }
    // The authority carries the real root's common name but its own key, so it satisfies the check
    // by subject pattern, not by fingerprint.
    void trust_test_ca() { cert_write(dir / "certs" / pki.ca_hash_name(), pki.ca_pem()); }
    // An unknown command and a command that returned an error are both recorded as test failures,
    // with the error text, and yield a null Json.
    Json call_ok(const std::string& name) {
        auto r = testing::CommandHarness({state, nullptr}).reply(name, Json::object());
        if (!r || !r->ok) {
            ADD_FAILURE() << name << ": " << (r ? r->body : "no such command");
            return Json();
        }
        return Json::parse(r->body);
    }
    // Returns an empty string when the command succeeds; the test of two simultaneous installs
    // relies on that.
    std::string error_of(const std::string& name) {
        return testing::CommandHarness({state, nullptr}).error_of(name, Json::object());
    }
    std::string update_log() { return cert_read(dir / "update.log"); }
    bool tmp_is_empty() { return fs::is_empty(dir / "tmp"); }

    // Declaration order matters below: the environment entries take their paths from dir, and
    // server is built from web.
    TempDir dir{"cert-cmd"};
    Db db;
    std::shared_ptr<AppState> state = std::make_shared<AppState>();
    std::shared_ptr<DbConn> shared;
    std::optional<CertificateFile> root = cert_build_root();  // the root installed
    TestPki pki{"Amazon Root CA 1"};                          // a self-made one of the same name
    TestPki web{"Vam Test Web Root"};
    LoopbackHttps server{web};
    CertificateStandIns stand_ins;
    ScopedEnv cert_dir{"SSL_CERT_DIR", (dir / "certs").string()};
    ScopedEnv cert_file{"SSL_CERT_FILE", (dir / "bundle.pem").string()};
    ScopedEnv tmpdir{"TMPDIR", (dir / "tmp").string()};
    ScopedEnv log{"VAM_FAKE_UPDATE_CA_LOG", (dir / "update.log").string()};
    ScopedEnv anchors{"VAM_FAKE_UPDATE_CA_DIR", (dir / "anchors").string()};
};

TEST_F(CertificateCommands, CheckReportsATrustedRootAndAnyHttpAnswerAsTlsSuccess) {
    trust_test_ca();
    const Json status = call_ok("check_aws_certificate_status");
    EXPECT_EQ(status["certificate_present"], true);
    // The 403 answer is enough: any HTTP status shows that the TLS handshake was completed,
    // whatever the server thinks of the request.
    EXPECT_EQ(status["tls_success"], true);
    EXPECT_EQ(status["host_reachable"], true);
    EXPECT_EQ(status["message"], "Received HTTP 403 Forbidden");
    const std::string stamp = status["timestamp"].get<std::string>();
    EXPECT_TRUE(stamp.ends_with("+00:00")) << stamp;
    // The keys in the record's order.
    const std::string body = testing::CommandHarness({state, nullptr}).call("check_aws_certificate_status");
    std::size_t at = 0;
    // Each search starts at the beginning of the raw body, so a key written ahead of its
    // predecessor gives a smaller position and fails the comparison.
    for (const char* key : {"certificate_present", "tls_success", "host_reachable", "message", "timestamp"}) {
        const auto next = body.find(std::string("\"") + key + "\"");
        ASSERT_NE(next, std::string::npos) << body;
        EXPECT_GE(next, at) << key;
        at = next;
    }
}

TEST_F(CertificateCommands, CheckTellsAnUntrustedServerFromAnUnreachableOne) {
    // Without its authority the server still accepts the connection but its certificate can't be
    // verified. That gives the mixed result below: host reachable, TLS not successful.
    fs::remove(dir / "certs" / web.ca_hash_name());
    const Json untrusted = call_ok("check_aws_certificate_status");
    EXPECT_EQ(untrusted["certificate_present"], false);
    EXPECT_EQ(untrusted["tls_success"], false);
    EXPECT_EQ(untrusted["host_reachable"], true);
    EXPECT_NE(untrusted["message"].get<std::string>().find("certificate"), std::string::npos)
        << untrusted["message"];

    int closed_port = 0;
    {
        // Serves only to obtain a port number. The server is gone at the end of the block, so a
        // later connection to that port is refused.
        LoopbackHttps gone(web);
        closed_port = gone.port();
    }
    // Two ways of being unreachable: a refused connection, and a name that can't be resolved,
    // since the .invalid domain is reserved and never exists.
    for (const std::string& url : {"https://127.0.0.1:" + std::to_string(closed_port) + "/",
                                   std::string("https://no-such-host.invalid/")}) {
        setting("root_ca_probe_url", url);
        const Json status = call_ok("check_aws_certificate_status");
        EXPECT_EQ(status["tls_success"], false) << url;
        EXPECT_EQ(status["host_reachable"], false) << url << ": " << status["message"];
    }
}

TEST_F(CertificateCommands, InstallWritesTheAnchorRunsTheToolOnceAndTheNextCheckFindsIt) {
    if (!root) GTEST_SKIP() << "this build accepts no test root";
    const Json result = call_ok("install_aws_root_certificate");
    EXPECT_EQ(result, (Json{{"installed_to_machine_store", true},
                            {"installed_to_user_store", false},
                            {"message", nullptr}}));
    const std::string anchor = cert_read(dir / "anchors" / "AmazonRootCA1.crt");
    // The server delivers DER, yet the anchor has to hold PEM, so the installation converts the
    // certificate before writing it.
    EXPECT_EQ(anchor, root->pem());
    EXPECT_EQ(update_log(), "\n");
    EXPECT_TRUE(tmp_is_empty());
    EXPECT_EQ(call_ok("check_aws_certificate_status")["certificate_present"], true);
}

TEST_F(CertificateCommands, InstallRefusesAnythingButTheAcceptedCertificateBeforeImporting) {
    server.set("/AmazonRootCA1.cer", {404, "<html>Not Found</html>"});
    EXPECT_EQ(error_of("install_aws_root_certificate"),
              "Failed to download Amazon Root CA certificate: HTTP 404 Not Found");
    // A self-made root of the trusted name, and the settings that once chose what was accepted
    // pointing at it: still refused, the accepted fingerprints are the program's own.
    server.set("/Self.cer", {200, pki.ca_der()});
    setting("root_ca_download_url", server.url("/Self.cer"));
    // The three values are an empty list, the self-made fingerprint alone, and the genuine one
    // followed by the self-made one. None of them changes the outcome.
    for (const std::string& list :
         {std::string(), pki.ca_sha256(), kAmazonRootSha256 + std::string(",") + pki.ca_sha256()}) {
        setting("root_ca_sha256_list", list);
        EXPECT_EQ(error_of("install_aws_root_certificate"),
                  "Failed to download Amazon Root CA certificate: unexpected certificate fingerprint")
            << list;
    }
    setting("root_ca_download_url", "http://example.com/AmazonRootCA1.cer");
    EXPECT_EQ(error_of("install_aws_root_certificate"),
              "Failed to download Amazon Root CA certificate: only HTTPS download addresses are allowed: "
              "http://example.com/AmazonRootCA1.cer");
    // Checked once after all the refusals above: none of them got as far as writing an anchor,
    // running the tool or leaving a temporary file.
    EXPECT_TRUE(fs::is_empty(dir / "anchors"));
    EXPECT_FALSE(fs::exists(dir / "update.log"));
    EXPECT_TRUE(tmp_is_empty());
}

TEST_F(CertificateCommands, FailedImportsJoinTheMachineCauseAndTheMissingUserStore) {
    if (!root) GTEST_SKIP() << "this build accepts no test root";
    // A regular file where the folder should be makes the write fail with ENOTDIR, error 20. This
    // also works when the tests run as root, where removed permissions would not stop the write.
    cert_write(dir / "not-a-folder", "");
    setting("ca_certificates_dir", (dir / "not-a-folder").string());
    EXPECT_EQ(
        error_of("install_aws_root_certificate"),
        "Machine store import failed: Failed to write " +
            (dir / "not-a-folder" / "AmazonRootCA1.crt").string() +
            ": Not a directory (os error 20) | Current user store import failed: no per-user root store on "
            "this system");
    EXPECT_TRUE(tmp_is_empty());

    // With a usable folder again the write succeeds, and the failure moves on to the tool. Its
    // error output becomes the machine cause, and the user store is still tried and reported after
    // the separator.
    setting("ca_certificates_dir", (dir / "anchors").string());
    ScopedEnv refuse("VAM_FAKE_UPDATE_CA_EXIT", "1");
    EXPECT_EQ(
        error_of("install_aws_root_certificate"),
        "Machine store import failed: update-ca-certificates failed: update refused | Current user store "
        "import failed: no per-user root store on this system");
}

TEST_F(CertificateCommands, TwoInstallsAtOnceEachUseTheirOwnFolder) {
    if (!root) GTEST_SKIP() << "this build accepts no test root";
    // The explicit async policy forces two threads. With the default policy the calls could be
    // deferred and run one after the other inside get().
    auto one = std::async(std::launch::async, [&] { return error_of("install_aws_root_certificate"); });
    auto two = std::async(std::launch::async, [&] { return error_of("install_aws_root_certificate"); });
    EXPECT_EQ(one.get(), "");
    EXPECT_EQ(two.get(), "");
    // One line per run: neither installation skips the tool because the other one is under way.
    EXPECT_EQ(update_log(), "\n\n");
    // Both write the same anchor path, so the file must end up whole, not mixed or cut short.
    EXPECT_EQ(cert_read(dir / "anchors" / "AmazonRootCA1.crt"), root->pem());
    EXPECT_TRUE(tmp_is_empty());
}

TEST_F(CertificateCommands, TheGenuineRootAsDebianShipsItIsAccepted) {
    // A missing package fails the test instead of skipping it. Unlike the other successful
    // installations, this one needs no test root, so it also runs in a build that accepts only the
    // genuine certificate.
    ASSERT_TRUE(fs::exists(kDebianAmazonRoot))
        << "the system's certificates are missing (package ca-certificates)";
    const CertificateFile genuine(kDebianAmazonRoot);
    EXPECT_EQ(genuine.sha256(), kAmazonRootSha256);
    EXPECT_THAT(cc::accepted_root_sha256(), ::testing::Contains(std::string(kAmazonRootSha256)));
    // Replaces the answer the fixture's constructor set for the same path, so the download address
    // in the settings can stay as it is.
    server.set("/AmazonRootCA1.cer", {200, genuine.der()});
    EXPECT_EQ(call_ok("install_aws_root_certificate")["installed_to_machine_store"], true);
    EXPECT_EQ(cert_read(dir / "anchors" / "AmazonRootCA1.crt"), genuine.pem());
}

}  // namespace
}  // namespace vam::test
