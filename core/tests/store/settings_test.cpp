/*
 * Checks how settings travel between C++ values, JSON and the store's settings table. Tests on the
 * store fixture write through one route, such as a typed save or raw text, and read back through
 * another, often a second database connection that sees the exact stored body. The codec tests
 * need no database: they parse a text to a JSON value, decode it and compare the outcome or the
 * exact error message. The last groups run the voice migration and the OBS loader on the same
 * table. Messages, key order and column numbers are compared literally, so a change of wording or
 * field order in the codecs shows up here.
 */
#include "json/reader.hpp"
#include "json/writer.hpp"
#include "store/obs_config.hpp"
#include "store/voice_config.hpp"
#include "store/voice_migration.hpp"
#include "store_fixture.hpp"

namespace vornalith::testing {

using SettingsTest = StoreTest;

// Reads return two layers: the outer result says whether the read worked, the inner optional
// whether a row exists. Each pair of checks takes them in that order, because the inner one can
// only be looked at once the outer holds a value.
TEST_F(SettingsTest, AMissingKeyIsNoneNotAnError) {
    auto value = store->get_setting("never.written");
    ASSERT_TRUE(value) << value.error();
    EXPECT_FALSE(*value);
    auto prefs = store->load_preferences();
    ASSERT_TRUE(prefs);
    EXPECT_FALSE(*prefs);
    auto voice = store->load_voice_config();
    ASSERT_TRUE(voice);
    EXPECT_FALSE(*voice);
    auto bot = store->load_bot_config();
    ASSERT_TRUE(bot);
    EXPECT_FALSE(*bot);
}

TEST_F(SettingsTest, GenericValuesAreStoredCompactWithSortedKeysAndLastWriterWins) {
    ASSERT_TRUE(store->save_preferences(Json{{"notifications", false}, {"accent", "#A393E8"}, {"close_to_tray", true}}));
    // The second connection reads the stored body itself. Going through the store would parse it
    // again and hide spacing and key order.
    RawDb raw(path());
    EXPECT_EQ(raw.text("SELECT body FROM settings WHERE key='preferences'"),
              R"({"accent":"#A393E8","close_to_tray":true,"notifications":false})");
    // The generic writer and save_preferences share the row "preferences", so this replaces the
    // object above, and the typed reader then returns an array: preferences have no fixed shape.
    ASSERT_TRUE(store->set_setting("preferences", Json::array({1, 2})));
    EXPECT_EQ(raw.text("SELECT body FROM settings WHERE key='preferences'"), "[1,2]");
    EXPECT_EQ(**store->load_preferences(), Json::array({1, 2}));
}

// set_setting_text stores a body as given, which lets the test plant shapes the typed writers
// would not produce. The generic reader still accepts them, since they are valid JSON.
TEST_F(SettingsTest, ABodyOfAnotherShapeFailsOnlyTheTypedReaders) {
    ASSERT_TRUE(store->set_setting_text("voice.config", R"({"enabled":"x"})"));
    ASSERT_TRUE(store->set_setting_text("bot.config", R"({"enabled":true,"commands":[],"extra":1})"));
    EXPECT_TRUE(store->get_setting("voice.config"));
    // The column is where the reader stood when it gave up: in {"enabled":"x"} the closing quote
    // of "x" is character 14.
    EXPECT_EQ(store->load_voice_config().error(), "invalid type: string \"x\", expected a boolean at line 1 column 14");
    // An unknown key is reported at the end of its name, before its value is read: the closing
    // quote of "extra" is character 37.
    EXPECT_EQ(store->load_bot_config().error(),
              "unknown field `extra`, expected `enabled` or `commands` at line 1 column 37");
    ASSERT_TRUE(store->set_setting_text("bot.config", R"({"enabled":true})"));
    // A missing field is known only when the object closes, so the column is that of the final
    // brace, 16.
    EXPECT_EQ(store->load_bot_config().error(), "missing field `commands` at line 1 column 16");
    // The array form gives fields by position: enabled first, then the commands, each of them
    // again an array of trigger, response and cooldown.
    ASSERT_TRUE(store->set_setting_text("bot.config", R"([true,[["!a","b",3]]])"));
    EXPECT_EQ(**store->load_bot_config(), (BotConfig{true, {{"!a", "b", 3}}}));
}

// Absent voice fields take their defaults, unlike the bot config, where a missing field is an
// error.
TEST_F(SettingsTest, AVoiceConfigWithKeysMissingLoadsWithDefaults) {
    ASSERT_TRUE(store->set_setting_text("voice.config", R"({"enabled":true,"lang":"en-US"})"));
    VoiceConfig expected;
    expected.enabled = true;
    expected.lang = "en-US";
    EXPECT_EQ(**store->load_voice_config(), expected);
}

TEST_F(SettingsTest, AnInvalidJsonBodyCannotBeWritten) {
    // The refusal comes from the table's own CHECK constraint, and its message reaches the caller
    // unchanged. The read after it shows that no row was left behind.
    EXPECT_EQ(store->set_setting_text("k", "{oops").error(), "CHECK constraint failed: json_valid(body)");
    EXPECT_FALSE(*store->get_setting("k"));
}

TEST_F(SettingsTest, VoiceConfigIsWrittenInDeclaredOrderWithCommandsLast) {
    ASSERT_TRUE(store->save_voice_config(voice_config_default()));
    RawDb raw(path());
    // Typed saves keep the declared field order, where generic values are sorted by key. Floating
    // fields keep a fraction even when whole, so rate is 1.0 while cooldown_secs is 2.
    EXPECT_EQ(raw.text("SELECT body FROM settings WHERE key='voice.config'"),
              R"({"enabled":false,"volume":0.8,"rate":1.0,"read_users":true,"ignore_commands":true,)"
              R"("cooldown_secs":2,"blocked_users":[],"blocked_words":[],"max_chars":240,"strip_emojis":false,)"
              R"("only_mention":false,"bot_name":"bot","prefix":"dice:","lang":"es-ES","engine":"windows",)"
              R"("voice_id":"","read_followers":false,"read_shares":false,"read_gifts":false,"gift_min_value":1,)"
              R"("big_gift_alert":false,"big_gift_threshold":100,"commands":[]})");
    // Saving again over the same row checks the round trip with a whole-number volume, a negative
    // gift_min_value, which is a signed field, and filled lists.
    VoiceConfig config;
    config.volume = 1.0;
    config.gift_min_value = -5;
    config.blocked_words = {"spam"};
    config.commands = {{"!hola", "Hola {user}", 30}};
    ASSERT_TRUE(store->save_voice_config(config));
    EXPECT_EQ(**store->load_voice_config(), config);
}

TEST_F(SettingsTest, BotConfigTextEscapesOnlyWhatItMust) {
    BotConfig config{true, {{"!hola", "di \"hola\"\nya ñ¡ /", 30}, {"!redes", "Sígueme", 60}}};
    ASSERT_TRUE(store->save_bot_config(config));
    RawDb raw(path());
    // Inside the raw literal \" and \n are two characters each, as they stand in the stored body.
    // Quotes and line breaks are escaped; accented letters, ¡ and the slash are written as they
    // are.
    EXPECT_EQ(raw.text("SELECT body FROM settings WHERE key='bot.config'"),
              R"({"enabled":true,"commands":[{"trigger":"!hola","response":"di \"hola\"\nya ñ¡ /","cooldown_secs":30},)"
              R"({"trigger":"!redes","response":"Sígueme","cooldown_secs":60}]})");
    EXPECT_EQ(**store->load_bot_config(), config);
}

