#pragma once
// Sign-in with Google's flow for installed applications: the streamer's browser opens Google's
// authorization page with a PKCE challenge (S256) and a random state, and Google sends the browser
// back to a one-shot listener on 127.0.0.1 (a port the system picks). The listener is open for the
// authorization's lifetime (180 s) and takes exactly one redirect that carries the right state;
// it answers the browser with a short page, exchanges the code with its verifier, stores the token
// (and the client credential given for this sign-in) and reports "authorized".
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "json/value.hpp"
#include "runtime/runtime.hpp"
#include "secrets/secret_buffer.hpp"
#include "youtube/youtube_service.hpp"

namespace vornalith {

inline constexpr std::string_view kYouTubeScope = "https://www.googleapis.com/auth/youtube.readonly";
inline constexpr std::string_view kGoogleClientIdInvalid = "Client ID de Google no válido";
inline constexpr std::string_view kYouTubeSignInExpired =
    "El inicio de sesión con Google caducó sin respuesta; vuelve a intentarlo";
inline constexpr std::string_view kYouTubeSignInDenied = "Google no concedió el acceso a YouTube";
inline constexpr std::string_view kYouTubeCodeRefused = "Google rechazó el código de autorización; vuelve a intentarlo";
// Followed by Google's reason in parentheses, e.g. "(invalid_request: client_secret is missing.)".
inline constexpr std::string_view kYouTubeCodeRefusedLead = "Google rechazó el código de autorización";

// A Desktop client id: 1 to 255 bytes of letters, digits, ".", "-" and "_".
Status check_google_client_id(std::string_view client_id);

// The PKCE pair: a verifier of 43 characters of base64url (32 random bytes) and its S256
// challenge, base64url(SHA-256(verifier)) without padding.
struct Pkce {
    std::string verifier;
    std::string challenge;
};
Result<Pkce> new_pkce();
std::string pkce_challenge(std::string_view verifier);
// Base64url without padding (RFC 4648 section 5).
std::string base64url(std::string_view bytes);

// Starts a sign-in: checks the client id, stores it as "youtube.client_id", opens the redirect
// listener, replaces a sign-in already waiting, reports "authorizing" and answers
// {"authorization_url": ..., "expires_in": 180}. With no client credential given, the one stored
// earlier (if any) is used for the exchange; one given replaces it once the exchange succeeded.
Task<Result<Json>> youtube_authorize(std::shared_ptr<YouTubeService> service, std::string client_id,
                                     std::optional<SecretBuffer> client_secret);

}  // namespace vornalith
