/*
 * Validates, stores and loads the local profile of an account, and walks the chunks of a PNG to
 * check the photo. save_profile runs validate_profile, which takes a photo through its data URL
 * prefix, Base64 and png_size, and then writes the profile as JSON under a key made from the user
 * id. load_profile decodes the stored text without repeating those checks. check_profile_account
 * is a separate step that neither of them runs.
 */
#include "account/profile.hpp"

#include <array>

#include "json/base64.hpp"
#include "json/checks.hpp"
#include "store/store.hpp"

namespace vornalith {

namespace {

constexpr std::array<unsigned char, 8> kPngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::uint32_t kPngMaxChunkLength = 0x7FFF'FFFF;
constexpr std::size_t kIhdrLength = 13;

std::uint32_t read_u32(std::string_view bytes, std::size_t at) {
    // Big-endian: 00 00 01 00 reads as 256. The cast to unsigned char keeps bytes from 0x80 up
    // from being sign-extended. The index is not checked, so callers make sure that four bytes
    // exist at `at`.
    auto b = [&](std::size_t i) { return std::uint32_t(static_cast<unsigned char>(bytes[at + i])); };
    return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
}

// C0 controls and DEL are single bytes; C1 controls (U+0080..U+009F) are 0xC2 followed by
// 0x80..0x9F. The text is valid UTF-8 (it came through the JSON reader).
bool has_control_character(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) return true;
        // Only the second byte tells a C1 control from a printable character: C2 85 (U+0085) is
        // refused, C2 A0 (U+00A0) passes.
        if (c == 0xC2 && i + 1 < text.size()) {
            auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return true;
        }
    }
    return false;
}

Status validate_photo(std::string_view photo) {
    // The length comes first, so an oversized text is refused before any of it is decoded.
    if (count_chars(photo) > kProfilePhotoMaxChars) return fail(std::string(profile_text::kPhotoTooLarge));
    if (!photo.starts_with(kProfilePhotoPrefix)) return fail(std::string(profile_text::kPhotoNotPng));
    auto bytes = base64_decode_text(photo.substr(kProfilePhotoPrefix.size()));
    if (!bytes) return fail(std::string(profile_text::kPhotoInvalidPng));
    auto size = png_size(*bytes);
    if (!size) return fail(std::string(profile_text::kPhotoInvalidPng));
    // With both sides known to be equal, testing the width alone is enough: 256x256 passes,
    // 257x257 and 256x128 do not.
    if (size->width != size->height || size->width > kProfilePhotoMaxSide)
        return fail(std::string(profile_text::kPhotoShape));
    return {};
}

}  // namespace

std::string profile_settings_key(std::string_view user_id) { return "profile." + std::string(user_id); }

// Expects {"state":"signed_in","account":{"user":{"id":"u1"}}}. A break anywhere below "account"
// ends as kNoIdentity, a different id as kAccountChanged.
Result<std::string> check_profile_account(const Json& status, std::string_view user_id) {
    if (!status.is_object()) return fail(std::string(profile_text::kSignInRequired));
    auto state = status.find("state");
    if (state == status.end() || *state != "signed_in") return fail(std::string(profile_text::kSignInRequired));
    const Json* id = nullptr;
    if (auto account = status.find("account"); account != status.end() && account->is_object()) {
        if (auto user = account->find("user"); user != account->end() && user->is_object()) {
            if (auto found = user->find("id"); found != user->end() && found->is_string()) id = &*found;
        }
    }
    if (!id) return fail(std::string(profile_text::kNoIdentity));
    const auto& text = id->get_ref<const std::string&>();
    if (text != user_id) return fail(std::string(profile_text::kAccountChanged));
    return text;
}

// Reads structure only: image data is not decompressed and chunk checksums are stepped over
// without being compared.
std::optional<PngSize> png_size(std::string_view bytes) {
    if (bytes.size() < kPngSignature.size()) return std::nullopt;
    for (std::size_t i = 0; i < kPngSignature.size(); ++i)
        if (static_cast<unsigned char>(bytes[i]) != kPngSignature[i]) return std::nullopt;
    std::optional<PngSize> size;
    bool ended = false;
    std::size_t at = kPngSignature.size();
    while (at < bytes.size()) {
        if (ended || bytes.size() - at < 8) return std::nullopt;  // data after IEND, or a cut header
        std::uint32_t length = read_u32(bytes, at);
        std::string_view type = bytes.substr(at + 4, 4);
        // The test above leaves at least 8 bytes, so the subtraction cannot wrap. The 4 added
        // bytes are the checksum after the data. Passing this also guarantees that the dimensions
        // read below lie inside the file.
        if (length > kPngMaxChunkLength || bytes.size() - at - 8 < std::size_t(length) + 4) return std::nullopt;
        // An empty size means that no chunk has been read yet, so this one has to be IHDR; a
        // second IHDR is refused below.
        if (!size) {
            if (type != "IHDR" || length != kIhdrLength) return std::nullopt;
            size = PngSize{read_u32(bytes, at + 8), read_u32(bytes, at + 12)};
            if (size->width == 0 || size->height == 0) return std::nullopt;
        } else if (type == "IHDR") {
            return std::nullopt;
        }
        if (type == "IEND") ended = true;
        // Header, data and checksum: IHDR starts at 8, so the next chunk starts at 8 + 8 + 13 + 4
        // = 33.
        at += 8 + std::size_t(length) + 4;
    }
    // Reached when the bytes stop exactly between two chunks, or right after the signature.
    if (!ended) return std::nullopt;
    return size;
}

Status validate_profile(const Profile& profile) {
    std::size_t chars = count_chars(profile.name);
    // The empty name that load_profile gives for a user without a stored row does not pass here,
    // so a name must be set before saving.
    if (chars < 1 || chars > kProfileNameMaxChars || has_control_character(profile.name))
        return fail(std::string(profile_text::kBadName));
    if (profile.photo) return validate_photo(*profile.photo);
    return {};
}

Result<Profile> profile_from_value(const Json& value) { return json::decode_value<Profile>(value); }

Result<Profile> load_profile(Store& store, std::string_view user_id) {
    VORNALITH_TRY(auto text, store.get_setting_text(profile_settings_key(user_id)));
    if (!text) return Profile{};
    return json::decode_text<Profile>(*text);
}

Status save_profile(Store& store, std::string_view user_id, const Profile& profile) {
    // Comes before the write, so a refused profile leaves the stored one as it was.
    VORNALITH_TRY_STATUS(validate_profile(profile));
    return store.set_setting_text(profile_settings_key(user_id), json::encode_text(profile));
}

Json profile_reply(std::string_view user_id, const Profile& profile) {
    // The "photo" key is present even without a photo, with null as its value.
    return Json{{"name", profile.name},
                {"photo", profile.photo ? Json(*profile.photo) : Json(nullptr)},
                {"user_id", std::string(user_id)}};
}

}  // namespace vornalith
