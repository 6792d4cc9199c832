#pragma once
// Texts that hold credentials, shared by the connectors that keep tokens in the secret store.
#include <cstdint>
#include <string>
#include <string_view>

#include "json/decode.hpp"
#include "json/reader.hpp"

namespace vornalith {

// A token pair as a connector keeps it in the secret store:
// {"access_token","refresh_token","expires_at"} in this order, compact. Both texts are zeroed over
// their whole capacity when the record is moved from or released; it is never copied.
struct StoredTokens {
    std::string access_token;
    std::string refresh_token;
    std::int64_t expires_at = 0;  // milliseconds since 1970

    StoredTokens() = default;
    StoredTokens(std::string access, std::string refresh, std::int64_t expires);
    StoredTokens(StoredTokens&& other) noexcept;
    StoredTokens& operator=(StoredTokens&& other) noexcept;
    StoredTokens(const StoredTokens&) = delete;
    StoredTokens& operator=(const StoredTokens&) = delete;
    ~StoredTokens();
};

// Zeroes every text and member name of a tree the reader made from a credential text.
void wipe_tree(json::Node& node) noexcept;

// The stored record of a token pair: {"access_token":…,"refresh_token":…,"expires_at":…}. Written
// by hand so no copy of the texts is left outside the buffer the caller zeroes.
std::string token_record_text(std::string_view access_token, std::string_view refresh_token, std::int64_t expires_at);
std::string token_record_text(const StoredTokens& tokens);

}  // namespace vornalith

namespace vornalith::json {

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
