/*
 * Reads the update manifest and the signed release fields, and orders versions.
 * parse_release_manifest picks one platform's entry out of the JSON and decodes its signature to
 * text; parse_signed_release reads the version and file name from a trusted comment. Both accept a
 * version only if parse_semver does, so callers can parse it again and pass it to compare_semver.
 * The functions hold no state, and malformed input comes back as a failure or an empty optional.
 */
#include "updater/release_manifest.hpp"

#include <cctype>
#include <charconv>
#include <nlohmann/json.hpp>

#include "policy/web_url.hpp"
#include "updater/minisign.hpp"

namespace vornalith {

namespace {

// Accepts "0" and "10" but not "", "01", "1a" or a number too large for unsigned long long. The
// end pointer is compared because from_chars stops quietly at the first non-digit.
std::optional<unsigned long long> numeric(std::string_view s) {
    if (s.empty() || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    unsigned long long v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

// Empty parts are kept: "1..2" gives "1", "" and "2", and empty text gives one empty part. The
// callers' checks then refuse them, so doubled or trailing dots do not slip through.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t i = 0; i <= s.size(); ++i)
        if (i == s.size() || s[i] == sep) {
            parts.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    return parts;
}

bool identifier_ok(std::string_view id) {
    if (id.empty()) return false;
    for (char c : id)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
    return true;
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
    if (!text.empty() && text[0] == 'v') text.remove_prefix(1);
    // Build metadata is cut off first because it may contain a dash: in "1.0.0+a-b" the dash must
    // not start a pre-release.
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        for (auto id : split(text.substr(plus + 1), '.'))
            if (!identifier_ok(id)) return std::nullopt;
        text = text.substr(0, plus);
    }
    SemVer v;
    // The first dash starts the pre-release, and later ones belong to it: "1.0.0-rc-1" has the
    // single identifier "rc-1".
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        for (auto id : split(text.substr(dash + 1), '.')) {
            if (!identifier_ok(id)) return std::nullopt;
            if (id.find_first_not_of("0123456789") == std::string_view::npos && !numeric(id))
                return std::nullopt;
            v.pre.emplace_back(id);
        }
        text = text.substr(0, dash);
    }
    auto core = split(text, '.');
    if (core.size() != 3) return std::nullopt;
    auto a = numeric(core[0]), b = numeric(core[1]), c = numeric(core[2]);
    if (!a || !b || !c) return std::nullopt;
    v.major = *a;
    v.minor = *b;
    v.patch = *c;
    return v;
}

int compare_semver(const SemVer& a, const SemVer& b) {
    auto cmp = [](auto x, auto y) { return x < y ? -1 : x > y ? 1 : 0; };
    if (int c = cmp(a.major, b.major)) return c;
    if (int c = cmp(a.minor, b.minor)) return c;
    if (int c = cmp(a.patch, b.patch)) return c;
    // A release ranks above its own pre-releases: for 1.0.0 against 1.0.0-rc this compares true
    // with false and gives 1. Two releases give 0.
    if (a.pre.empty() || b.pre.empty()) return cmp(a.pre.empty(), b.pre.empty());
    for (size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i) {
        auto na = numeric(a.pre[i]), nb = numeric(b.pre[i]);
        // Numbers compare by value, so rc.2 comes before rc.10, where text order would reverse
        // them. A number ranks below a text identifier, and two texts compare by character.
        int c = na && nb ? cmp(*na, *nb) : na ? -1 : nb ? 1 : cmp(a.pre[i], b.pre[i]);
        if (c) return c;
    }
    // When the shared identifiers are equal, the longer list wins: rc comes before rc.1.
    return cmp(a.pre.size(), b.pre.size());
}

std::optional<SignedRelease> parse_signed_release(std::string_view comment) {
    std::optional<std::string> version, file;
    size_t i = 0;
    while (i < comment.size()) {
        if (comment[i] == ' ' || comment[i] == '\t') {
            ++i;
            continue;
        }
        size_t end = comment.find_first_of(" \t", i);
        if (end == std::string_view::npos) end = comment.size();
        auto field = comment.substr(i, end - i);
        i = end;
        // The first colon ends the name, so a value may contain more of them: "file:a:b" gives
        // "a:b". Words without a colon are skipped.
        auto colon = field.find(':');
        if (colon == std::string_view::npos) continue;
        auto name = field.substr(0, colon);
        auto value = std::string(field.substr(colon + 1));
        auto* slot = name == "version" ? &version : name == "file" ? &file : nullptr;
        if (!slot) continue;
        if (slot->has_value() || value.empty()) return std::nullopt;
        *slot = std::move(value);
    }
    if (!version || !file || !parse_semver(*version)) return std::nullopt;
    return SignedRelease{std::move(*version), std::move(*file)};
}

Result<std::optional<ReleaseEntry>> parse_release_manifest(std::string_view body, std::string_view platform) {
    const auto bad = fail("Manifiesto de actualización no válido");
    if (body.size() > kMaxManifestBytes) return bad;
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(body);
    } catch (const std::exception&) {
        return bad;
    }
    if (!doc.is_object()) return bad;
    auto version = doc.find("version");
    if (version == doc.end() || !version->is_string() || !parse_semver(version->get<std::string>()))
        return bad;
    auto platforms = doc.find("platforms");
    if (platforms == doc.end() || !platforms->is_object()) return bad;
    auto entry = platforms->find(std::string(platform));
    // An unlisted platform is a success with no entry, which lets the caller tell "no update here"
    // from a broken manifest.
    if (entry == platforms->end()) return std::optional<ReleaseEntry>{};
    if (!entry->is_object()) return bad;
    auto url = entry->find("url");
    auto signature = entry->find("signature");
    if (url == entry->end() || !url->is_string() || signature == entry->end() || !signature->is_string())
        return bad;
    auto parsed_url = parse_web_url(url->get<std::string>());
    if (!parsed_url || parsed_url->scheme != "https" || parsed_url->host.empty()) return bad;
    auto signature_text = base64_decode_strict(signature->get<std::string>());
    if (!signature_text) return bad;
    // The version keeps its original spelling, since the installer compares it as text with the
    // signed one: "v1.0.0" and "1.0.0" would not match. The signature is only Base64-decoded here;
    // its layout and validity are checked at install.
    return std::optional<ReleaseEntry>(
        ReleaseEntry{version->get<std::string>(), parsed_url->serialize(), std::move(signature_text).value()});
}

}  // namespace vornalith
