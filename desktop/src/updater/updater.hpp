#pragma once
// The updater behind update_check and update_install: it reads the release manifest from the
// update feed, remembers the newer release it found, and installs it only after its minisign
// signature has verified against the build's release key and the signed version and file name
// (the signature's trusted comment) match the manifest, the download and a version newer than
// the running one; the verified file then replaces the installed program in one rename.
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "updater/minisign.hpp"
#include "updater/release_channel.hpp"
#include "updater/release_manifest.hpp"

namespace vornalith {

inline constexpr std::string_view kUpdateFeedUrl = "https://vornalith.app/downloads/latest.json";

// How the updater reaches the network; the real one is HttpsFetcher.
class Fetcher {
public:
    virtual ~Fetcher() = default;
    // The body of a 200 reply, at most max_bytes long.
    virtual Result<std::string> get(const std::string& url, size_t max_bytes) = 0;
    // The body of a 200 reply streamed into the open file `fd`.
    virtual Status download(const std::string& url, int fd, size_t max_bytes) = 0;
};

struct UpdaterSettings {
    std::string feed_url = std::string(kUpdateFeedUrl);
    std::string public_key = std::string(kReleasePublicKey);
    std::string current_version = std::string(kAppVersion);
    std::string platform = "linux-x86_64";
    std::filesystem::path install_target;  // empty: the running executable
    size_t max_download_bytes = 512u * 1024 * 1024;
};

class Updater {
public:
    Updater(UpdaterSettings settings, std::shared_ptr<Fetcher> fetcher);

    // The UpdateCheckReply as JSON text: {"available":…,"configured":true,"version":…}.
    Result<std::string> check();
    // Takes the pending release (always, also when the install then fails) and installs it.
    Status install();

private:
    UpdaterSettings settings_;
    std::shared_ptr<Fetcher> fetcher_;
    Result<MinisignPublicKey> key_;
    std::mutex pending_mutex_;
    std::optional<ReleaseEntry> pending_;
};

}  // namespace vornalith
