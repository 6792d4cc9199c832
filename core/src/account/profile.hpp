#pragma once
// The local profile of one backend account: a display name and an optional photo, kept on this
// machine only (one settings row per account user id) and never sent to the backend.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "json/decode.hpp"
#include "json/value.hpp"

namespace vornalith {

class Store;

struct Profile {
    std::string name;
    std::optional<std::string> photo;  // a PNG data URL
};

namespace profile_text {
inline constexpr std::string_view kSignInRequired = "AUTH_REQUIRED: Inicia sesión para personalizar tu perfil";
inline constexpr std::string_view kNoIdentity = "Cuenta sin identidad válida";
inline constexpr std::string_view kAccountChanged = "La cuenta cambió; vuelve a abrir Mi perfil";
inline constexpr std::string_view kBadName = "El nombre debe tener de 1 a 100 caracteres, sin caracteres de control";
inline constexpr std::string_view kPhotoTooLarge = "La foto preparada es demasiado grande";
inline constexpr std::string_view kPhotoNotPng = "La foto debe ser PNG preparada por el editor";
inline constexpr std::string_view kPhotoInvalidPng = "Foto PNG inválida";
inline constexpr std::string_view kPhotoShape = "La foto preparada debe ser cuadrada, de hasta 256 píxeles";
}  // namespace profile_text

inline constexpr std::size_t kProfileNameMaxChars = 100;
inline constexpr std::size_t kProfilePhotoMaxChars = 700'000;
inline constexpr std::uint32_t kProfilePhotoMaxSide = 256;
inline constexpr std::string_view kProfilePhotoPrefix = "data:image/png;base64,";

// The settings key of a user's profile: "profile." followed by the account's user id.
std::string profile_settings_key(std::string_view user_id);

// The user id of the cached account status when it is signed in and belongs to `user_id`;
// otherwise the first failing check's text.
Result<std::string> check_profile_account(const Json& status, std::string_view user_id);

// Name: 1 to 100 characters, none of them a control character. Photo: none, or a data URL of
// at most 700,000 characters holding a square PNG of at most 256 pixels a side, whose chunks run
// from IHDR to IEND.
Status validate_profile(const Profile& profile);

// The dimensions of a PNG file: its signature, IHDR as the first chunk, IEND as the last, every
// chunk whole; none when the bytes are not such a file.
struct PngSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
std::optional<PngSize> png_size(std::string_view bytes);

// The profile in a JSON value, decoded strictly; the decoder's text on failure.
Result<Profile> profile_from_value(const Json& value);

// The stored profile of a user; an empty name and no photo when nothing is stored.
Result<Profile> load_profile(Store& store, std::string_view user_id);
// Validates and stores (replaces) the user's profile.
Status save_profile(Store& store, std::string_view user_id, const Profile& profile);

// {"name", "photo", "user_id"}, the reply of the profile operations.
Json profile_reply(std::string_view user_id, const Profile& profile);

}  // namespace vornalith

namespace vornalith::json {

template <>
struct Record<Profile> {
    static constexpr std::string_view name = "Profile";
    static auto fields() { return std::make_tuple(required("name", &Profile::name), optional("photo", &Profile::photo)); }
};

}  // namespace vornalith::json
