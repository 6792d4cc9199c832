// The updater against a real HTTPS feed on loopback, with a test CA and minisign keys made here.
#include <gtest/gtest.h>

#include <boost/beast/http/status.hpp>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include "net/fakes/loopback_tls_server.hpp"
#include "updater/https_fetcher.hpp"
#include "updater/minisign.hpp"
#include "updater/release_manifest.hpp"
#include "updater/updater.hpp"

namespace vornalith {
namespace {

namespace http = boost::beast::http;
namespace fs = std::filesystem;

using PKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// --- minisign keys and signatures ----------------------------------------------------------

struct TestSigner {
    PKey key{nullptr, EVP_PKEY_free};
    std::string key_id = std::string(8, '\0');

    TestSigner() {
        EVP_PKEY* k = nullptr;
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(ctx);
        EVP_PKEY_keygen(ctx, &k);
        EVP_PKEY_CTX_free(ctx);
        key.reset(k);
        RAND_bytes(reinterpret_cast<unsigned char*>(key_id.data()), 8);
    }

    std::string raw_public() const {
        std::string out(32, '\0');
        size_t n = 32;
        EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(out.data()), &n);
        return out;
    }

    // The Base64 text of the whole public-key file, as the program carries its built-in key.
    std::string public_key_text() const {
        std::string file = "untrusted comment: minisign public key TEST\n" + base64_encode("Ed" + key_id + raw_public()) + "\n";
        return base64_encode(file);
    }

    std::string sign_raw(std::string_view message) const {
        std::string sig(64, '\0');
        size_t n = 64;
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key.get());
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &n,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size());
        EVP_MD_CTX_free(ctx);
        return sig;
    }

    // The text of a .minisig file for `bytes`.
    std::string sign(std::string_view bytes, bool prehashed = true,
                     std::string trusted = "timestamp:1767139200\tversion:0.9.17\tfile:release.bin") const {
        std::string message(bytes);
        if (prehashed) {
            unsigned char digest[64];
            unsigned int len = 0;
            EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_blake2b512(), nullptr);
            message.assign(reinterpret_cast<char*>(digest), len);
        }
        std::string sig = sign_raw(message);
        std::string global = sign_raw(sig + trusted);
        return "untrusted comment: signature from minisign secret key\n" +
               base64_encode(std::string(prehashed ? "ED" : "Ed") + key_id + sig) + "\ntrusted comment: " + trusted +
               "\n" + base64_encode(global) + "\n";
    }
};

TEST(Minisign, BuiltInKeyIsAPublicKeyFileOf152Characters) {
    EXPECT_EQ(kReleasePublicKey.size(), 152u);
    EXPECT_TRUE(parse_minisign_public_key(kReleasePublicKey).ok());
}

TEST(Minisign, VerifiesPrehashedAndPlainSignaturesAndNothingElse) {
    TestSigner signer, other;
    auto key = *parse_minisign_public_key(signer.public_key_text());
    const std::string file = "release bytes\x01\x02";
    for (bool prehashed : {true, false}) {
        auto sig = *parse_minisign_signature(signer.sign(file, prehashed));
        EXPECT_TRUE(verify_minisign_bytes(key, sig, file).ok());
        EXPECT_FALSE(verify_minisign_bytes(key, sig, file + "x").ok());
    }
    auto sig = *parse_minisign_signature(signer.sign(file));
    auto tampered_comment = sig;
    tampered_comment.trusted_comment += "x";
    EXPECT_FALSE(verify_minisign_bytes(key, tampered_comment, file).ok());
    auto from_other = *parse_minisign_signature(other.sign(file));
    EXPECT_EQ(verify_minisign_bytes(key, from_other, file).error(), "La firma es de otra clave");
    from_other.key_id = key.key_id;  // same id, other key: the signature itself fails
    EXPECT_FALSE(verify_minisign_bytes(key, from_other, file).ok());
}