// ---- the settings codecs ----

std::string voice_outcome(const char* text) {
    // The "parse: " prefix keeps a text that is not JSON at all apart from one the codec refuses,
    // so a typing slip in a case cannot pass for a codec message.
    auto value = json::parse_json(text);
    if (!value) return "parse: " + value.error();
    auto config = voice_config_from_value(*value);
    return config ? "ok" : config.error();
}

std::string bot_outcome(const char* text) {
    auto value = json::parse_json(text);
    if (!value) return "parse: " + value.error();
    auto config = bot_config_from_value(*value);
    return config ? "ok" : config.error();
}

TEST(SettingsCodecs, VoiceConfigMessages) {
    struct Case { const char* text; const char* outcome; };
    // These messages carry no line or column, because a parsed value has no position. Members are
    // visited in sorted key order: with volume and enabled both wrong, enabled is reported though
    // it comes second in the text, and it also comes before the unknown zzz. The integer
    // 9223372036854775808 is one above the largest i64. The long array has 24 elements for 23
    // fields.
    const Case cases[] = {
        {"{}", "ok"},
        {"[]", "ok"},
        {R"({"gift_min_value": -5})", "ok"},
        {R"({"Enabled": true})",
         "unknown field `Enabled`, expected one of `enabled`, `volume`, `rate`, `read_users`, `ignore_commands`, "
         "`cooldown_secs`, `blocked_users`, `blocked_words`, `max_chars`, `strip_emojis`, `only_mention`, `bot_name`, "
         "`prefix`, `lang`, `engine`, `voice_id`, `read_followers`, `read_shares`, `read_gifts`, `gift_min_value`, "
         "`big_gift_alert`, `big_gift_threshold`, `commands`"},
        {R"({"volume": "x", "enabled": "y"})", "invalid type: string \"y\", expected a boolean"},
        {R"({"zzz": 1, "enabled": null})", "invalid type: null, expected a boolean"},
        {R"({"blocked_words": ["spam", 1]})", "invalid type: integer `1`, expected a string"},
        {R"({"cooldown_secs": -1})", "invalid value: integer `-1`, expected u64"},
        {R"({"max_chars": 240.5})", "invalid type: floating point `240.5`, expected usize"},
        {R"({"gift_min_value": 9223372036854775808})", "invalid value: integer `9223372036854775808`, expected i64"},
        {R"({"gift_min_value": 1.5})", "invalid type: floating point `1.5`, expected i64"},
        {R"({"volume": true})", "invalid type: boolean `true`, expected f64"},
        {R"({"commands": {}})", "invalid type: map, expected a sequence"},
        {"[false,0.8,1.0,true,true,2,[],[],240,false,false,\"bot\",\"dice:\",\"es-ES\",\"windows\",\"\",false,false,"
         "false,1,false,100,[],true]",
         "invalid length 24, expected fewer elements in array"},
        {"\"voice\"", "invalid type: string \"voice\", expected struct VoiceConfig"},
    };
    for (const auto& c : cases) EXPECT_EQ(voice_outcome(c.text), c.outcome) << c.text;

    VoiceConfig enabled;
    enabled.enabled = true;
    // A short array fills the leading fields and leaves the others at their defaults, so [true]
    // sets enabled alone.
    EXPECT_EQ(*voice_config_from_value(Json::array({true})), enabled);
    EXPECT_EQ(voice_config_from_value(Json{{"volume", 1}})->volume, 1.0);
}

