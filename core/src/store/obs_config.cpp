/*
 * Fetches the row through the Store and decodes it after the store lock is released.
 */
#include "store/obs_config.hpp"

#include "store/store.hpp"

namespace vornalith {

Result<ObsConfig> load_obs_config(Store& store) {
    VORNALITH_TRY(auto body, store.get_setting_text(kObsConfigKey));
    if (!body) return ObsConfig{};
    return json::decode_text<ObsConfig>(*body);
}

}  // namespace vornalith
