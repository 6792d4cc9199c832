#include "policy/page_policy.hpp"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

namespace vornalith {

std::string content_security_policy(std::span<const std::string> script_hashes) {
    std::string script_src = "script-src 'self'";
    for (const auto& h : script_hashes) script_src += " " + h;
    return "default-src 'self'; " + script_src +
           "; style-src 'self' 'unsafe-inline'; img-src 'self' blob: data:; media-src 'self' blob:; "
           "connect-src 'none'; object-src 'none'; base-uri 'self'; frame-src 'none'; "
           "form-action 'none'";
}

namespace {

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
    std::string lowered(html);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    size_t pos = 0;
    while ((pos = lowered.find("<head", pos)) != std::string::npos) {
        char next = pos + 5 < lowered.size() ? lowered[pos + 5] : '\0';
        if (next == '>' || next == ' ' || next == '\t' || next == '\n' || next == '\r' || next == '/') {
            size_t end = lowered.find('>', pos);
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

std::string content_type_for(std::string_view path) {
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
            if (it != prefs.end() && it->is_boolean() && !it->get<bool>()) return CloseAction::close;
        }
    } catch (const std::exception&) {
    }
    return CloseAction::hide;
}

}  // namespace vornalith
