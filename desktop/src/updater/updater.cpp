#include "updater/updater.hpp"

#include <cerrno>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "files/atomic_file.hpp"
#include "policy/web_url.hpp"

namespace vornalith {

namespace {

constexpr const char* kCheckFailed = "No se pudo consultar el canal de actualizaciones firmado";
constexpr const char* kInstallFailed = "No se pudo instalar la actualización o su firma no es válida";

// The last segment of the download's path: the file name the signature must name.
std::string download_file_name(const std::string& url) {
    auto parsed = parse_web_url(url);
    if (!parsed) return {};
    auto slash = parsed->path.rfind('/');
    return slash == std::string::npos ? parsed->path : parsed->path.substr(slash + 1);
}

// A release is installed only when its signed trusted comment names the version the manifest
// offers, the file being downloaded, and a version newer than the running one: a validly signed
// older release, or a signed file offered under another version or name, is refused.
bool signed_release_matches(const MinisignSignature& signature, const ReleaseEntry& release, const SemVer& current) {
    auto signed_release = parse_signed_release(signature.trusted_comment);
    if (!signed_release || signed_release->version != release.version) return false;
    if (signed_release->file.empty() || signed_release->file != download_file_name(release.url)) return false;
    auto version = parse_semver(signed_release->version);
    return version && compare_semver(*version, current) > 0;
}

std::filesystem::path running_executable() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path{} : p;
}

}  // namespace

Updater::Updater(UpdaterSettings settings, std::shared_ptr<Fetcher> fetcher)
    : settings_(std::move(settings)), fetcher_(std::move(fetcher)),
      key_(parse_minisign_public_key(settings_.public_key)) {
    if (settings_.install_target.empty()) settings_.install_target = running_executable();
}

Result<std::string> Updater::check() {
    if (!key_) return key_.failure();
    auto current = parse_semver(settings_.current_version);
    if (!current) return fail("Versión de la aplicación no válida");

    std::optional<ReleaseEntry> found;
    auto body = fetcher_->get(settings_.feed_url, kMaxManifestBytes);
    if (!body) return fail(kCheckFailed);
    auto entry = parse_release_manifest(*body, settings_.platform);
    if (!entry) return fail(kCheckFailed);
    if (entry->has_value() && compare_semver(*parse_semver((*entry)->version), *current) > 0)
        found = std::move(*entry);

    nlohmann::ordered_json reply;
    reply["available"] = found.has_value();
    reply["configured"] = true;
    reply["version"] = found ? nlohmann::ordered_json(found->version) : nlohmann::ordered_json(nullptr);
    {
        std::lock_guard lock(pending_mutex_);
        pending_ = std::move(found);
    }
    return reply.dump();
}

Status Updater::install() {
    std::optional<ReleaseEntry> release;
    {
        std::lock_guard lock(pending_mutex_);
        release.swap(pending_);
    }
    if (!release) return fail("Primero comprueba las actualizaciones");
    if (!key_) return fail(kInstallFailed);

    auto signature = parse_minisign_signature(release->signature);
    if (!signature) return fail(kInstallFailed);
    // The trusted comment is judged before the download, once the key has vouched for it.
    auto current = parse_semver(settings_.current_version);
    if (!current || !verify_minisign_trusted_comment(*key_, *signature) ||
        !signed_release_matches(*signature, *release, *current))
        return fail(kInstallFailed);

    const auto& target = settings_.install_target;
    if (target.empty()) return fail(kInstallFailed);
    // The download lands beside the installed file, so the final rename stays on one file system.
    std::string temp = (target.parent_path() / ("." + target.filename().string() + ".update-XXXXXX")).string();
    int fd = mkstemp(temp.data());
    if (fd < 0) return fail(kInstallFailed);
    auto downloaded = fetcher_->download(release->url, fd, settings_.max_download_bytes);
    bool flushed = fsync(fd) == 0;
    close(fd);
    if (!downloaded || !flushed || !verify_minisign_file(*key_, *signature, temp)) {
        unlink(temp.c_str());
        return fail(kInstallFailed);
    }
    if (!replace_file_with(temp, target, 0755)) return fail(kInstallFailed);
    return {};
}

}  // namespace vornalith
