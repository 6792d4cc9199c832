#pragma once
// The streamer's Twitch credentials: kept only in the secret store under "twitch.tokens" (the
// service's token vault), read and parsed again at every use, refreshed when less than a minute of
// the access token is left, validated at the identity service, revoked on disconnect. Every buffer
// that holds a token zeroes itself when it is released.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "json/decode.hpp"
#include "net/http_client.hpp"
#include "runtime/runtime.hpp"
#include "secrets/credential_text.hpp"
#include "secrets/secret_buffer.hpp"
#include "twitch/twitch_service.hpp"

namespace vornalith {

// The stored record under "twitch.tokens".
using Tokens = StoredTokens;

// A successful reply of "/oauth2/token" (refresh and device grants); its tokens zero themselves.
struct TokenResponse {
    SecretBuffer access_token;
    SecretBuffer refresh_token;
    // Seconds; any value, negative included. Twitch may leave it out of a refresh reply: the pair
    // is stored all the same (the old refresh token is spent) and the validation learns the expiry.
    std::optional<std::int64_t> expires_in;
};

// Keys in any order, others ignored, or the positional form; the reader's message otherwise, with
// any text it would quote from the value left out.
Result<Tokens> parse_tokens(std::string_view text);
std::string tokens_to_json(const Tokens& tokens);  // the stored form (the caller zeroes it)

// Decodes the body of a 2xx token reply, which is zeroed afterwards. A body that does not decode
// gives kTwitchReplyUnreadable and the reader's message without quoted texts.
Result<TokenResponse> read_token_response(HttpResponse& reply);

inline constexpr std::string_view kTwitchValidationRefused = "Twitch revocó la sesión; vuelve a autorizar";
inline constexpr std::string_view kTwitchIncompleteTokens = "Twitch devolvió credenciales incompletas";
inline constexpr std::string_view kTwitchRevocationUnconfirmed =
    "Credenciales locales eliminadas; no se pudo confirmar la revocación en Twitch. Revoca vornalith en las "
    "conexiones de tu cuenta";

// expires_at = now + expires_in × 1000 (saturating), or now + the timing's unknown token lifetime
// for a reply without expires_in; written with set_secret. Takes no lock.
Task<Status> store_twitch_tokens(TwitchService& service, TokenResponse&& reply);

// The access token in force, refreshed first when less than 60 s of it are left (the token vault
// holds its lock from the secret read to the last secret write). A refresh, once begun, runs to its
// end and stores its reply even when the caller stops waiting: the identity service spends the old
// refresh token with the request.
Task<Result<SecretBuffer>> twitch_access_token(TwitchService& service);

// Checks the token at the identity service: issued to the configured client id, for a user id;
// resets the chat history view when the account changed; writes user_id, login and scopes ("scopes":
// null, a token without scopes, reads as none). The reply's expires_in corrects the stored expiry
// when they differ by more than a minute (a refresh reply without expires_in left a guess there).
Task<Status> validate_twitch_token(TwitchService& service);

// Stops the running task, revokes the access token, deletes the stored credentials and resets the
// status (published). Stored tokens or a configuration that cannot be read make the revocation
// unconfirmed and are deleted all the same; a failing secret read or delete is the error.
Task<Status> twitch_disconnect(TwitchService& service);

}  // namespace vornalith

namespace vornalith::json {

template <>
struct Record<TokenResponse> {
    static constexpr std::string_view name = "TokenResponse";
    static constexpr bool ignore_unknown = true;
    static auto fields() {
        return std::make_tuple(required("access_token", &TokenResponse::access_token),
                               required("refresh_token", &TokenResponse::refresh_token),
                               optional("expires_in", &TokenResponse::expires_in));
    }
};

}  // namespace vornalith::json
