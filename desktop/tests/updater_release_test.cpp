// The release channel's rollback protection: releases signed by the minisign program itself,
// whose trusted comment names the version and the file, offered by a loopback HTTPS feed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "json/base64.hpp"
#include "net/fakes/loopback_tls_server.hpp"
#include "updater/https_fetcher.hpp"
#include "updater/release_manifest.hpp"
#include "updater/updater.hpp"

namespace vornalith {
namespace {

namespace fs = std::filesystem;

constexpr const char* kInstallFailed = "No se pudo instalar la actualización o su firma no es válida";
constexpr const char* kFileName = "vornalith-0.9.17-linux-x86_64";

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// A key pair made by minisign in its own folder; signs files the way a release is signed.
class MinisignKey {
public:
    explicit MinisignKey(const fs::path& dir) : dir_(dir) {
        fs::create_directories(dir_);
        made_ = run("minisign -G -W -p " + (dir_ / "release.pub").string() + " -s " + (dir_ / "release.key").string());
    }
    bool made() const { return made_; }
    // The key as the build carries it: the Base64 text of the public key file.
    std::string public_key_text() const { return base64_encode(read_file(dir_ / "release.pub")); }
    // The .minisig text of `file`, with `comment` as its trusted comment.
    std::string sign(const fs::path& file, const std::string& comment) const {
        auto sig = dir_ / "out.minisig";
        fs::remove(sig);
        if (!run("minisign -S -s " + (dir_ / "release.key").string() + " -m " + file.string() + " -x " +
                 sig.string() + " -t '" + comment + "'"))
            return {};
        return read_file(sig);
    }

private:
    fs::path dir_;
    bool made_ = false;
};

class ReleaseChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(run("minisign -v")) << "minisign is not installed (scripts/setup installs it)";
        char pattern[] = "/tmp/vornalith-release-XXXXXX";
        dir_ = mkdtemp(pattern);
        fs::create_directories(dir_ / "bin");
        target_ = dir_ / "bin" / "vornalith";
        write_file(target_, kInstalled);
        chmod(target_.c_str(), 0755);
        release_ = dir_ / kFileName;
        write_file(release_, kRelease);
        key_ = std::make_unique<MinisignKey>(dir_ / "key");
        ASSERT_TRUE(key_->made());
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The feed offers `served` as `file_name` under `version`, with `signature`.
    void publish(const std::string& version, const std::string& file_name, const std::string& served,
                 const std::string& signature) {
        feed_.route("GET", "/downloads/" + file_name, net_testing::FakeReply::text(200, served, "application/octet-stream"));
        feed_.route("GET", "/downloads/latest.json",
                    net_testing::FakeReply::json(200, R"({"version":")" + version +
                                                          R"(","platforms":{"linux-x86_64":{"url":")" +
                                                          feed_.url("/downloads/" + file_name) + R"(","signature":")" +
                                                          base64_encode(signature) + R"("}}})"));
    }
    Updater updater() {
        UpdaterSettings settings;
        settings.feed_url = feed_.url("/downloads/latest.json");
        settings.public_key = key_->public_key_text();
        settings.current_version = "0.9.16";
        settings.install_target = target_;
        return Updater(settings, std::make_shared<HttpsFetcher>(feed_.net_config()));
    }
    size_t files_in_bin() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(dir_ / "bin"), fs::directory_iterator{}));
    }

    const std::string kInstalled = "#!/bin/sh\necho vornalith 0.9.16\n";
    const std::string kRelease = std::string("#!/bin/sh\necho vornalith 0.9.17\n") + std::string(50000, 'r');
    net_testing::LoopbackTlsServer feed_;
    fs::path dir_, target_, release_;
    std::unique_ptr<MinisignKey> key_;
};

TEST_F(ReleaseChannelTest, ANewerReleaseSignedForItsVersionAndFileIsInstalled) {
    publish("0.9.17", kFileName, kRelease,
            key_->sign(release_, "timestamp:1767139200 version:0.9.17 file:vornalith-0.9.17-linux-x86_64"));
    auto u = updater();
    ASSERT_EQ(*u.check(), R"({"available":true,"configured":true,"version":"0.9.17"})");
    auto installed = u.install();
    ASSERT_TRUE(installed.ok()) << installed.error();
    EXPECT_TRUE(read_file(target_) == kRelease);
    EXPECT_EQ(files_in_bin(), 1u);
}

TEST_F(ReleaseChannelTest, ASignedReleaseOfferedAsAnotherVersionOrFileOrWithAnAlteredCommentIsRefused) {
    MinisignKey other(dir_ / "other-key");
    ASSERT_TRUE(other.made());
    const std::string good = "timestamp:1767139200\tversion:0.9.17\tfile:vornalith-0.9.17-linux-x86_64";
    // The trusted comment edited after signing: the key no longer vouches for it.
    std::string altered = key_->sign(release_, good);
    altered.replace(altered.find("version:0.9.17"), 14, "version:0.9.19");

    struct Case { const char* name; const char* version; std::string file_name; std::string signature; };
    for (const auto& c : {
             Case{"the running release under a newer manifest version", "0.9.17", kFileName,
                  key_->sign(release_, "version:0.9.16 file:vornalith-0.9.17-linux-x86_64")},
             Case{"a newer signature offered under a later version", "0.9.18", kFileName, key_->sign(release_, good)},
             Case{"an older signed version", "0.9.17", kFileName,
                  key_->sign(release_, "version:0.9.15 file:vornalith-0.9.17-linux-x86_64")},
             Case{"a pre-release of the running version", "0.9.17", kFileName,
                  key_->sign(release_, "version:0.9.16-rc.1 file:vornalith-0.9.17-linux-x86_64")},
             Case{"another file name than the download's", "0.9.17", "vornalith-0.9.17-linux-aarch64",
                  key_->sign(release_, good)},
             Case{"a comment without version and file", "0.9.17", kFileName,
                  key_->sign(release_, "timestamp:1767139200\tfile:vornalith")},
             Case{"a version given twice", "0.9.17", kFileName,
                  key_->sign(release_, good + "\tversion:0.9.15")},
             Case{"an altered trusted comment", "0.9.19", kFileName, altered},
             Case{"another key", "0.9.17", kFileName, other.sign(release_, good)},
         }) {
        ASSERT_FALSE(c.signature.empty()) << c.name;
        publish(c.version, c.file_name, kRelease, c.signature);
        auto u = updater();
        ASSERT_TRUE(u.check().ok()) << c.name;
        auto installed = u.install();
        EXPECT_EQ(installed.ok() ? std::string("installed") : installed.error(), kInstallFailed) << c.name;
        EXPECT_TRUE(read_file(target_) == kInstalled) << c.name;
        EXPECT_EQ(files_in_bin(), 1u) << c.name;
        write_file(target_, kInstalled);
    }
}

TEST(SignedRelease, TheTrustedCommentNamesOneVersionAndOneFile) {
    auto r = parse_signed_release("timestamp:1767139200\tversion:1.2.3-rc.1  file:vornalith-1.2.3 hashed");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->version, "1.2.3-rc.1");
    EXPECT_EQ(r->file, "vornalith-1.2.3");
    for (const char* bad : {"", "timestamp:1 file:x", "version:1.2.3", "version:1.2.3 file:", "version: file:x",
                            "version:1.2 file:x", "version:1.2.3 file:x file:y", "version:1.2.3 version:1.2.3 file:x"})
        EXPECT_FALSE(parse_signed_release(bad)) << bad;
}

}  // namespace
}  // namespace vornalith
