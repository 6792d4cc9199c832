#pragma once
// The OBS connection settings ("obs.config").
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "json/decode.hpp"

namespace vornalith {

class Store;

struct ObsConfig {
    std::string host = "127.0.0.1";
    std::uint16_t port = 4455;

    bool operator==(const ObsConfig&) const = default;
};

inline constexpr std::string_view kObsConfigKey = "obs.config";

// The stored setting, both keys required; no row gives 127.0.0.1:4455.
Result<ObsConfig> load_obs_config(Store& store);

}  // namespace vornalith

template <>
struct vornalith::json::Record<vornalith::ObsConfig> {
    static constexpr std::string_view name = "ObsConfig";
    static auto fields() {
        return std::make_tuple(required("host", &vornalith::ObsConfig::host),
                               required("port", &vornalith::ObsConfig::port));
    }
};
