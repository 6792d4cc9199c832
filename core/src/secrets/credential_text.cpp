/*
 * Writes token pairs as JSON text and cleans up what decoding a credential leaves behind.
 * decode_secret_text wipes the parsed tree on success and on a decode failure, then passes any
 * error message through the redaction here.
 */
#include "secrets/credential_text.hpp"

#include <algorithm>
#include <utility>

#include "json/writer.hpp"

namespace vornalith {

void wipe_tree(json::Node& node) noexcept {
    // Clears the text whatever the node's kind, then descends through array items and object
    // members.
    secure_clear(node.text);
    for (auto& item : node.items) wipe_tree(item);
    for (auto& member : node.members) {
        secure_clear(member.key);
        wipe_tree(member.value);
    }
}

StoredTokens::StoredTokens(SecretBuffer access, SecretBuffer refresh, std::int64_t expires)
    : access_token(std::move(access)), refresh_token(std::move(refresh)), expires_at(expires) {}

StoredTokens::StoredTokens(std::string_view access, std::string_view refresh, std::int64_t expires)
    : access_token(access), refresh_token(refresh), expires_at(expires) {}

std::string token_record_text(const StoredTokens& tokens) {
    return token_record_text(tokens.access_token.view(), tokens.refresh_token.view(), tokens.expires_at);
}

std::string token_record_text(std::string_view access_token, std::string_view refresh_token, std::int64_t expires_at) {
    std::string out;
    // Room for the longest escapes, so the text never moves and leaves a copy behind.
    out.reserve(64 + 6 * (access_token.size() + refresh_token.size()));
    out += "{\"access_token\":";
    json::append_quoted(out, access_token);
    out += ",\"refresh_token\":";
    json::append_quoted(out, refresh_token);
    out += ",\"expires_at\":";
    out += std::to_string(expires_at);
    out += '}';
    return out;
}

std::string redact_quoted_texts(std::string_view message) {
    // The reader describes a found string as: string "<its text, escaped>".
    static constexpr std::string_view kMark = "string \"";
    std::string out;
    std::size_t i = 0;
    while (i < message.size()) {
        std::size_t at = message.find(kMark, i);
        if (at == std::string_view::npos) {
            out.append(message.substr(i));
            break;
        }
        // The length stops one short of the mark's end, leaving out the opening quote: 'got string
        // "ab" here' becomes 'got string here'.
        out.append(message.substr(i, at + kMark.size() - 1 - i));  // keep "string "
        out.pop_back();                                          // and drop the blank
        std::size_t j = at + kMark.size();
        while (j < message.size() && message[j] != '"') j += message[j] == '\\' ? 2 : 1;
        // A backslash skips two characters, so an escaped quote does not end the text. Without a
        // closing quote everything to the end is dropped, and the clamp keeps i within the message
        // when j has run past it.
        i = std::min(j + 1, message.size());
    }
    return out;
}

}  // namespace vornalith
