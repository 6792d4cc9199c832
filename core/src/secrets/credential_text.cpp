#include "secrets/credential_text.hpp"

#include "json/writer.hpp"
#include "secrets/secret_buffer.hpp"

#include <utility>

namespace vornalith {

void wipe_tree(json::Node& node) noexcept {
    secure_clear(node.text);
    for (auto& item : node.items) wipe_tree(item);
    for (auto& member : node.members) {
        secure_clear(member.key);
        wipe_tree(member.value);
    }
}

StoredTokens::StoredTokens(std::string access, std::string refresh, std::int64_t expires)
    : access_token(std::move(access)), refresh_token(std::move(refresh)), expires_at(expires) {}

StoredTokens::StoredTokens(StoredTokens&& other) noexcept { *this = std::move(other); }

StoredTokens& StoredTokens::operator=(StoredTokens&& other) noexcept {
    if (this != &other) {
        move_secret(access_token, other.access_token);
        move_secret(refresh_token, other.refresh_token);
        expires_at = std::exchange(other.expires_at, 0);
    }
    return *this;
}

StoredTokens::~StoredTokens() {
    secure_clear(access_token);
    secure_clear(refresh_token);
}

std::string token_record_text(const StoredTokens& tokens) {
    return token_record_text(tokens.access_token, tokens.refresh_token, tokens.expires_at);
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
