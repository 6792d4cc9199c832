#pragma once
// Texts that hold credentials, shared by the connectors that keep tokens in the secret store.
#include <cstdint>
#include <string>
#include <string_view>

#include "json/reader.hpp"

namespace vornalith {

// Zeroes every text and member name of a tree the reader made from a credential text.
void wipe_tree(json::Node& node) noexcept;

// The stored record of a token pair: {"access_token":…,"refresh_token":…,"expires_at":…}. Written
// by hand so no copy of the texts is left outside the buffer the caller zeroes.
std::string token_record_text(std::string_view access_token, std::string_view refresh_token, std::int64_t expires_at);

}  // namespace vornalith
