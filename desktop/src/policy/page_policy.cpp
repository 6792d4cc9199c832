/*
 * Builds the page's content security policy, rewrites HTML to carry it and to give stylesheet
 * links a query, and maps file extensions to content types and preferences to a close action. Both
 * HTML rewriters search a lowered copy and cut the original at the same offsets. That works
 * because lowering goes byte by byte and keeps the length.
 */
#include "policy/page_policy.hpp"

#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>
#include <nlohmann/json.hpp>

namespace vornalith {

// Each hash is added as it stands, so it must already be a complete source expression with its
// single quotes, such as 'sha256-…'.
std::string content_security_policy(std::span<const std::string> script_hashes) {
    std::string script_src = "script-src 'self'";
    for (const auto& h : script_hashes) script_src += " " + h;
    return "default-src 'self'; " + script_src +
           "; style-src 'self' 'unsafe-inline'; img-src 'self' blob: data:; media-src 'self' blob:; "
           "connect-src 'none'; object-src 'none'; base-uri 'self'; frame-src 'none'; "
           "form-action 'none'";
}

namespace {

std::string ascii_lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Escapes for an attribute in double quotes. Single quotes stay as they are, which keeps policy
// words such as 'self' readable in the page source.
std::string html_attribute_escape(std::string_view s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace

std::string with_policy_meta(std::string_view html, std::string_view policy) {
    std::string meta = "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
                       html_attribute_escape(policy) + "\">";
    const std::string lowered = ascii_lowered(html);
    size_t pos = 0;
    while ((pos = lowered.find("<head", pos)) != std::string::npos) {
        // The character after "<head" tells the tag from longer names: in "<header>" it is "e", so
        // the search goes on behind it.
        char next = pos + 5 < lowered.size() ? lowered[pos + 5] : '\0';
        if (next == '>' || next == ' ' || next == '\t' || next == '\n' || next == '\r' || next == '/') {
            size_t end = lowered.find('>', pos);
            // A head tag that never closes is treated like a missing one, and the policy goes in
            // front of the page.
            if (end == std::string::npos) break;
            std::string out(html.substr(0, end + 1));
            out += meta;
            out += html.substr(end + 1);
            return out;
        }
        pos += 5;
    }
    return meta + std::string(html);
}

namespace {

// The value of attribute `name` in one start tag (its lowered text, from "<" to before ">"):
// where it begins and ends, quoted or not; nothing when the tag has no such attribute.
std::optional<std::pair<std::size_t, std::size_t>> attribute_value(std::string_view tag, std::string_view name) {
    auto space = [&](std::size_t i) { return i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i])); };
    // Walks the attributes from left to right and returns offsets within the tag. In <link
    // rel="stylesheet" href="a.css" the value of rel is {11, 21} and that of href is {29, 34},
    // both without their quotes.
    std::size_t i = tag.find_first_of(" \t\n\r\f/");  // past the tag's name
    while (i != std::string_view::npos && i < tag.size()) {
        while (space(i) || (i < tag.size() && tag[i] == '/')) ++i;
        const std::size_t name_at = i;
        while (i < tag.size() && !space(i) && tag[i] != '=' && tag[i] != '/') ++i;
        const std::string_view attribute = tag.substr(name_at, i - name_at);
        if (attribute.empty()) break;
        while (space(i)) ++i;
        // An attribute without "=" gets an empty range, and the walk goes on with the next name.
        std::pair<std::size_t, std::size_t> value{i, i};
        if (i < tag.size() && tag[i] == '=') {
            ++i;
            while (space(i)) ++i;
            if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
                const std::size_t close = tag.find(tag[i], i + 1);
                // A ">" inside a quoted value makes the caller cut the tag there, so the closing
                // quote is missing. The answer is then "not found", and the link stays unchanged.
                if (close == std::string_view::npos) return std::nullopt;
                value = {i + 1, close};
                i = close + 1;
            } else {
                // An unquoted value ends only at white space, so the slashes of a path belong to
                // it.
                value.first = i;
                while (i < tag.size() && !space(i)) ++i;
                value.second = i;
            }
        }
        if (attribute == name) return value;
    }
    return std::nullopt;
}

