#include "obs/auth.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <array>
#include <memory>

namespace vornalith {

namespace {

using Digest = std::array<unsigned char, SHA256_DIGEST_LENGTH>;
// Base64 of 32 bytes: 44 characters and the terminating zero EVP_EncodeBlock writes.
using Base64Digest = std::array<unsigned char, 4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1>;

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

Base64Digest base64(const Digest& digest) {
    Base64Digest out{};
    EVP_EncodeBlock(out.data(), digest.data(), int(digest.size()));
    return out;
}

std::string_view text_of(const Base64Digest& encoded) {
    return {reinterpret_cast<const char*>(encoded.data()), encoded.size() - 1};
}

}  // namespace

std::string obs_auth_string(std::string_view password, std::string_view salt, std::string_view challenge) {
    Digest secret_digest = sha256_of_two(password, salt);
    Base64Digest secret = base64(secret_digest);
    Digest answer_digest = sha256_of_two(text_of(secret), challenge);
    Base64Digest answer = base64(answer_digest);
    std::string result(text_of(answer));
    OPENSSL_cleanse(secret_digest.data(), secret_digest.size());
    OPENSSL_cleanse(secret.data(), secret.size());
    OPENSSL_cleanse(answer_digest.data(), answer_digest.size());
    OPENSSL_cleanse(answer.data(), answer.size());
    return result;
}

}  // namespace vornalith
