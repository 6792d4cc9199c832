#pragma once
// Which links may leave the program for the system's browser.
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace vornalith {

// The six places a link may go to. The hosts and the repository owner are settings of the
// build; the path rules that go with each row are fixed.
struct LinkHosts {
    std::string code_host = "github.com";
    std::string repository_owner = "vornalith-app";
    std::string twitch_host = "www.twitch.tv";
    std::string checkout_host = "checkout.stripe.com";
    std::string billing_host = "billing.stripe.com";
    std::string google_accounts_host = "accounts.google.com";
    std::string product_host = "vornalith.app";
};

// The serialised form of the parsed URL to open, or "URL inválida" / "Destino no autorizado".
Result<std::string> check_external_link(std::string_view url, const LinkHosts& hosts = {});

}  // namespace vornalith