// True when the space-separated list `list` holds `token`.
bool has_token(std::string_view list, std::string_view token) {
    // Compares whole words: "alternate stylesheet" holds "stylesheet", but "stylesheets" does not.
    std::size_t at = 0;
    while (at < list.size()) {
        while (at < list.size() && std::isspace(static_cast<unsigned char>(list[at]))) ++at;
        std::size_t end = at;
        while (end < list.size() && !std::isspace(static_cast<unsigned char>(list[end]))) ++end;
        if (list.substr(at, end - at) == token) return true;
        at = end;
    }
    return false;
}

}  // namespace

std::string with_document_stylesheets(std::string_view html, std::uint64_t document) {
    const std::string lowered = ascii_lowered(html);
    const std::string query = "document=" + std::to_string(document);
    std::string out;
    // Everything of html before this offset is already in out. A skipped link leaves it alone, so
    // its text is copied with the next piece or by the last append.
    std::size_t copied = 0;
    for (std::size_t at = lowered.find("<link"); at != std::string::npos; at = lowered.find("<link", at + 5)) {
        const std::size_t end = lowered.find('>', at);
        if (end == std::string::npos) break;
        const std::string_view tag = std::string_view(lowered).substr(at, end - at);
        const auto rel = attribute_value(tag, "rel");
        const auto href = attribute_value(tag, "href");
        if (!rel || !href || !has_token(tag.substr(rel->first, rel->second - rel->first), "stylesheet")) continue;
        const std::string_view url = tag.substr(href->first, href->second - href->first);
        // A query added at the end would fall into the fragment after "#", so such addresses are
        // left alone.
        if (url.empty() || url.find('#') != std::string_view::npos) continue;
        out.append(html.substr(copied, at + href->second - copied));
        // For document 7, "a.css" becomes "a.css?document=7" and "a.css?v=2" becomes
        // "a.css?v=2&amp;document=7". The ampersand is escaped because it stands inside an
        // attribute.
        out += url.find('?') == std::string_view::npos ? "?" : "&amp;";
        out += query;
        copied = at + href->second;
    }
    out.append(html.substr(copied));
    return out;
}

std::string content_type_for(std::string_view path) {
    // The last dot counts, so "app.min.JS" gives "js". A name without a dot ends at the general
    // binary type.
    auto dot = path.rfind('.');
    std::string ext = dot == std::string_view::npos ? "" : std::string(path.substr(dot + 1));
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == "html" || ext == "htm") return "text/html";
    if (ext == "js" || ext == "mjs") return "text/javascript";
    if (ext == "css") return "text/css";
    if (ext == "json" || ext == "map") return "application/json";
    if (ext == "svg") return "image/svg+xml";
    if (ext == "png") return "image/png";
    if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
    if (ext == "webp") return "image/webp";
    if (ext == "gif") return "image/gif";
    if (ext == "ico") return "image/x-icon";
    if (ext == "woff2") return "font/woff2";
    if (ext == "woff") return "font/woff";
    if (ext == "wasm") return "application/wasm";
    if (ext == "txt") return "text/plain";
    return "application/octet-stream";
}

CloseAction decide_close(bool read_ok, std::string_view preferences_json) {
    if (!read_ok) return CloseAction::hide;
    try {
        auto prefs = nlohmann::json::parse(preferences_json);
        if (prefs.is_object()) {
            auto it = prefs.find("close_to_tray");
            // The type is tested before get<bool>, which throws for other types. A 0 or the string
            // "false" therefore hides the window, as do missing and unreadable preferences.
            if (it != prefs.end() && it->is_boolean() && !it->get<bool>()) return CloseAction::close;
        }
    } catch (const std::exception&) {
    }
    return CloseAction::hide;
}

}  // namespace vornalith
