#pragma once
// The secret store: where the core keeps tokens and passwords, by key, never in the database or a
// log. The shell makes one KeyringSecretStore and hands it to the core; unit tests of other modules
// use MemorySecretStore.
//
// The operations block (the keyring is reached over D-Bus): call them from the blocking pool
// (`run_blocking`), never on an io_context worker.
#include "common/result.hpp"
#include "secrets/secret_buffer.hpp"

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vornalith {

// The service every secret is filed under.
inline constexpr std::string_view kSecretService = "app.vornalith.desktop";

// The keys the system uses.
namespace secret_keys {
inline constexpr std::string_view kAccountSession = "account.session";
inline constexpr std::string_view kTwitchTokens = "twitch.tokens";
inline constexpr std::string_view kYouTubeTokens = "youtube.tokens";
inline constexpr std::string_view kYouTubeClientSecret = "youtube.client_secret";
inline constexpr std::string_view kObsPassword = "obs.password";
}  // namespace secret_keys

// The user-facing failures.
inline constexpr std::string_view kSecretReadFailed = "No se puede abrir el almacén seguro del sistema";
inline constexpr std::string_view kSecretWriteFailed =
    "No se pudo guardar en el almacén seguro; no se guardará en texto plano";
inline constexpr std::string_view kSecretDeleteFailed = "No se pudo eliminar la credencial del sistema";

// Limits of one stored secret, the same on every platform.
inline constexpr std::size_t kSecretMaxKeyBytes = 513;         // the key, as the entry's user name
inline constexpr std::size_t kSecretMaxTargetBytes = 32767;    // key + "." + service
inline constexpr std::size_t kSecretMaxValueUtf16Units = 1280; // 2,560 bytes as UTF-16

// The entry's name: the key, a full stop, the service ("obs.password.app.vornalith.desktop").
std::string secret_target_name(std::string_view key);

// The key checks made before every operation; their failure is the error of the operation.
Status check_secret_key(std::string_view key);
// The value check made before a write: valid UTF-8 of at most 1,280 UTF-16 code units (a character
// outside the Basic Multilingual Plane counts two). Fails with kSecretWriteFailed.
Status check_secret_value(std::string_view value);
// The UTF-16 length of UTF-8 text, or none when it is not valid UTF-8.
std::optional<std::size_t> utf16_length(std::string_view utf8);

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The stored text; none when the key is absent.
    virtual Result<std::optional<SecretBuffer>> get_secret(std::string_view key) = 0;
    // Writes the value, replacing any value of the key.
    virtual Status set_secret(std::string_view key, std::string_view value) = 0;
    // Removes the key; removing an absent key succeeds.
    virtual Status delete_secret(std::string_view key) = 0;
};

using SharedSecretStore = std::shared_ptr<SecretStore>;

// The system keyring through the Secret Service (libsecret): one item per key in the default
// collection, under the schema named "app.vornalith.desktop" with the attribute "key" and the label
// of secret_target_name. Keeps no state; nothing is cached between calls. Where no keyring answers
// the operation fails with its message: there is no fallback of any kind.
class KeyringSecretStore final : public SecretStore {
public:
    Result<std::optional<SecretBuffer>> get_secret(std::string_view key) override;
    Status set_secret(std::string_view key, std::string_view value) override;
    Status delete_secret(std::string_view key) override;
};

// Secrets in memory, for tests: the same checks as the keyring, plus failures on demand.
class MemorySecretStore final : public SecretStore {
public:
    Result<std::optional<SecretBuffer>> get_secret(std::string_view key) override;
    Status set_secret(std::string_view key, std::string_view value) override;
    Status delete_secret(std::string_view key) override;

    // While set, the operation fails with its keyring message (as if no keyring answered).
    void fail_reads(bool on);
    void fail_writes(bool on);
    void fail_deletes(bool on);
    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, SecretBuffer, std::less<>> items_;
    bool fail_reads_ = false;
    bool fail_writes_ = false;
    bool fail_deletes_ = false;
};

}  // namespace vornalith
