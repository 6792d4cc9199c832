/*
 * Reads and writes JSON texts by key in the settings table, in three layers. The row functions run
 * one statement on a connection that is already locked, the text methods of Store add the lock,
 * and the typed methods add decoding or encoding on top. Decoding and encoding therefore happen
 * outside the lock, and a load followed by a save is two separate operations between which another
 * writer can get in.
 */
#include "store/settings.hpp"

#include "json/reader.hpp"
#include "json/writer.hpp"
#include "store/store.hpp"
#include "store/voice_config.hpp"

namespace vornalith {

namespace store {

Result<std::optional<std::string>> read_setting_row(Connection& connection, std::string_view key) {
    VORNALITH_TRY(Statement statement, connection.prepare(kReadSettingSql));
    statement.bind(1, key);
    VORNALITH_TRY(bool row, statement.step());
    if (!row) return std::optional<std::string>();
    VORNALITH_TRY(std::string body, statement.text(0));
    return std::optional<std::string>(std::move(body));
}

// A second write to the same key replaces the body in place, so a key never has more than one row.
Status upsert_setting_row(Connection& connection, std::string_view key, std::string_view body) {
    VORNALITH_TRY(Statement statement, connection.prepare(kUpsertSettingSql));
    statement.bind(1, key).bind(2, body);
    return statement.run();
}

}  // namespace store

namespace {

constexpr std::string_view kPreferencesKey = "preferences";

// Decodes an optional stored text with `decode`, keeping "no row" as none.
template <class T, class Decode>
Result<std::optional<T>> decode_optional(Result<std::optional<std::string>> text, Decode decode) {
    // Three outcomes stay apart: a failed read passes its error on, a missing row is a success
    // holding none, and a text that does not decode is a failure instead of none.
    if (!text) return text.failure();
    if (!*text) return std::optional<T>();
    VORNALITH_TRY(T value, decode(**text));
    return std::optional<T>(std::move(value));
}

}  // namespace

Result<std::optional<std::string>> Store::get_setting_text(std::string_view key) {
    return with_connection([&](store::Connection& c) { return store::read_setting_row(c, key); });
}

// The text is not parsed here; the json_valid check on the body column makes the statement fail
// for malformed JSON, which leaves the earlier value in place.
Status Store::set_setting_text(std::string_view key, std::string_view json_text) {
    return with_connection([&](store::Connection& c) { return store::upsert_setting_row(c, key, json_text); });
}

Result<std::optional<Json>> Store::get_setting(std::string_view key) {
    return decode_optional<Json>(get_setting_text(key), [](std::string_view t) { return json::parse_json(t); });
}

Status Store::set_setting(std::string_view key, const Json& value) { return set_setting_text(key, json::write(value)); }

Result<std::optional<Json>> Store::load_preferences() { return get_setting(kPreferencesKey); }
Status Store::save_preferences(const Json& value) { return set_setting(kPreferencesKey, value); }

Result<std::optional<VoiceConfig>> Store::load_voice_config() {
    return decode_optional<VoiceConfig>(get_setting_text(kVoiceConfigKey), voice_config_from_json);
}

Status Store::save_voice_config(const VoiceConfig& config) {
    return set_setting_text(kVoiceConfigKey, voice_config_to_json(config));
}

Result<std::optional<BotConfig>> Store::load_bot_config() {
    return decode_optional<BotConfig>(get_setting_text(kBotConfigKey), bot_config_from_json);
}

Status Store::save_bot_config(const BotConfig& config) { return set_setting_text(kBotConfigKey, bot_config_to_json(config)); }

}  // namespace vornalith