TEST(SettingsCodecs, BotConfigAndCommandMessages) {
    struct Case { const char* text; const char* outcome; };
    // Both fields are required, and the first missing one in declared order is named: {} reports
    // enabled, not commands. Commands are as strict, in object form and in array form, where a
    // short array is an error instead of being filled with defaults.
    const Case cases[] = {
        {R"({"enabled": true, "commands": [["!hola", "Hola {user}", 30]]})", "ok"},
        {"{}", "missing field `enabled`"},
        {R"({"enabled": true})", "missing field `commands`"},
        {R"({"commands": []})", "missing field `enabled`"},
        {"[true]", "invalid length 1, expected struct BotConfig with 2 elements"},
        {"\"bot\"", "invalid type: string \"bot\", expected struct BotConfig"},
        {R"({"enabled": true, "commands": [{"trigger": "!hola", "response": "hola"}]})", "missing field `cooldown_secs`"},
        {R"({"enabled": true, "commands": [{}]})", "missing field `trigger`"},
        {R"({"enabled": true, "commands": [["!hola"]]})", "invalid length 1, expected struct BotCommand with 3 elements"},
        {R"({"enabled": true, "commands": [{"trigger": "!a", "response": "b", "cooldown_secs": 1, "enabled": true}]})",
         "unknown field `enabled`, expected one of `trigger`, `response`, `cooldown_secs`"},
        {R"({"enabled": true, "commands": {}})", "invalid type: map, expected a sequence"},
        {R"({"enabled": true, "commands": [{"trigger": "!a", "response": "b", "cooldown_secs": -1}]})",
         "invalid value: integer `-1`, expected u64"},
        {R"({"enabled": true, "commands": [], "x": 1})", "unknown field `x`, expected `enabled` or `commands`"},
    };
    for (const auto& c : cases) EXPECT_EQ(bot_outcome(c.text), c.outcome) << c.text;
    // The function takes the whole list and returns a vector, hence the nested arrays: the outer
    // one is the list, the inner one a single command.
    EXPECT_EQ(*bot_command_from_value(Json::array({Json::array({"!a", "b", 3})})),
              (std::vector<BotCommand>{{"!a", "b", 3}}));
}

