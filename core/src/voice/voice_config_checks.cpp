/*
 * Refuses reader settings and command lists that break their limits, stopping at the first
 * failure. validate_voice_config checks the plain ranges, then the filters and events, each group
 * with its own sentence, and hands the command list to validate_bot_commands last. Nothing is
 * changed or corrected, only accepted or refused.
 */
#include "voice/voice_config_checks.hpp"

#include <cmath>
#include <cstdint>
#include <string>

#include "json/checks.hpp"
#include "voice/voice_request.hpp"

namespace vornalith {

namespace {

// Works on bytes, so an accented letter is refused: its UTF-8 bytes fall outside the ASCII ranges.
// A lone "!" fails on length.
bool is_trigger(std::string_view trigger) {
    if (trigger.size() < 2 || trigger.size() > 32 || trigger.front() != '!') return false;
    for (char c : trigger.substr(1)) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

Error config_error() { return fail(std::string(voice_text::kBadVoiceConfig)); }
Error filters_error() { return fail(std::string(voice_text::kBadVoiceFilters)); }

}  // namespace

Status validate_bot_commands(const std::vector<BotCommand>& commands) {
    if (commands.size() > 20) return fail(std::string(voice_text::kTooManyCommands));
    std::vector<std::string> seen;
    for (const auto& command : commands) {
        if (!is_trigger(command.trigger)) return fail(std::string(voice_text::kBadTrigger));
        // Lower-casing ASCII is enough because is_trigger has already refused other bytes. "!Hola"
        // after "!hola" is therefore a duplicate.
        std::string lowered = lower_ascii(command.trigger);
        for (const auto& earlier : seen)
            if (earlier == lowered) return fail(std::string(voice_text::kDuplicateCommand));
        seen.push_back(std::move(lowered));
        if (is_blank(command.response) || count_chars(command.response) > 400 || command.cooldown_secs < 5 ||
            command.cooldown_secs > 3600)
            return fail(std::string(voice_text::kBadResponse));
    }
    return {};
}

Status validate_voice_config(const VoiceConfig& c) {
    // NaN is neither below 0 nor above 1, so the range tests alone would let it through; isfinite
    // stops it.
    if (!std::isfinite(c.volume) || c.volume < 0.0 || c.volume > 1.0) return config_error();
    // Written as a negated range so that NaN, which fails both comparisons, is refused without a
    // separate test.
    if (!(c.rate >= 0.5 && c.rate <= 2.0)) return config_error();
    if (c.cooldown_secs > 60) return config_error();
    if (c.blocked_users.size() > 100) return config_error();
    for (const auto& user : c.blocked_users)
        if (count_chars(user) > 160) return config_error();

    if (c.blocked_words.size() > 100) return filters_error();
    // A blank word is refused here, whereas a blank blocked user passes the loop above.
    for (const auto& word : c.blocked_words)
        if (is_blank(word) || count_chars(word) > 80) return filters_error();
    if (c.max_chars < 20 || c.max_chars > 500) return filters_error();
    // The bot's name may be blank unless only mentions are read, as there would then be no name to
    // look for.
    if (count_chars(c.bot_name) > 32 || (c.only_mention && is_blank(c.bot_name))) return filters_error();
    if (count_chars(c.prefix) > 40) return filters_error();
    if (!is_voice_lang(c.lang)) return filters_error();
    if (c.engine != kEngineLocal && c.engine != kEngineOnline) return filters_error();
    if (count_chars(c.voice_id) > 512) return filters_error();
    // Compared as unsigned, so a negative value is refused too.
    constexpr std::uint64_t kGiftLimit = 1'000'000'000;
    if (static_cast<std::uint64_t>(c.gift_min_value) > kGiftLimit ||
        static_cast<std::uint64_t>(c.big_gift_threshold) > kGiftLimit)
        return filters_error();
    return validate_bot_commands(c.commands);
}

}  // namespace vornalith
