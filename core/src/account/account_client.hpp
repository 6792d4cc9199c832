#pragma once
// The backend account client: its cached status ({"state":"local"} before the first check) and
// the secret store that keeps the session under "account.session".
#include <memory>
#include <mutex>
#include <string>

#include "common/result.hpp"
#include "json/value.hpp"
#include "secrets/secret_store.hpp"

namespace vornalith {

class AccountClient {
public:
    // `base_url` is the backend's address; the HTTP requests that use it build on this object.
    AccountClient(std::shared_ptr<SecretStore> secrets, std::string base_url);

    const std::string& base_url() const { return base_url_; }
    const std::shared_ptr<SecretStore>& secrets() const { return secrets_; }

    Json status() const;
    void set_status(Json status);

private:
    std::shared_ptr<SecretStore> secrets_;
    std::string base_url_;
    mutable std::mutex mutex_;
    Json status_;
};

inline constexpr std::string_view kDefaultBackendUrl = "https://api.vornalith.app";

Result<std::shared_ptr<AccountClient>> new_account_client(std::shared_ptr<SecretStore> secrets,
                                                          std::string base_url = std::string(kDefaultBackendUrl));

}  // namespace vornalith