TEST(SettingsCodecs, FieldTypesAndPositionalLengths) {
    struct Case { const char* text; const char* voice; const char* bot; };
    // Each text can go through both codecs, and a null outcome skips that one. In [true, []] the
    // second position is volume for the voice config, which refuses a sequence, but commands for
    // the bot config, which accepts it. A number written with a fraction or an exponent counts as
    // floating point even when whole, so 1e3 is refused for an integer field.
    const Case cases[] = {
        {R"({"cooldown_secs": 2.0})", "invalid type: floating point `2.0`, expected u64", nullptr},
        {R"({"cooldown_secs": 1e3})", "invalid type: floating point `1000.0`, expected u64", nullptr},
        {R"({"cooldown_secs": 18446744073709551615})", "ok", nullptr},
        {R"({"max_chars": -1})", "invalid value: integer `-1`, expected usize", nullptr},
        {R"({"volume": null})", "invalid type: null, expected f64", nullptr},
        {R"({"rate": 2})", "ok", nullptr},
        {R"({"blocked_users": "troll"})", "invalid type: string \"troll\", expected a sequence", nullptr},
        {R"({"bot_name": 1})", "invalid type: integer `1`, expected a string", nullptr},
        {R"({"commands": [{"trigger": 5, "response": "b", "cooldown_secs": 1}]})",
         "invalid type: integer `5`, expected a string", nullptr},
        {"[true, []]", "invalid type: sequence, expected f64", "ok"},
        {"[true, [], 1]", "invalid type: sequence, expected f64", "invalid length 3, expected fewer elements in array"},
        {R"({"enabled": null, "commands": []})", "invalid type: null, expected a boolean",
         "invalid type: null, expected a boolean"},
        {R"({"enabled": true, "commands": [["!a", "b", 1, 2]]})", "invalid length 4, expected fewer elements in array",
         "invalid length 4, expected fewer elements in array"},
        {"null", "invalid type: null, expected struct VoiceConfig", "invalid type: null, expected struct BotConfig"},
    };
    for (const auto& c : cases) {
        // The guard is needed because a std::string must not be compared with a null C string.
        if (c.voice) {
            EXPECT_EQ(voice_outcome(c.text), c.voice) << c.text;
        }
        if (c.bot) {
            EXPECT_EQ(bot_outcome(c.text), c.bot) << c.text;
        }
    }
    EXPECT_EQ(voice_config_from_value(Json{{"rate", 2}})->rate, 2.0);
    // The largest u64 must survive exactly; a detour through a double would round it to 2^64.
    EXPECT_EQ(voice_config_from_value(Json::parse(R"({"cooldown_secs": 18446744073709551615})"))->cooldown_secs,
              18446744073709551615u);
}

