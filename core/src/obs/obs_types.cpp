#include "obs/obs_types.hpp"

namespace vornalith {

Result<ObsConfig> obs_config_from_value(const Json& value) { return json::decode_value<ObsConfig>(value); }

std::string obs_config_to_text(const ObsConfig& config) { return json::encode_text(config); }

std::string obs_status_to_text(const ObsStatus& status) { return json::encode_text(status); }

Json obs_status_to_value(const ObsStatus& status) { return json::encode_value(status); }

}  // namespace vornalith
