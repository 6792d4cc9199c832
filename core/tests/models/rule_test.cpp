/*
 * Checks rules from decoding to use: the limits of validate_rule, the messages for conditions and
 * rule fields, the sorted encoding, and whether a rule's conditions hold for an event. Table cases
 * start from the valid fixture rule or from a small JSON text and compare the exact message, with
 * "ok" for success. Validation, decoding and matching are tested apart, so a rule that decodes
 * here need not be within the limits. The encoding test leads written rules back through both
 * readers.
 */
#include <gtest/gtest.h>

#include <functional>

#include "json/writer.hpp"
#include "models/fixtures.hpp"
#include "models/rule.hpp"

namespace vornalith {
namespace {

using testing::outcome;
using testing::parse;
using testing::repeat;

TEST(ValidateRule, ChecksInOrder) {
    const char* kLimits = "Regla fuera de límites";
    const char* kName = "El nombre debe tener entre 1 y 160 caracteres";
    // Fills the list with equal conditions, which is allowed, so the count alone decides the
    // outcome.
    auto conditions = [](std::size_t n) { return std::vector<Condition>(n, LiveCondition{}); };
    auto logs = [](std::size_t n) { return std::vector<Action>(n, LogAction{"x"}); };
    struct Case { const char* what; std::function<void(Rule&)> change; const char* message; };
    // A name's outer blanks count toward its length: a blank, 159 letters and a blank make 161 and
    // are refused. The rule's own limits come before its actions, so priority 11 hides a delay of
    // 30001. Each action is then checked by itself, and the sum of the delays comes last: 30000,
    // 30000 and 1 all pass the 30 s limit, but together make 60001 ms, over 60 s. What the
    // conditions contain is not limited, so an empty reward and a 999-letter user both pass.
    const Case cases[] = {
        {"valid, no conditions", [](Rule&) {}, "ok"},
        {"bad id before blank name", [](Rule& r) { r.id = "x"; r.name = ""; }, "Identificador no válido"},
        {"upper-case id", [](Rule& r) { r.id = "8D3C6A52-1F0E-4C2B-9A7D-3E5F6A7B8C9D"; }, "ok"},
        {"32-digit id", [](Rule& r) { r.id = "8d3c6a521f0e4c2b9a7d3e5f6a7b8c9d"; }, "ok"},
        {"braced id", [](Rule& r) { r.id = "{8d3c6a52-1f0e-4c2b-9a7d-3e5f6a7b8c9d}"; }, "ok"},
        {"name of 160 multi-byte", [](Rule& r) { r.name = repeat("€", 159) + "a"; }, "ok"},
        {"name of 161", [](Rule& r) { r.name = repeat("a", 161); }, kName},
        {"white space only", [](Rule& r) { r.name = "\t\u2003"; }, kName},
        {"spaces count toward 160", [](Rule& r) { r.name = " " + repeat("a", 159) + " "; }, kName},
        {"kind Chat", [](Rule& r) { r.kind = "Chat"; }, "Evento inválido"},
        {"kind with a leading space", [](Rule& r) { r.kind = " chat"; }, "Evento inválido"},
        {"kind stream.online", [](Rule& r) { r.kind = "stream.online"; }, "ok"},
        {"bad kind before 30 actions", [logs](Rule& r) { r.kind = "x"; r.actions = logs(30); }, "Evento inválido"},
        {"priority 10", [](Rule& r) { r.priority = 10; }, "ok"},
        {"priority 11", [](Rule& r) { r.priority = 11; }, kLimits},
        {"cooldown 86400", [](Rule& r) { r.cooldown_secs = 86400; }, "ok"},
        {"cooldown 86401", [](Rule& r) { r.cooldown_secs = 86401; }, kLimits},
        {"10 conditions", [conditions](Rule& r) { r.conditions = conditions(10); }, "ok"},
        {"11 conditions", [conditions](Rule& r) { r.conditions = conditions(11); }, kLimits},
        {"20 actions", [logs](Rule& r) { r.actions = logs(20); }, "ok"},
        {"21 actions", [logs](Rule& r) { r.actions = logs(21); }, kLimits},
        {"no action", [](Rule& r) { r.actions.clear(); }, kLimits},
        {"limits before actions", [](Rule& r) { r.priority = 11; r.actions = {DelayAction{30001}}; }, kLimits},
        {"an action's own check", [](Rule& r) { r.actions = {LogAction{"a"}, DelayAction{30001}}; }, "Espera máxima 30 s"},
        {"the delay total last",
         [](Rule& r) { r.actions = {DelayAction{30000}, DelayAction{30000}, DelayAction{1}}; }, "Espera total máxima 60 s"},
        {"condition contents are free",
         [](Rule& r) { r.conditions = {RewardCondition{""}, UserCondition{repeat("a", 999)}, MinValueCondition{-5}}; },
         "ok"},
        {"enabled is free", [](Rule& r) { r.enabled = false; }, "ok"},
    };
    for (const auto& c : cases) {
        // Starts from a rule with no conditions and one action, the smallest action list that
        // passes.
        Rule rule = testing::valid_rule();
        c.change(rule);
        EXPECT_EQ(outcome(validate_rule(rule)), c.message) << c.what;
    }
}

TEST(ConditionDecoding, MessagesAndTagPlacement) {
    struct Case { const char* document; const char* message; };
    // The type tag may stand anywhere in the object. A live condition ignores extra keys, while a
    // user condition refuses them. In the array form the tag comes first and is not counted, so
    // ["min_value"] is reported as length 0 where 1 value is expected, and ["user","a"] is
    // complete.
    const Case cases[] = {
        {R"([{"value":3,"type":"min_value"},{"type":"min_value","value":3}])", "ok"},
        {R"([{"type":"live","anything":[1],"more":null}])", "ok"},
        {R"([{"type":"user","name":"a","x":1}])", "unknown field `x`, expected `name`"},
        {R"([{"type":"reward"}])", "missing field `id`"},
        {R"([{"type":"User","name":"a"}])", "unknown variant `User`, expected one of `live`, `min_value`, `reward`, `user`"},
        {R"([{"name":"a"}])", "missing field `type`"},
        {R"([{"type":"min_value","value":1.5}])", "invalid type: floating point `1.5`, expected i64"},
        {R"([{"type":"min_value","value":9223372036854775808}])", "invalid value: integer `9223372036854775808`, expected i64"},
        {R"([null])", "invalid type: null, expected internally tagged enum Condition"},
        {R"([{"type":true}])", "invalid type: boolean `true`, expected variant identifier"},
        {R"([["min_value"]])", "invalid length 0, expected struct variant Condition::MinValue with 1 element"},
        {R"([["reward"]])", "invalid length 0, expected struct variant Condition::Reward with 1 element"},
        {R"([["user"]])", "invalid length 0, expected struct variant Condition::User with 1 element"},
        {R"([["user","a"],["live"]])", "ok"},
        {R"({"type":"live"})", "invalid type: map, expected a sequence"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(condition_from_value(parse(c.document))), c.message) << c.document;
    // The table checks messages alone; this shows that the number really arrives, with its sign
    // and with the tag written last.
    EXPECT_EQ(*condition_from_value(parse(R"([{"value":-5,"type":"min_value"}])")),
              std::vector<Condition>{MinValueCondition{-5}});
}

TEST(RuleDecoding, Refusals) {
    const char* kRuleKeys =
        "one of `id`, `name`, `enabled`, `kind`, `priority`, `cooldown_secs`, `conditions`, `actions`";
    // An empty value_text removes the key and anything else is parsed and set, so one table can
    // hold missing, unknown and wrong values. JSON null would not do for removal, since it is a
    // value of its own.
    auto rule_with = [](const std::string& key, const char* value_text) {
        Json value = rule_to_value(testing::valid_rule());
        if (*value_text) value[key] = parse(value_text);
        else value.erase(key);
        return value;
    };
    struct Case { const char* key; const char* value; std::string message; };
    // 256 is one past the largest u8. The largest u64, 18446744073709551615, decodes as a cooldown
    // although validate_rule stops at 86400, because decoding checks types and not limits.
    const Case cases[] = {
        {"extra", "1", std::string("unknown field `extra`, expected ") + kRuleKeys},
        {"actions", "", "missing field `actions`"},
        {"priority", "256", "invalid value: integer `256`, expected u8"},
        {"priority", "-1", "invalid value: integer `-1`, expected u8"},
        {"priority", "1.5", "invalid type: floating point `1.5`, expected u8"},
        {"cooldown_secs", "-1", "invalid value: integer `-1`, expected u64"},
        {"cooldown_secs", "18446744073709551615", "ok"},
        {"actions", "{}", "invalid type: map, expected a sequence"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(rule_from_value(rule_with(c.key, c.value))), c.message) << c.key;
    EXPECT_EQ(outcome(rule_from_value(Json())), "invalid type: null, expected struct Rule");
    // Stops before the actions. They have no default, so seven values are refused in the array
    // form just as the missing key is in the object form.
    EXPECT_EQ(outcome(rule_from_value(parse(R"(["i","n",true,"chat",1,0,[]])"))),
              "invalid length 7, expected struct Rule with 8 elements");
    // The last of the eight keys has number 7, as counting starts at 0.
    EXPECT_EQ(*rule_field_id("actions"), 7u);
    EXPECT_EQ(outcome(rule_field_id("Id")), std::string("unknown field `Id`, expected ") + kRuleKeys);
}

TEST(RuleEncoding, SortedKeysAndRoundTrip) {
    Rule rule = testing::valid_rule();
    // One condition of each of the four kinds, so the expected text covers every condition tag and
    // its payload.
    rule.conditions = {LiveCondition{}, MinValueCondition{-2}, RewardCondition{"r"}, UserCondition{"Ana"}};
    rule.actions = {CounterAction{"o", "e", 1}, DelayAction{10}};
    // Keys are sorted within each object, which puts amount before type and type before value. The
    // lists keep their order, as the actions run and the conditions are listed in the sequence
    // given.
    EXPECT_EQ(json::write(rules_to_value({rule})),
              std::string(R"([{"actions":[{"amount":1,"element_id":"e","overlay_id":"o","type":"counter"},)"
                          R"({"ms":10,"type":"delay"}],"conditions":[{"type":"live"},{"type":"min_value","value":-2},)"
                          R"({"id":"r","type":"reward"},{"name":"Ana","type":"user"}],"cooldown_secs":0,"enabled":true,)"
                          R"("id":")") +
                  testing::kUuid1 + R"(","kind":"chat","name":"Regla","priority":1}])");
    EXPECT_EQ(*rule_from_value(rule_to_value(rule)), rule);
    // Feeds sorted text to the text reader, which shows that it does not depend on declared order.
    EXPECT_EQ(*rule_from_json(json::write(rule_to_value(rule))), rule);
}

TEST(ConditionsMatch, EveryConditionInOrder) {
    // The user, value and reward id are set here even where the fixture might already agree,
    // because the thresholds and names in the table rely on them.
    Event event = testing::valid_event();
    event.user = "Ana";
    event.value = -5;
    event.reward_id = "";
    struct Case { const char* what; std::vector<Condition> conditions; bool live; bool holds; };
    // The threshold is inclusive: a value of -5 meets -5 but not -4. An empty list holds for any
    // event, and one failing condition is enough to fail the rest. An empty reward id is compared
    // like any other and so matches an event without one. Whether the stream is live comes from
    // the separate flag, not from the event.
    const Case cases[] = {
        {"no conditions", {}, false, true},
        {"live when live", {LiveCondition{}}, true, true},
        {"live when not live", {LiveCondition{}}, false, false},
        {"value at the threshold", {MinValueCondition{-5}}, false, true},
        {"value below the threshold", {MinValueCondition{-4}}, false, false},
        {"empty reward id", {RewardCondition{""}}, false, true},
        {"other reward id", {RewardCondition{"r1"}}, false, false},
        {"user in other ASCII case", {UserCondition{"aNA"}}, false, true},
        {"user with a trailing space", {UserCondition{"Ana "}}, false, false},
        {"all hold", {LiveCondition{}, MinValueCondition{-10}, UserCondition{"ANA"}}, true, true},
        {"one fails", {MinValueCondition{-10}, RewardCondition{"x"}, LiveCondition{}}, true, false},
    };
    for (const auto& c : cases) EXPECT_EQ(conditions_match(c.conditions, event, c.live), c.holds) << c.what;

    event.user = "Ángel";
    // The accented capital is the same on both sides, so it matches as it is, and the remaining
    // letters differ in ASCII case alone.
    EXPECT_TRUE(conditions_match({UserCondition{"ÁNGEL"}}, event, false));
    EXPECT_FALSE(conditions_match({UserCondition{"ángel"}}, event, false));  // only ASCII letters fold
    event.reward_id = "r1";
    // Reward ids are compared exactly; the folding of letters applies to user names.
    EXPECT_FALSE(conditions_match({RewardCondition{"R1"}}, event, false));
}

}  // namespace
}  // namespace vornalith