// Loading from stored text follows the order of the text and sees what a parsed value has lost.
// Duplicate keys are reported, and an unknown zzz is named before the bad enabled after it, the
// reverse of the value codec. An extra array element is "trailing characters" here, at column 10
// of [true,[],1], not an invalid length.
TEST_F(SettingsTest, StoredTextsAreReadByTheTextRules) {
    struct Case { const char* key; const char* body; const char* error; };
    const Case cases[] = {
        {"bot.config", "[true,[],1]", "trailing characters at line 1 column 10"},
        {"bot.config", R"({"enabled":true,"enabled":false,"commands":[]})", "duplicate field `enabled` at line 1 column 25"},
        {"bot.config", R"({"zzz":1,"enabled":null})",
         "unknown field `zzz`, expected `enabled` or `commands` at line 1 column 6"},
        {"voice.config", R"({"enabled":true,"enabled":false})", "duplicate field `enabled` at line 1 column 25"},
        {"voice.config", R"({"speed":1,"enabled":null})",
         "unknown field `speed`, expected one of `enabled`, `volume`, `rate`, `read_users`, `ignore_commands`, "
         "`cooldown_secs`, `blocked_users`, `blocked_words`, `max_chars`, `strip_emojis`, `only_mention`, `bot_name`, "
         "`prefix`, `lang`, `engine`, `voice_id`, `read_followers`, `read_shares`, `read_gifts`, `gift_min_value`, "
         "`big_gift_alert`, `big_gift_threshold`, `commands` at line 1 column 8"},
    };
    for (const auto& c : cases) {
        // The write has to succeed first: these bodies, duplicate keys included, are valid JSON to
        // the database and fail only when loaded.
        ASSERT_TRUE(store->set_setting_text(c.key, c.body)) << c.body;
        const std::string error = std::string(c.key) == "bot.config" ? store->load_bot_config().error()
                                                                      : store->load_voice_config().error();
        EXPECT_EQ(error, c.error) << c.body;
    }
    // White space around the stored value is allowed.
    ASSERT_TRUE(store->set_setting_text("bot.config", " \t\r\n{\"enabled\":false,\"commands\":[]} \n"));
    EXPECT_EQ(**store->load_bot_config(), BotConfig{});
    // An empty array is the positional form with no fields given, so the voice config comes out as
    // all defaults.
    ASSERT_TRUE(store->set_setting_text("voice.config", "[] "));
    EXPECT_EQ(**store->load_voice_config(), voice_config_default());
}

TEST(SettingsCodecs, ValueFormsSortTheirKeys) {
    EXPECT_EQ(json::write(bot_config_to_value(BotConfig{false, {{"!a", "b", 3}}})),
              R"({"commands":[{"cooldown_secs":3,"response":"b","trigger":"!a"}],"enabled":false})");
    // One member for each field. A new voice field changes this count, the stored text expected
    // above, the lists of field names in the messages and the length at which an array is too
    // long.
    EXPECT_EQ(voice_config_to_value(voice_config_default()).size(), 23u);
}

// ---- the voice migration ----

using VoiceMigrationTest = StoreTest;

TEST_F(VoiceMigrationTest, NoSettingOrAnotherEngineChangesNothing) {
    ASSERT_TRUE(migrate_voice_config(*store));
    EXPECT_FALSE(*store->get_setting("voice.config"));
    // The unknown speed member would make the typed reader fail. With another engine the migration
    // must still succeed, leave the body byte for byte and write nothing under the retired key.
    ASSERT_TRUE(store->set_setting_text("voice.config", R"({"engine":"online","enabled":true,"speed":3})"));
    ASSERT_TRUE(migrate_voice_config(*store));
    EXPECT_EQ(**store->get_setting_text("voice.config"), R"({"engine":"online","enabled":true,"speed":3})");
    EXPECT_FALSE(*store->get_setting(kRetiredVoiceKey));
}

