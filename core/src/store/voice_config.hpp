#pragma once
// The voice-reader and chat-bot settings records ("voice.config", "bot.config") with their
// defaults and JSON forms. Written to text they keep their keys in declared order; as generic
// values they sort them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "json/decode.hpp"
#include "json/value.hpp"

namespace vornalith {

struct BotCommand {
    std::string trigger;
    std::string response;  // may hold "{user}"
    std::uint64_t cooldown_secs = 0;

    bool operator==(const BotCommand&) const = default;
};

struct BotConfig {
    bool enabled = false;
    std::vector<BotCommand> commands;

    bool operator==(const BotConfig&) const = default;
};

struct VoiceConfig {
    bool enabled = false;
    double volume = 0.8;
    double rate = 1.0;
    bool read_users = true;
    bool ignore_commands = true;
    std::uint64_t cooldown_secs = 2;
    std::vector<std::string> blocked_users;
    std::vector<std::string> blocked_words;
    std::uint64_t max_chars = 240;
    bool strip_emojis = false;
    bool only_mention = false;
    std::string bot_name = "bot";
    std::string prefix = "dice:";
    std::string lang = "es-ES";
    std::string engine = "windows";
    std::string voice_id;
    bool read_followers = false;
    bool read_shares = false;
    bool read_gifts = false;
    std::int64_t gift_min_value = 1;
    bool big_gift_alert = false;
    std::int64_t big_gift_threshold = 100;
    std::vector<BotCommand> commands;

    bool operator==(const VoiceConfig&) const = default;
};

inline constexpr std::string_view kVoiceConfigKey = "voice.config";
inline constexpr std::string_view kBotConfigKey = "bot.config";

VoiceConfig voice_config_default();

// Every member is optional (absent ones keep their defaults); undeclared keys are refused.
Result<VoiceConfig> voice_config_from_value(const Json& value);
// The stored text: one value, then nothing but white space.
Result<VoiceConfig> voice_config_from_json(std::string_view text);
// Strict: exactly "enabled" and "commands", or the two-element positional form.
Result<BotConfig> bot_config_from_value(const Json& value);
Result<BotConfig> bot_config_from_json(std::string_view text);
// An array of commands, each strict ({"trigger","response","cooldown_secs"} or positional).
Result<std::vector<BotCommand>> bot_command_from_value(const Json& value);

// Compact text, keys in declared order, "commands" last: the stored bodies.
std::string voice_config_to_json(const VoiceConfig& config);
std::string bot_config_to_json(const BotConfig& config);

// Generic values (keys sorted when written): the snapshot's forms.
Json voice_config_to_value(const VoiceConfig& config);
Json bot_config_to_value(const BotConfig& config);

}  // namespace vornalith

template <>
struct vornalith::json::Record<vornalith::BotCommand> {
    static constexpr std::string_view name = "BotCommand";
    static auto fields() {
        using C = vornalith::BotCommand;
        return std::make_tuple(required("trigger", &C::trigger), required("response", &C::response),
                               required("cooldown_secs", &C::cooldown_secs));
    }
};

template <>
struct vornalith::json::Record<vornalith::BotConfig> {
    static constexpr std::string_view name = "BotConfig";
    static auto fields() {
        using B = vornalith::BotConfig;
        return std::make_tuple(required("enabled", &B::enabled), required("commands", &B::commands));
    }
};

template <>
struct vornalith::json::Record<vornalith::VoiceConfig> {
    static constexpr std::string_view name = "VoiceConfig";
    static auto fields() {
        using V = vornalith::VoiceConfig;
        const V d{};
        return std::make_tuple(
            defaulted("enabled", &V::enabled, d.enabled), defaulted("volume", &V::volume, d.volume),
            defaulted("rate", &V::rate, d.rate), defaulted("read_users", &V::read_users, d.read_users),
            defaulted("ignore_commands", &V::ignore_commands, d.ignore_commands),
            defaulted("cooldown_secs", &V::cooldown_secs, d.cooldown_secs),
            defaulted("blocked_users", &V::blocked_users, d.blocked_users),
            defaulted("blocked_words", &V::blocked_words, d.blocked_words),
            defaulted("max_chars", &V::max_chars, d.max_chars).named("usize"),
            defaulted("strip_emojis", &V::strip_emojis, d.strip_emojis),
            defaulted("only_mention", &V::only_mention, d.only_mention),
            defaulted("bot_name", &V::bot_name, d.bot_name), defaulted("prefix", &V::prefix, d.prefix),
            defaulted("lang", &V::lang, d.lang), defaulted("engine", &V::engine, d.engine),
            defaulted("voice_id", &V::voice_id, d.voice_id),
            defaulted("read_followers", &V::read_followers, d.read_followers),
            defaulted("read_shares", &V::read_shares, d.read_shares),
            defaulted("read_gifts", &V::read_gifts, d.read_gifts),
            defaulted("gift_min_value", &V::gift_min_value, d.gift_min_value),
            defaulted("big_gift_alert", &V::big_gift_alert, d.big_gift_alert),
            defaulted("big_gift_threshold", &V::big_gift_threshold, d.big_gift_threshold),
            defaulted("commands", &V::commands, d.commands));
    }
};
