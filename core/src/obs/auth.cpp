#include "obs/auth.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <array>
#include <memory>

#include "json/base64.hpp"
#include "secrets/secret_buffer.hpp"

namespace vornalith {

namespace {

using Digest = std::array<std::uint8_t, SHA256_DIGEST_LENGTH>;

// SHA-256 of `first` immediately followed by `second`, without joining them in one buffer.
Digest sha256_of_two(std::string_view first, std::string_view second) {
    Digest digest{};
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned int length = 0;
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), first.data(), first.size()) != 1 ||
        EVP_DigestUpdate(ctx.get(), second.data(), second.size()) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) != 1) {
        // Only an allocation failure inside OpenSSL gets here; an all-zero digest then makes OBS
        // refuse the Identify, which reports as a rejected authentication.
        OPENSSL_cleanse(digest.data(), digest.size());
    }
    return digest;
}

}  // namespace

std::string obs_auth_string(std::string_view password, std::string_view salt, std::string_view challenge) {
    Digest secret_digest = sha256_of_two(password, salt);
    std::string secret = base64_encode(secret_digest);
    Digest answer_digest = sha256_of_two(secret, challenge);
    std::string result = base64_encode(answer_digest);
    OPENSSL_cleanse(secret_digest.data(), secret_digest.size());
    OPENSSL_cleanse(answer_digest.data(), answer_digest.size());
    secure_clear(secret);
    return result;
}

}  // namespace vornalith
