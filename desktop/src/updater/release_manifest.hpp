#pragma once
// The update feed's release manifest and the version rule that decides whether it is newer.
//
//   {"version": "0.9.17", "notes": "…", "pub_date": "…",
//    "platforms": {"linux-x86_64": {"url": "https://…", "signature": "<Base64 of the .minisig text>"}}}
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace vornalith {

struct SemVer {
    unsigned long long major = 0, minor = 0, patch = 0;
    std::vector<std::string> pre;  // pre-release identifiers; empty for a release
};

// "MAJOR.MINOR.PATCH[-pre][+build]", with a leading "v" tolerated.
std::optional<SemVer> parse_semver(std::string_view text);
// Precedence by the semantic-versioning rules (build metadata ignored).
int compare_semver(const SemVer& a, const SemVer& b);

struct ReleaseEntry {
    std::string version;
    std::string url;
    std::string signature;  // the text of the .minisig file
};

inline constexpr size_t kMaxManifestBytes = 64 * 1024;

// The release for `platform`, or none when the manifest lists nothing for it. Fails on anything
// malformed: not an object, a bad version, a missing or non-https url, a signature that is not
// Base64.
Result<std::optional<ReleaseEntry>> parse_release_manifest(std::string_view body, std::string_view platform);

}  // namespace vornalith
