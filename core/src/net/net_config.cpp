#include "net/net_config.hpp"

#include <cstdlib>

#include "net/net_log.hpp"

namespace vornalith {

bool release_build() {
#ifdef VORNALITH_RELEASE
    return true;
#else
    return false;
#endif
}

std::optional<std::string> development_setting(std::string_view name) {
    if (release_build()) return std::nullopt;
    const char* value = std::getenv(std::string(name).c_str());
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

NetConfig net_config_with_development_settings(NetConfig base) {
    if (auto ca = development_setting("VORNALITH_TLS_CA_FILE")) base.extra_ca_file = *ca;
    return base;
}

}  // namespace vornalith
