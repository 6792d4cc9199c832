#include "secrets/credential_text.hpp"

#include "json/writer.hpp"
#include "secrets/secret_buffer.hpp"

namespace vornalith {

void wipe_tree(json::Node& node) noexcept {
    secure_clear(node.text);
    for (auto& item : node.items) wipe_tree(item);
    for (auto& member : node.members) {
        secure_clear(member.key);
        wipe_tree(member.value);
    }
}

std::string token_record_text(std::string_view access_token, std::string_view refresh_token, std::int64_t expires_at) {
    std::string out = "{\"access_token\":";
    out += json::quote(access_token);
    out += ",\"refresh_token\":";
    out += json::quote(refresh_token);
    out += ",\"expires_at\":";
    out += std::to_string(expires_at);
    out += '}';
    return out;
}

}  // namespace vornalith
