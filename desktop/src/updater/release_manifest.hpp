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

// What a release's signature vouches for beside the file's bytes, read from its trusted comment:
// "key:value" fields separated by tabs or blanks, among them the release's version and the name
// of its file; other fields (minisign's timestamp, say) are left alone:
//   timestamp:1767139200 version:0.9.17 file:vornalith-0.9.17-linux-x86_64
struct SignedRelease {
    std::string version;
    std::string file;
};

// None when version or file is missing, given twice or empty, or the version is no semantic
// version.
std::optional<SignedRelease> parse_signed_release(std::string_view trusted_comment);

// The release for `platform`, or none when the manifest lists nothing for it. Fails on anything
// malformed: not an object, a bad version, a missing or non-https url, a signature that is not
// Base64.
Result<std::optional<ReleaseEntry>> parse_release_manifest(std::string_view body, std::string_view platform);

}  // namespace vornalith
