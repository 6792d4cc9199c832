#pragma once
// Minisign public keys and signatures (Ed25519; "Ed" signs the file itself, "ED" signs its
// BLAKE2b-512 digest), checked with OpenSSL.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "json/base64.hpp"

namespace vornalith {

struct MinisignPublicKey {
    std::array<uint8_t, 8> key_id{};
    std::array<uint8_t, 32> key{};
};

// Accepts the Base64 text of a whole public-key file (comment line and key line), or the key
// line alone.
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view base64_text);

struct MinisignSignature {
    bool prehashed = true;  // "ED"
    std::array<uint8_t, 8> key_id{};
    std::array<uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<uint8_t, 64> global_signature{};
};

// The text of a .minisig file: untrusted comment, signature line, trusted comment, global
// signature line.
Result<MinisignSignature> parse_minisign_signature(std::string_view text);

// Checks the signature of the file at `path` and the global signature over the trusted comment.
Status verify_minisign_file(const MinisignPublicKey& key, const MinisignSignature& signature,
                            const std::filesystem::path& path);
Status verify_minisign_bytes(const MinisignPublicKey& key, const MinisignSignature& signature,
                             std::string_view bytes);
// Checks only the global signature: that `key` vouches for the trusted comment. Needs no file,
// so what the comment says can be judged before anything is downloaded.
Status verify_minisign_trusted_comment(const MinisignPublicKey& key, const MinisignSignature& signature);

// Strict Base64 (standard alphabet, padding required); nothing on any stray character.
Result<std::string> base64_decode_strict(std::string_view text);

}  // namespace vornalith
