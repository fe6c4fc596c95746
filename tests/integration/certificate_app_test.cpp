// The root certificate check and installation of the running application over its page server:
// trust roots only from the test's folder, the probe and the download against a loopback HTTPS
// server, the certificate tool's stand-in on PATH; and the installation refused to an application
// run as an unprivileged account.
#include <gtest/gtest.h>

#include <unistd.h>

#include "../support/database_fixture.hpp"
#include "../support/loopback_https.hpp"
#include "../support/temp_dir.hpp"
// After the database support, whose helpers name gtest's `testing` before vam::testing exists.
#include "../support/missing_tool.hpp"
#include "../support/running_app.hpp"
#include "../support/unprivileged.hpp"
#include "database/settings.hpp"
#include "model/json.hpp"
#include "platform/child_process.hpp"
#include "platform/environment.hpp"

namespace vam::test {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kCertAppNobody = 65534;

// The application with its settings and environment pointing at the test's folder.
struct CertificateApp {
    testing::RunningApp app;
    TempDir dir{"cert-app"};
#ifdef VAM_TEST_ROOT_CA_DIR
    CertificateFile root{std::string(VAM_TEST_ROOT_CA_DIR) + "/root.pem"};  // the root installed
#endif
    TestPki pki{"Amazon Root CA 1"};  // a self-made root of the same name
    TestPki web{"Vam Test Web Root"};
    LoopbackHttps server{web};
    fs::path db_path = app.home / database::kDatabaseFileName;