TEST(Minisign, MalformedKeysAndSignaturesAreRefused) {
    for (const char* text : {"", "abc", "dW50cnVzdGVk", "!!!!"}) EXPECT_FALSE(parse_minisign_public_key(text).ok()) << text;
    TestSigner signer;
    auto good = signer.sign("x");
    EXPECT_TRUE(parse_minisign_signature(good).ok());
    EXPECT_FALSE(parse_minisign_signature(good.substr(0, good.size() - 10)).ok());
    EXPECT_FALSE(parse_minisign_signature("untrusted comment: x\nAAAA\ntrusted comment: y\nAAAA\n").ok());
    std::string other_algorithm = good;
    auto line2 = other_algorithm.find('\n') + 1;
    auto raw = *base64_decode_strict(other_algorithm.substr(line2, 100));
    raw[0] = 'X';
    other_algorithm.replace(line2, 100, base64_encode(raw));
    EXPECT_FALSE(parse_minisign_signature(other_algorithm).ok());
}

TEST(Versions, SemanticVersionPrecedence) {
    auto v = [](const char* s) { return *parse_semver(s); };
    EXPECT_GT(compare_semver(v("0.9.17"), v("0.9.16")), 0);
    EXPECT_GT(compare_semver(v("0.10.0"), v("0.9.16")), 0);
    EXPECT_EQ(compare_semver(v("v0.9.16"), v("0.9.16+build.5")), 0);
    EXPECT_LT(compare_semver(v("0.9.17-rc.1"), v("0.9.17")), 0);
    EXPECT_LT(compare_semver(v("0.9.17-rc.2"), v("0.9.17-rc.10")), 0);
    EXPECT_LT(compare_semver(v("1.0.0-alpha"), v("1.0.0-alpha.1")), 0);
    for (const char* bad : {"0.9", "0.9.16.1", "01.9.16", "0.9.x", "", "0.9.16-", "0.9.16-01"})
        EXPECT_FALSE(parse_semver(bad)) << bad;
}

// --- an HTTPS feed on loopback -------------------------------------------------------------------

// Answers GET requests from a table of paths over TLS with the net module's throwaway test CA.
class HttpsFeed {
public:
    std::string url(const std::string& path) const { return server_.url(path); }
    void put(const std::string& path, std::string body, http::status status = http::status::ok) {
        server_.route("GET", path, net_testing::FakeReply::text(static_cast<int>(status), std::move(body)));
    }
    // The client's trust settings: the system's store plus this feed's CA.
    NetConfig client_tls() const { return server_.net_config(); }

private:
    net_testing::LoopbackTlsServer server_;
};

// --- the updater's case table --------------------------------------------------------------

constexpr const char* kCheckFailed = "No se pudo consultar el canal de actualizaciones firmado";
constexpr const char* kInstallFailed = "No se pudo instalar la actualización o su firma no es válida";
constexpr const char* kCheckFirst = "Primero comprueba las actualizaciones";
const std::string kNewRelease = std::string("#!/bin/sh\necho vornalith 0.9.17\n") + std::string(100000, 'z');

class UpdaterTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vornalith-updater-XXXXXX";
        dir_ = mkdtemp(pattern);
        target_ = dir_ / "vornalith";
        std::ofstream(target_) << "installed 0.9.16";
        chmod(target_.c_str(), 0755);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string manifest(const std::string& version, const std::string& url, const std::string& signature) {
        return R"({"version":")" + version + R"(","notes":"","pub_date":"2026-12-31T00:00:00Z","platforms":{"linux-x86_64":{"url":")" +
               url + R"(","signature":")" + base64_encode(signature) + R"("}}})";
    }
    // Publishes `release` with `signature` under `version`.
    void publish(const std::string& version, const std::string& release, const std::string& signature) {
        feed_.put("/release.bin", release);
        feed_.put("/downloads/latest.json", manifest(version, feed_.url("/release.bin"), signature));
    }
    Updater updater(std::optional<NetConfig> net = std::nullopt, std::string key = "") {
        UpdaterSettings settings;
        settings.feed_url = feed_.url("/downloads/latest.json");
        settings.public_key = key.empty() ? signer_.public_key_text() : key;
        settings.install_target = target_;
        return Updater(settings, std::make_shared<HttpsFetcher>(net ? *net : feed_.client_tls()));
    }
    std::string installed() const {
        std::ifstream in(target_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    size_t files_in_dir() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator{})); }

    HttpsFeed feed_;
    TestSigner signer_;
    fs::path dir_, target_;
};

