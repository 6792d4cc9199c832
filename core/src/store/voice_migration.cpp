#include "store/voice_migration.hpp"

#include "json/reader.hpp"
#include "store/settings.hpp"
#include "store/store.hpp"
#include "store/voice_config.hpp"

namespace vornalith {

namespace {

constexpr std::string_view kRetiredEngine = "chatterbox";

// The old value as an object of its members (the positional form names them by place).
Json members_of(const Json& value) {
    if (value.is_object()) return value;
    Json out = Json::object();
    if (!value.is_array()) return out;
    const auto keys = json::record_keys<VoiceConfig>();
    for (std::size_t i = 0; i < value.size() && i < keys.size(); ++i) out[std::string(keys[i])] = value[i];
    return out;
}

// The defaults, replaced by each declared member of the old value that decodes by itself; a
// member that does not (a wrong type, an unknown key) is left behind.
VoiceConfig salvage(const Json& old_members) {
    Json kept = Json::object();
    for (const auto& [key, member] : old_members.items()) {
        if (voice_config_from_value(Json{{key, member}})) kept[key] = member;
    }
    auto config = voice_config_from_value(kept);
    VoiceConfig out = config ? std::move(config).value() : voice_config_default();
    out.engine = "windows";
    out.enabled = false;
    return out;
}

}  // namespace

Status migrate_voice_config(Store& store) {
    VORNALITH_TRY(auto lock, store.lock_store());
    auto& connection = lock.connection();
    VORNALITH_TRY(auto body, store::read_setting_row(connection, kVoiceConfigKey));
    if (!body) return {};
    VORNALITH_TRY(Json old_value, json::parse_json(*body));
    const Json members = members_of(old_value);
    auto engine = members.find("engine");
    if (engine == members.end() || !engine->is_string() || engine->get<std::string>() != kRetiredEngine) return {};

    const std::string new_body = voice_config_to_json(salvage(members));
    VORNALITH_TRY(auto transaction, store::Transaction::begin(connection));
    VORNALITH_TRY_STATUS(store::upsert_setting_row(connection, kRetiredVoiceKey, *body));
    VORNALITH_TRY_STATUS(store::upsert_setting_row(connection, kVoiceConfigKey, new_body));
    return transaction.commit();
}

}  // namespace vornalith
