#include "voice/voice_config_checks.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "voice/text_fixtures.hpp"

namespace vornalith {
namespace {

struct ConfigCase {
    const char* name;
    std::function<void(VoiceConfig&)> change;
    std::string_view error;  // empty: accepted
};

TEST(ValidateVoiceConfig, RangesSizesThenCommands) {
    using namespace voice_text;
    const std::vector<ConfigCase> cases = {
        {"the defaults", [](VoiceConfig&) {}, ""},
        {"volume 0 and 1", [](VoiceConfig& c) { c.volume = 1.0; c.rate = 0.5; }, ""},
        {"volume above 1", [](VoiceConfig& c) { c.volume = 1.01; }, kBadVoiceConfig},
        {"volume not a number", [](VoiceConfig& c) { c.volume = std::nan(""); }, kBadVoiceConfig},
        {"rate 2.01", [](VoiceConfig& c) { c.rate = 2.01; }, kBadVoiceConfig},
        {"cooldown 61", [](VoiceConfig& c) { c.cooldown_secs = 61; }, kBadVoiceConfig},
        {"101 blocked users", [](VoiceConfig& c) { c.blocked_users.assign(101, "x"); }, kBadVoiceConfig},
        {"a 161-character user", [](VoiceConfig& c) { c.blocked_users = {rep("\xC3\xB1", 161)}; }, kBadVoiceConfig},
        {"a blank word", [](VoiceConfig& c) { c.blocked_words = {" \t"}; }, kBadVoiceFilters},
        {"an 81-character word", [](VoiceConfig& c) { c.blocked_words = {rep("a", 81)}; }, kBadVoiceFilters},
        {"max_chars 19", [](VoiceConfig& c) { c.max_chars = 19; }, kBadVoiceFilters},
        {"max_chars 500", [](VoiceConfig& c) { c.max_chars = 500; }, ""},
        {"blank bot name with only_mention", [](VoiceConfig& c) { c.only_mention = true; c.bot_name = " "; }, kBadVoiceFilters},
        {"blank bot name without only_mention", [](VoiceConfig& c) { c.bot_name = ""; }, ""},
        {"a 41-character prefix", [](VoiceConfig& c) { c.prefix = rep("p", 41); }, kBadVoiceFilters},
        {"lang with an underscore", [](VoiceConfig& c) { c.lang = "es_ES"; }, kBadVoiceFilters},
        {"an unknown engine", [](VoiceConfig& c) { c.engine = "chatterbox"; }, kBadVoiceFilters},
        {"a 513-character voice id", [](VoiceConfig& c) { c.voice_id = rep("v", 513); }, kBadVoiceFilters},
        {"a negative gift minimum", [](VoiceConfig& c) { c.gift_min_value = -1; }, kBadVoiceFilters},
        {"a threshold of 1e9", [](VoiceConfig& c) { c.big_gift_threshold = 1'000'000'000; }, ""},
        {"a threshold above 1e9", [](VoiceConfig& c) { c.big_gift_threshold = 1'000'000'001; }, kBadVoiceFilters},
        {"the config check before the commands",
         [](VoiceConfig& c) { c.volume = 2; c.commands = {{"bad", "", 0}}; }, kBadVoiceConfig},
        {"a spoken command", [](VoiceConfig& c) { c.commands = {{"!Hola_1", "Hola {user}", 5}}; }, ""},
    };
    for (const auto& c : cases) {
        VoiceConfig config = voice_config_default();
        c.change(config);
        Status status = validate_voice_config(config);
        if (c.error.empty()) {
            EXPECT_TRUE(status) << c.name << ": " << status.error();
        } else {
            ASSERT_FALSE(status) << c.name;
            EXPECT_EQ(status.error(), c.error) << c.name;
        }
    }
}

TEST(ValidateBotCommands, CountTriggerDuplicatesThenResponse) {
    using namespace voice_text;
    const auto ok = [](std::string trigger) { return BotCommand{std::move(trigger), "respuesta", 5}; };
    struct CommandsCase {
        const char* name;
        std::vector<BotCommand> commands;
        std::string_view error;
    };
    const std::vector<CommandsCase> cases = {
        {"none", {}, ""},
        {"21 commands", std::vector<BotCommand>(21, ok("!a")), kTooManyCommands},
        {"a trigger without !", {ok("hola")}, kBadTrigger},
        {"a lone !", {ok("!")}, kBadTrigger},
        {"33 bytes", {ok("!" + rep("a", 32))}, kBadTrigger},
        {"32 bytes", {ok("!" + rep("a", 31))}, ""},
        {"a hyphen", {ok("!ho-la")}, kBadTrigger},
        {"the same trigger in another case", {ok("!Hola"), ok("!hOLA")}, kDuplicateCommand},
        {"a bad trigger before a duplicate", {ok("!a"), ok("!A"), ok("x")}, kDuplicateCommand},
        {"a blank response", {{"!a", "  ", 5}}, kBadResponse},
        {"a 401-character response", {{"!a", rep("r", 401), 5}}, kBadResponse},
        {"cooldown 4", {{"!a", "r", 4}}, kBadResponse},
        {"cooldown 3601", {{"!a", "r", 3601}}, kBadResponse},
        {"cooldown 3600", {{"!a", "r", 3600}}, ""},
    };
    for (const auto& c : cases) {
        Status status = validate_bot_commands(c.commands);
        if (c.error.empty()) {
            EXPECT_TRUE(status) << c.name << ": " << status.error();
        } else {
            ASSERT_FALSE(status) << c.name;
            EXPECT_EQ(status.error(), c.error) << c.name;
        }
    }
}

}  // namespace
}  // namespace vornalith