    CertificateApp() {
        for (const char* sub : {"certs", "anchors", "tmp", "bin"}) fs::create_directory(dir / sub);
        fs::create_symlink(fs::path(VAM_FAKES_DIR) / "update_ca_certificates",
                           dir / "bin" / "update-ca-certificates");
        // The web server's own authority is trusted, as the host trusts the sites it downloads from.
        spit(dir / "certs" / web.ca_hash_name(), web.ca_pem());
        server.set("/", {403, "<AccessDenied/>"});
#ifdef VAM_TEST_ROOT_CA_DIR
        server.set("/AmazonRootCA1.cer", {200, root.der()});
#endif
        setting("ca_certificates_dir", (dir / "anchors").string());
        setting("root_ca_probe_url", server.url("/"));
        setting("root_ca_download_url", server.url("/AmazonRootCA1.cer"));
        app.env = {
            {"PATH", (dir / "bin").string() + ":" + platform::get_env("PATH").value_or("/usr/bin:/bin")},
            {"SSL_CERT_DIR", (dir / "certs").string()},
            {"SSL_CERT_FILE", (dir / "bundle.pem").string()},
            {"TMPDIR", (dir / "tmp").string()},
            {"VAM_FAKE_UPDATE_CA_LOG", (dir / "update.log").string()},
            {"VAM_FAKE_UPDATE_CA_DIR", (dir / "anchors").string()}};
    }
    void setting(const std::string& key, const std::string& value) {
        auto conn = database::init_database(db_path.string());
        ASSERT_TRUE(conn.ok()) << conn.error();
        ASSERT_TRUE(database::update_setting(*conn, key, value).ok());
    }
    void start() {
        app.start({"--no-window", "--port", "0"});
        ASSERT_FALSE(app.ui_url().empty()) << app.out() << app.err();
    }
    Json call_ok(const std::string& command) {
        auto [status, body] = app.invoke(command);
        EXPECT_EQ(status, 200) << command << ": " << body;
        return status == 200 ? Json::parse(body) : Json();
    }
    void stop() {
        ASSERT_TRUE(app.terminate().ok());
        EXPECT_EQ(app.wait_exit(), 0);
    }
};

TEST(CertificateApp, ChecksInstallsAndFindsTheInstalledRoot) {
#ifndef VAM_TEST_ROOT_CA_DIR
    GTEST_SKIP() << "this build accepts no test root";
#else
    CertificateApp c;
    c.start();
    const Json before = c.call_ok("check_aws_certificate_status");
    EXPECT_EQ(before["certificate_present"], false);
    EXPECT_EQ(before["tls_success"], true);
    EXPECT_EQ(before["host_reachable"], true);
    EXPECT_EQ(before["message"], "Received HTTP 403 Forbidden");
    EXPECT_TRUE(before["timestamp"].get<std::string>().ends_with("+00:00")) << before;

    EXPECT_EQ(c.call_ok("install_aws_root_certificate"), (Json{{"installed_to_machine_store", true},
                                                               {"installed_to_user_store", false},
                                                               {"message", nullptr}}));
    const fs::path anchor = c.dir / "anchors" / "AmazonRootCA1.crt";
    auto read = platform::run_child(platform::ChildCommand(
        "openssl", {"x509", "-in", anchor.string(), "-noout", "-fingerprint", "-sha256"}));
    ASSERT_TRUE(read.ok() && read->success()) << (read.ok() ? read->stderr_text : read.error());
    std::string colons;
    for (std::size_t i = 0; i < c.root.sha256().size(); i += 2)
        colons += (i ? ":" : "") + c.root.sha256().substr(i, 2);
    EXPECT_NE(read->stdout_text.find(colons), std::string::npos) << read->stdout_text;
    EXPECT_EQ(slurp(c.dir / "update.log"), "\n");  // the tool ran once, without arguments
    EXPECT_TRUE(fs::is_empty(c.dir / "tmp"));
    EXPECT_EQ(c.call_ok("check_aws_certificate_status")["certificate_present"], true);

    // A self-made root served, with the settings pointing at it and naming its fingerprint:
    // refused before any import, the folder and the tool untouched.
    c.server.set("/Self.cer", {200, c.pki.ca_der()});
    c.setting("root_ca_download_url", c.server.url("/Self.cer"));
    c.setting("root_ca_sha256_list", c.pki.ca_sha256());
    const std::string anchor_text = slurp(anchor);
    EXPECT_EQ(
        c.app.invoke("install_aws_root_certificate"),
        std::make_pair(400L, std::string(R"("Failed to download Amazon Root CA certificate: unexpected )"
                                         R"(certificate fingerprint")")));
    EXPECT_EQ(slurp(anchor), anchor_text);
    EXPECT_EQ(slurp(c.dir / "update.log"), "\n");

    // A probe address nothing listens on: neither TLS nor the host.
    int closed_port = 0;
    {
        LoopbackHttps gone(c.web);
        closed_port = gone.port();
    }
    c.setting("root_ca_probe_url", "https://127.0.0.1:" + std::to_string(closed_port) + "/");
    const Json closed = c.call_ok("check_aws_certificate_status");
    EXPECT_EQ(closed["tls_success"], false);
    EXPECT_EQ(closed["host_reachable"], false) << closed;
    c.stop();
#endif
}

TEST(CertificateApp, AnUnprivilegedInstallFailsWithBothNotesAndWritesNothing) {
#ifndef VAM_TEST_ROOT_CA_DIR
    GTEST_SKIP() << "this build accepts no test root";
#endif
    CertificateApp c;
    if (testing::running_as_root()) {
        if (!platform::program_available("setpriv"))
            VAM_MISSING_TOOL() << "setpriv is missing: the unprivileged installation is not run";
        // The folders the application writes are the account's; the anchors folder stays root's.
        // The program's own file is a hard link of the build's and keeps its owner.
        for (const fs::path& p : {c.app.home.path(), c.db_path, c.app.runtime_dir, c.dir / "tmp"})
            ASSERT_EQ(::chown(p.c_str(), kCertAppNobody, kCertAppNobody), 0) << p;
        c.app.wrap = {"setpriv", "--reuid=" + std::to_string(kCertAppNobody),
                      "--regid=" + std::to_string(kCertAppNobody), "--clear-groups"};
        c.app.env.emplace_back("USER", "nobody");
    } else {
        // This account's program is itself an unprivileged one; the anchors folder, its own, is one
        // it may not write, as the machine's is.
        fs::permissions(c.dir / "anchors", fs::perms::owner_write, fs::perm_options::remove);
    }
    c.start();
    EXPECT_EQ(
        c.app.invoke("install_aws_root_certificate"),
        std::make_pair(400L, "\"Machine store import failed: Failed to write " +
                                 (c.dir / "anchors" / "AmazonRootCA1.crt").string() +
                                 ": Permission denied (os error 13) | Current user store import failed: "
                                 "no per-user root store on this system\""));
    EXPECT_TRUE(fs::is_empty(c.dir / "anchors"));
    EXPECT_FALSE(fs::exists(c.dir / "update.log"));
    EXPECT_TRUE(fs::is_empty(c.dir / "tmp"));
    c.stop();
}

}  // namespace
}  // namespace vam::test
