#include "account/account_client.hpp"

namespace vornalith {

AccountClient::AccountClient(std::shared_ptr<SecretStore> secrets, std::string base_url)
    : secrets_(std::move(secrets)), base_url_(std::move(base_url)), status_(Json{{"state", "local"}}) {}

Json AccountClient::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

void AccountClient::set_status(Json status) {
    std::lock_guard lock(mutex_);
    status_ = std::move(status);
}

Result<std::shared_ptr<AccountClient>> new_account_client(std::shared_ptr<SecretStore> secrets, std::string base_url) {
    return std::make_shared<AccountClient>(std::move(secrets), std::move(base_url));
}

}  // namespace vornalith
