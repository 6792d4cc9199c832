#pragma once
// Texts that hold credentials, shared by the connectors that keep tokens in the secret store: the
// JSON field of a secret, the decoding of a text that holds one, and the stored token pair.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "json/decode.hpp"
#include "json/reader.hpp"
#include "secrets/secret_buffer.hpp"

namespace vornalith {

// A token pair as a connector keeps it in the secret store:
// {"access_token","refresh_token","expires_at"} in this order, compact. Both texts zero themselves.
struct StoredTokens {
    SecretBuffer access_token;
    SecretBuffer refresh_token;
    std::int64_t expires_at = 0;  // milliseconds since 1970

    StoredTokens() = default;
    StoredTokens(SecretBuffer access, SecretBuffer refresh, std::int64_t expires);
    StoredTokens(std::string_view access, std::string_view refresh, std::int64_t expires);
};

// Zeroes every text and member name of a tree the reader made from a credential text.
void wipe_tree(json::Node& node) noexcept;

// The stored record of a token pair: {"access_token":…,"refresh_token":…,"expires_at":…}. Written
// by hand so no copy of the texts is left outside the buffer the caller zeroes.
std::string token_record_text(std::string_view access_token, std::string_view refresh_token, std::int64_t expires_at);
std::string token_record_text(const StoredTokens& tokens);

// The reader's message with the texts it quotes from a value ("string \"…\"") left out, so a
// credential in a malformed reply or record never reaches an error text.
std::string redact_quoted_texts(std::string_view message);

// json::decode_text for texts that hold credentials: the same rules and messages (without quoted
// texts), and the tree the reader made is zeroed afterwards.
template <class T>
Result<T> decode_secret_text(std::string_view text) {
    json::TextTree tree = json::read_tree(text);
    json::DecodeContext ctx;
    if (tree.error) ctx.syntax = &*tree.error;
    std::optional<std::string> error;
    std::optional<T> value;
    try {
        value.emplace(json::Codec<T>::decode(tree.root, ctx));
        if (tree.error) error = tree.error->message + json::position_suffix(tree.error->position);
    } catch (const json::DecodeFailure& failure) {
        error = json::failure_text(failure);
    }
    wipe_tree(tree.root);
    if (error) return fail(redact_quoted_texts(*error));
    return std::move(*value);
}

// The same, for a caller whose users are told `refused` in place of the reader's message.
template <class T>
Result<T> decode_secret_text(std::string_view text, std::string_view refused) {
    Result<T> decoded = decode_secret_text<T>(text);
    if (!decoded) return fail(std::string(refused));
    return decoded;
}

}  // namespace vornalith

namespace vornalith::json {

// A secret field of a record: a JSON string copied straight into a zeroing buffer. Records that
// hold one are never written through the generic encoder.
template <>
struct Codec<SecretBuffer> {
    static SecretBuffer decode(const Node& node, const DecodeContext& ctx) {
        check_readable(node, ctx);
        if (node.kind != Node::Kind::String) throw_invalid_type(node, "a string", ctx);
        return SecretBuffer(node.text);
    }
};

// Keys in any order, others ignored.
template <>
struct Record<StoredTokens> {
    static constexpr std::string_view name = "Tokens";
    static constexpr bool ignore_unknown = true;
    static auto fields() {
        return std::make_tuple(required("access_token", &StoredTokens::access_token),
                               required("refresh_token", &StoredTokens::refresh_token),
                               required("expires_at", &StoredTokens::expires_at));
    }
};

}  // namespace vornalith::json