TEST_F(UpdaterTest, ANewerSignedReleaseReplacesTheInstalledFile) {
    publish("0.9.17", kNewRelease, signer_.sign(kNewRelease));
    auto u = updater();
    EXPECT_EQ(*u.check(), R"({"available":true,"configured":true,"version":"0.9.17"})");
    auto installed_ok = u.install();
    ASSERT_TRUE(installed_ok.ok()) << installed_ok.error();
    EXPECT_TRUE(installed() == kNewRelease);
    struct stat st {};
    stat(target_.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    EXPECT_EQ(files_in_dir(), 1u);
    // The install took the pending release.
    EXPECT_EQ(u.install().error(), kCheckFirst);
}

TEST_F(UpdaterTest, APlainSignatureIsAcceptedToo) {
    publish("0.9.17", kNewRelease, signer_.sign(kNewRelease, false));
    auto u = updater();
    ASSERT_TRUE(u.check().ok());
    EXPECT_TRUE(u.install().ok());
    EXPECT_TRUE(installed() == kNewRelease);
}

TEST_F(UpdaterTest, TheSameOrAnOlderVersionIsNoUpdate) {
    for (const char* version : {"0.9.16", "0.9.15", "0.9.16-rc.1", "0.1.99"}) {
        publish(version, kNewRelease, signer_.sign(kNewRelease));
        auto u = updater();
        EXPECT_EQ(*u.check(), R"({"available":false,"configured":true,"version":null})") << version;
        EXPECT_EQ(u.install().error(), kCheckFirst);
    }
    EXPECT_EQ(installed(), "installed 0.9.16");
}

TEST_F(UpdaterTest, ACheckThatFindsNothingClearsTheEarlierFind) {
    publish("0.9.17", kNewRelease, signer_.sign(kNewRelease));
    auto u = updater();
    ASSERT_EQ(*u.check(), R"({"available":true,"configured":true,"version":"0.9.17"})");
    publish("0.9.16", kNewRelease, signer_.sign(kNewRelease));
    ASSERT_EQ(*u.check(), R"({"available":false,"configured":true,"version":null})");
    EXPECT_EQ(u.install().error(), kCheckFirst);
}

TEST_F(UpdaterTest, NothingUnverifiedIsEverInstalled) {
    TestSigner other;
    std::string tampered_file = kNewRelease;
    tampered_file[5000] ^= 1;
    std::string tampered_signature = signer_.sign(kNewRelease);
    tampered_signature[tampered_signature.find('\n') + 20] ^= 1;
    std::string tampered_comment = signer_.sign(kNewRelease);
    tampered_comment.insert(tampered_comment.find("\ntrusted comment: ") + 18, "x");

    struct Case { const char* name; std::string served; std::string signature; };
    for (const auto& c : {Case{"tampered file", tampered_file, signer_.sign(kNewRelease)},
                          Case{"tampered signature", kNewRelease, tampered_signature},
                          Case{"tampered trusted comment", kNewRelease, tampered_comment},
                          Case{"other key", kNewRelease, other.sign(kNewRelease)},
                          Case{"no signature", kNewRelease, "not a signature"},
                          Case{"empty file", "", signer_.sign(kNewRelease)}}) {
        publish("0.9.17", c.served, c.signature);
        auto u = updater();
        ASSERT_TRUE(u.check().ok()) << c.name;
        EXPECT_EQ(u.install().error(), kInstallFailed) << c.name;
        EXPECT_TRUE(installed() == "installed 0.9.16") << c.name;
        EXPECT_EQ(files_in_dir(), 1u) << c.name;
        // A failed install consumed the pending release as well.
        EXPECT_EQ(u.install().error(), kCheckFirst) << c.name;
    }
}

TEST_F(UpdaterTest, AMissingDownloadFailsTheInstall) {
    publish("0.9.17", kNewRelease, signer_.sign(kNewRelease));
    feed_.put("/release.bin", "gone", http::status::not_found);
    auto u = updater();
    ASSERT_TRUE(u.check().ok());
    EXPECT_EQ(u.install().error(), kInstallFailed);
    EXPECT_EQ(installed(), "installed 0.9.16");
    // The signed file itself, served under another status than 200, is not installed either.
    feed_.put("/release.bin", kNewRelease, http::status::partial_content);
    ASSERT_TRUE(u.check().ok());
    EXPECT_EQ(u.install().error(), kInstallFailed);
    EXPECT_EQ(installed(), "installed 0.9.16");
    EXPECT_EQ(files_in_dir(), 1u);
}

TEST_F(UpdaterTest, TheFetcherTakesABodyOnlyFromA200) {
    HttpsFetcher fetcher(feed_.client_tls());
    const std::string url = feed_.url("/release.bin");
    const fs::path file = dir_ / "download";
    auto download = [&] {
        int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        auto done = fetcher.download(url, fd, kNewRelease.size());
        close(fd);
        return done;
    };
    for (auto status : {http::status::non_authoritative_information, http::status::partial_content, http::status::found,
                        http::status::not_found, http::status::internal_server_error}) {
        feed_.put("/release.bin", kNewRelease, status);
        EXPECT_FALSE(fetcher.get(url, kNewRelease.size()).ok()) << status;
        EXPECT_FALSE(download().ok()) << status;
        EXPECT_EQ(fs::file_size(file), 0u) << status;  // not a byte of it reached the file
    }
    feed_.put("/release.bin", kNewRelease);
    EXPECT_TRUE(*fetcher.get(url, kNewRelease.size()) == kNewRelease);
    EXPECT_TRUE(download().ok());
    EXPECT_EQ(fs::file_size(file), kNewRelease.size());
}

TEST_F(UpdaterTest, AFeedThatCannotBeTrustedOrReadFailsTheCheck) {
    publish("0.9.17", kNewRelease, signer_.sign(kNewRelease));
    // The system's trust store does not know the test CA.
    EXPECT_EQ(updater(NetConfig{}).check().error(), kCheckFailed);

    struct Case { const char* name; std::string body; http::status status; };
    for (const auto& c : {Case{"404", "{}", http::status::not_found},
                          // A manifest that would pass, under another status than 200.
                          Case{"203", manifest("0.9.17", feed_.url("/release.bin"), signer_.sign(kNewRelease)),
                               http::status::non_authoritative_information},
                          Case{"not json", "<html>", http::status::ok},
                          Case{"no version", R"({"platforms":{}})", http::status::ok},
                          Case{"bad version", R"({"version":"latest","platforms":{}})", http::status::ok},
                          Case{"http download", manifest("0.9.17", "http://127.0.0.1/release.bin", signer_.sign(kNewRelease)), http::status::ok},
                          Case{"too large", std::string(70000, ' ') + "{}", http::status::ok}}) {
        feed_.put("/downloads/latest.json", c.body, c.status);
        EXPECT_EQ(updater().check().error(), kCheckFailed) << c.name;
    }
}

TEST_F(UpdaterTest, AFeedWithoutThisPlatformHasNoUpdate) {
    feed_.put("/downloads/latest.json", R"({"version":"1.0.0","platforms":{"windows-x86_64":{"url":"https://x/y","signature":"AAAA"}}})");
    EXPECT_EQ(*updater().check(), R"({"available":false,"configured":true,"version":null})");
}

TEST_F(UpdaterTest, ABrokenBuiltInKeyMeansTheUpdaterCannotBeSetUp) {
    publish("0.9.17", kNewRelease, signer_.sign(kNewRelease));
    EXPECT_EQ(updater(std::nullopt, "bm90IGEga2V5").check().error(), "Clave pública de actualizaciones no válida");
}

TEST(HttpsFetcherTest, OnlyHttpsUrlsAreFetched) {
    HttpsFetcher fetcher;
    EXPECT_FALSE(fetcher.get("http://127.0.0.1/x", 100).ok());
    EXPECT_FALSE(fetcher.get("https://user:pw@127.0.0.1/x", 100).ok());
    EXPECT_FALSE(fetcher.get("nonsense", 100).ok());
}

}  // namespace
}  // namespace vornalith
