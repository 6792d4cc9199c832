#pragma once
// The obs-websocket 5 authentication string of the Identify message.
#include <string>
#include <string_view>

namespace vornalith {

// Base64(SHA-256(Base64(SHA-256(password + salt)) + challenge)), standard alphabet with padding
// (44 characters). Keeps no copy of the password or of the intermediate secret.
std::string obs_auth_string(std::string_view password, std::string_view salt, std::string_view challenge);

}  // namespace vornalith