TEST_F(VoiceMigrationTest, ChatterboxKeepsTheOldBodyAndSalvagesTheMembersThatDecode) {
    // The body mixes members to keep with ones that cannot be: max_chars has the wrong type and
    // chatterbox_url is not a field. A strict load would refuse it whole; the migration decodes
    // member by member and drops only those.
    const std::string old_body =
        R"({"engine":"chatterbox","enabled":true,"volume":0.5,"lang":"en-US","max_chars":"many",)"
        R"("chatterbox_url":"http://x","blocked_users":["troll"],"commands":[["!a","b",3]]})";
    ASSERT_TRUE(store->set_setting_text("voice.config", old_body));
    ASSERT_TRUE(migrate_voice_config(*store));

    EXPECT_EQ(**store->get_setting_text(kRetiredVoiceKey), old_body);
    // Starting from defaults, only the salvaged members are set. The old body had enabled true, so
    // expecting false here checks that the migration switches the voice off.
    VoiceConfig expected;
    expected.volume = 0.5;
    expected.lang = "en-US";
    expected.blocked_users = {"troll"};
    expected.commands = {{"!a", "b", 3}};
    auto migrated = store->load_voice_config();
    ASSERT_TRUE(migrated) << migrated.error();
    EXPECT_EQ(**migrated, expected);  // engine "windows", enabled false, max_chars default

    // A second start finds the Windows engine and leaves everything as it is.
    ASSERT_TRUE(migrate_voice_config(*store));
    // Had the second run copied the current body again, the retired key would now hold the
    // migrated text and the old settings would be lost.
    EXPECT_EQ(**store->get_setting_text(kRetiredVoiceKey), old_body);
}

TEST_F(VoiceMigrationTest, ThePositionalFormIsMigratedToo) {
    // The engine is the fifteenth position and the array ends there, so the eight fields after it
    // take their defaults. Volume 0.3 is the one salvaged value that differs from them.
    ASSERT_TRUE(store->set_setting_text(
        "voice.config", R"([true,0.3,1.0,true,true,2,[],[],240,false,false,"bot","dice:","es-ES","chatterbox"])"));
    ASSERT_TRUE(migrate_voice_config(*store));
    VoiceConfig expected;
    expected.volume = 0.3;
    EXPECT_EQ(**store->load_voice_config(), expected);
}

TEST_F(VoiceMigrationTest, StoreErrorsAreReturned) {
    // Poisoning throws while the store's lock is held, after which its operations fail. The
    // migration must pass that error on and not take it for a missing setting.
    poison();
    EXPECT_EQ(migrate_voice_config(*store).error(), "Base de datos ocupada");
}

// ---- OBS settings ----

using ObsConfigTest = StoreTest;

// Defaults stand in only for a row that is absent. Once a row exists both fields are required, in
// either order, and a partial one is an error, not filled in.
TEST_F(ObsConfigTest, DefaultsWithoutARowAndStrictDecodingWithOne) {
    EXPECT_EQ(*load_obs_config(*store), (ObsConfig{"127.0.0.1", 4455}));
    ASSERT_TRUE(store->set_setting_text("obs.config", R"({"port":4456,"host":"10.0.0.2"})"));
    EXPECT_EQ(*load_obs_config(*store), (ObsConfig{"10.0.0.2", 4456}));
    ASSERT_TRUE(store->set_setting_text("obs.config", R"({"host":"x"})"));
    EXPECT_EQ(load_obs_config(*store).error(), "missing field `port` at line 1 column 12");
    ASSERT_TRUE(store->set_setting_text("obs.config", R"({"host":"x","port":70000})"));
    // A u16 ends at 65535, so 70000 is refused, at the column of its last digit.
    EXPECT_EQ(load_obs_config(*store).error(), "invalid value: integer `70000`, expected u16 at line 1 column 24");
    // Comes last because the store stays poisoned for the reads after it. The error must come
    // through here; falling back to the default address would hide the fault.
    poison();
    EXPECT_EQ(load_obs_config(*store).error(), "Base de datos ocupada");
}

}  // namespace vornalith::testing
