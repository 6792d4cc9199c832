/*
 * Parses minisign keys and signatures and verifies them with OpenSSL's Ed25519. The parsers turn
 * text into fixed-size arrays, and the verify functions take those structs, so parsing comes
 * first. A full check covers two signatures: one over the file or its digest, then the global one,
 * which ties the trusted comment to the first. The comment-only check runs just the second, which
 * lets a caller judge the comment before it has the file. No state is kept between calls.
 */
#include "updater/minisign.hpp"

#include "json/base64.hpp"

#include <cstring>
#include <fstream>
#include <memory>
#include <openssl/evp.h>
#include <vector>

namespace vornalith {

namespace {

const Error kBadKey = fail("Clave pública de actualizaciones no válida");
const Error kBadSignature = fail("Firma de la actualización no válida");

// A final newline adds no extra line, while blank lines count: "a\nb\n" gives two lines and
// "a\nb\n\n" gives three. The parsers rely on this for their exact line counts. The views point
// into the text, which must outlive them.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        auto line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// `sig` must point to 64 readable bytes. EVP_DigestVerify can return 0 or a negative value on
// failure, so only exactly 1 counts as valid. Ed25519 takes no separate digest, hence the null
// digest argument at init.
bool ed25519_verify(const std::array<uint8_t, 32>& key, const uint8_t* sig, std::string_view message) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()), EVP_PKEY_free);
    if (!pkey) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
    return EVP_DigestVerify(ctx.get(), sig, 64, reinterpret_cast<const uint8_t*>(message.data()),
                            message.size()) == 1;
}

}  // namespace

Result<std::string> base64_decode_strict(std::string_view text) {
    // Keys and signatures are never empty; the shared decoder accepts the empty text.
    if (text.empty()) return fail(std::string(kInvalidBase64Message));
    return base64_decode_text(text);
}

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view base64_text) {
    std::string key_line(base64_text);
    // A bare key line holds 42 bytes, which Base64 writes as 42 / 3 * 4 = 56 characters. Text of
    // another length is taken as a whole encoded key file, whose second line is the key line.
    if (base64_text.size() != 56) {
        auto file = base64_decode_strict(base64_text);
        if (!file) return kBadKey;
        auto lines = split_lines(*file);
        if (lines.size() != 2 || !lines[0].starts_with("untrusted comment: ")) return kBadKey;
        key_line = std::string(lines[1]);
    }
    auto raw = base64_decode_strict(key_line);
    // The layout is 2 bytes of algorithm, 8 of key id and 32 of key, 42 in all. The size test must
    // come before the copies below, which read at fixed offsets.
    if (!raw || raw->size() != 42 || raw->substr(0, 2) != "Ed") return kBadKey;
    MinisignPublicKey key;
    std::memcpy(key.key_id.data(), raw->data() + 2, 8);
    std::memcpy(key.key.data(), raw->data() + 10, 32);
    return key;
}

Result<MinisignSignature> parse_minisign_signature(std::string_view text) {
    auto lines = split_lines(text);
    if (lines.size() != 4 || !lines[0].starts_with("untrusted comment:") ||
        !lines[2].starts_with("trusted comment: "))
        return kBadSignature;
    auto sig = base64_decode_strict(lines[1]);
    auto global = base64_decode_strict(lines[3]);
    // The signature line holds 2 bytes of algorithm, 8 of key id and 64 of signature, so 74; the
    // global line is a bare 64-byte signature.
    if (!sig || sig->size() != 74 || !global || global->size() != 64) return kBadSignature;
    MinisignSignature out;
    auto algorithm = sig->substr(0, 2);
    if (algorithm == "ED") out.prehashed = true;
    else if (algorithm == "Ed") out.prehashed = false;
    else return kBadSignature;
    std::memcpy(out.key_id.data(), sig->data() + 2, 8);
    std::memcpy(out.signature.data(), sig->data() + 10, 64);
    // The text after the prefix is kept exactly, blanks included, because the global signature
    // covers these bytes; trimming it would make verification fail.
    out.trusted_comment = std::string(lines[2].substr(std::strlen("trusted comment: ")));
    std::memcpy(out.global_signature.data(), global->data(), 64);
    return out;
}

namespace {

// Rebuilds the signed message as the 64 signature bytes followed directly by the trusted comment.
// A comment moved over from another signature therefore fails, even when the same key made both.
Status verify_global(const MinisignPublicKey& key, const MinisignSignature& sig) {
    // The id only picks out a wrong key early with a clearer message; the proof is the Ed25519
    // check below.
    if (sig.key_id != key.key_id) return fail("La firma es de otra clave");
    std::string global(reinterpret_cast<const char*>(sig.signature.data()), sig.signature.size());
    global += sig.trusted_comment;
    if (!ed25519_verify(key.key, sig.global_signature.data(), global)) return kBadSignature;
    return {};
}

// `message` is what was actually signed: the raw bytes for "Ed", the 64-byte BLAKE2b digest for
// "ED". Callers hash first where needed. Success requires the global signature to hold as well.
Status verify_message(const MinisignPublicKey& key, const MinisignSignature& sig, std::string_view message) {
    if (sig.key_id != key.key_id) return fail("La firma es de otra clave");
    if (!ed25519_verify(key.key, sig.signature.data(), message)) return kBadSignature;
    return verify_global(key, sig);
}

}  // namespace

Status verify_minisign_trusted_comment(const MinisignPublicKey& key, const MinisignSignature& sig) {
    return verify_global(key, sig);
}

Status verify_minisign_bytes(const MinisignPublicKey& key, const MinisignSignature& sig, std::string_view bytes) {
    if (!sig.prehashed) return verify_message(key, sig, bytes);
    unsigned char digest[64];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_blake2b512(), nullptr) != 1)
        return kBadSignature;
    return verify_message(key, sig, std::string_view(reinterpret_cast<char*>(digest), length));
}

Status verify_minisign_file(const MinisignPublicKey& key, const MinisignSignature& sig,
                            const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("No se pudo leer la descarga");
    // Without prehashing, Ed25519 needs the whole message at once, so the file is read into
    // memory; the prehashed path below uses a fixed 64 KiB buffer.
    if (!sig.prehashed) {
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return verify_message(key, sig, bytes);
    }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_blake2b512(), nullptr) != 1) return kBadSignature;
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The last short read sets the stream's fail state but still delivers bytes, so gcount
        // decides, not the stream. A file of 70000 bytes gives 65536, then 4464.
        if (in.gcount() > 0) EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<size_t>(in.gcount()));
    }
    unsigned char digest[64];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) return kBadSignature;
    return verify_message(key, sig, std::string_view(reinterpret_cast<char*>(digest), length));
}

}  // namespace vornalith
