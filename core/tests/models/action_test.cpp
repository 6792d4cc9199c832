/*
 * Follows actions from JSON to typed values, through validation, and back to JSON. Decoding judges
 * shape and type only, so an `asset_id` of "a" decodes, while validate_actions applies the limits
 * on ids, lengths and ranges. Most cases reduce a result to "ok" or its message through outcome,
 * which makes the exact wording part of what is tested. Encoded actions must decode to equal ones
 * both from a value and from text.
 */
#include <gtest/gtest.h>

#include <limits>

#include "json/writer.hpp"
#include "models/action.hpp"
#include "models/fixtures.hpp"

namespace vornalith {
namespace {

using testing::kUuid1;
using testing::kUuid2;
using testing::outcome;
using testing::parse;
using testing::repeat;

// Lists the tags in the order that action_tag_id numbers them; a new tag has to be placed alike in
// both.
constexpr const char* kSevenTags = "one of `alert`, `obs_scene`, `obs_source`, `sound`, `delay`, `log`, `counter`";

TEST(ActionDecoding, MessagesFromValues) {
    struct Case { const char* document; std::string message; };
    // An action may be an object, with `type` at any place, or an array with the tag first and the
    // fields in order. Array lengths leave out the tag: `["delay"]` has length 0 and
    // `["delay",1,2]` length 2. Too few fields name the struct variant, too many speak of a
    // sequence. An unknown field is reported even when required ones are missing, as with `x` in
    // the counter row. The list of expected names reads as one name, "a or b", or "one of" from
    // three names on.
    const Case cases[] = {
        {R"({"ms":500,"type":"delay"})", "ok"},
        {R"({"type":"Delay","ms":1})", std::string("unknown variant `Delay`, expected ") + kSevenTags},
        {R"({"type":3})", "invalid type: integer `3`, expected variant identifier"},
        {R"({"ms":1})", "missing field `type`"},
        {R"({"type":"delay","ms":5,"scene":"x"})", "unknown field `scene`, expected `ms`"},
        {R"({"type":"sound","asset_id":"a","volume":1,"zz":1})", "unknown field `zz`, expected `asset_id` or `volume`"},
        {R"({"type":"obs_source","scene":"s","item_id":1,"enabled":true,"a":1})",
         "unknown field `a`, expected one of `scene`, `item_id`, `enabled`"},
        {R"({"type":"counter","x":1})", "unknown field `x`, expected one of `overlay_id`, `element_id`, `amount`"},
        {R"({"type":"delay"})", "missing field `ms`"},
        {R"({"type":"alert"})", "missing field `template_id`"},
        {R"({"type":"obs_source","scene":"s","item_id":1,"enabled":0})", "invalid type: integer `0`, expected a boolean"},
        {R"({"type":"delay","ms":-1})", "invalid value: integer `-1`, expected u64"},
        {R"({"type":"delay","ms":1.5})", "invalid type: floating point `1.5`, expected u64"},
        {R"({"type":"counter","overlay_id":"o","element_id":"e","amount":9223372036854775808})",
         "invalid value: integer `9223372036854775808`, expected i64"},
        {R"(null)", "invalid type: null, expected internally tagged enum Action"},
        {R"("delay")", "invalid type: string \"delay\", expected internally tagged enum Action"},
        {R"(["delay",500])", "ok"},
        {R"(["delay"])", "invalid length 0, expected struct variant Action::Delay with 1 element"},
        {R"(["alert"])", "invalid length 0, expected struct variant Action::Alert with 1 element"},
        {R"(["obs_scene"])", "invalid length 0, expected struct variant Action::ObsScene with 1 element"},
        {R"(["obs_source","s"])", "invalid length 1, expected struct variant Action::ObsSource with 3 elements"},
        {R"(["sound","a"])", "invalid length 1, expected struct variant Action::Sound with 2 elements"},
        {R"(["log"])", "invalid length 0, expected struct variant Action::Log with 1 element"},
        {R"(["counter","o","e"])", "invalid length 2, expected struct variant Action::Counter with 3 elements"},
        {R"(["delay",1,2])", "invalid length 2, expected 1 element in sequence"},
        // The fields given are decoded, in order, before the length is judged.
        {R"(["obs_source",1])", "invalid type: integer `1`, expected a string"},
        {R"(["delay",-1,2])", "invalid value: integer `-1`, expected u64"},
        {R"(["sound","a",1,2])", "invalid length 3, expected 2 elements in sequence"},
        {R"([])", "missing field `type`"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(action_from_value(parse(c.document))), c.message) << c.document;

    // An "ok" above shows only that decoding succeeded; these two compare the decoded fields, and
    // the integer 1 has to arrive as the volume 1.0.
    EXPECT_EQ(*action_from_value(parse(R"(["delay",500])")), Action(DelayAction{500}));
    EXPECT_EQ(*action_from_value(parse(R"({"volume":1,"asset_id":"a","type":"sound"})")),
              Action(SoundAction{"a", 1.0}));
}

TEST(ActionDecoding, ListsAndRepeatedKeysInText) {
    EXPECT_EQ(outcome(actions_from_value(parse(R"({"type":"log","message":"x"})"))), "invalid type: map, expected a sequence");
    EXPECT_EQ(outcome(actions_from_value(parse(R"("log")"))), "invalid type: string \"log\", expected a sequence");
    EXPECT_EQ(outcome(actions_from_value(parse("[]"))), "ok");
    // The second element fails the whole list, and the message does not say which element it was.
    EXPECT_EQ(outcome(actions_from_value(parse(R"([{"type":"log","message":"x"},{"type":"log"}])"))),
              "missing field `message`");
    // This goes through text because a parsed object holds one value per key and could not show
    // the repeat. The second `ms` starts at column 24, but the error is placed at the closing
    // brace, column 30.
    EXPECT_EQ(outcome(json::decode_text<Action>(R"({"type":"delay","ms":1,"ms":2})")),
              "duplicate field `ms` at line 1 column 30");
}

TEST(ActionTagId, DeclaredOrder) {
    const char* tags[] = {"alert", "obs_scene", "obs_source", "sound", "delay", "log", "counter"};
    // The id is the position in the list, from 0 for `alert` to 6 for `counter`, and matching is
    // case-sensitive.
    for (std::size_t i = 0; i < std::size(tags); ++i) EXPECT_EQ(*action_tag_id(tags[i]), i);
    EXPECT_EQ(outcome(action_tag_id("Delay")), std::string("unknown variant `Delay`, expected ") + kSevenTags);
}

TEST(ValidateActions, PerActionChecksThenTheTotal) {
    // NaN compares false with both bounds, so a check written as "below 0 or above 1" would let it
    // through; its row guards against that.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const char* kId = "Identificador no válido";
    const char* kName = "El nombre debe tener entre 1 y 160 caracteres";
    struct Case { const char* what; std::vector<Action> actions; const char* message; };
    // Actions are checked one by one, and the first fault decides. The sum of delays is judged
    // after that: 30000 + 30000 + 1 = 60001 exceeds 60000, yet an overlong log later in the list
    // is reported instead. Within one action the order also shows, with scene before item and
    // sound id before volume. Bounds are inclusive: 30000 ms, volume 1 and plus or minus 10000
    // pass. Text is counted in characters, so 500 two-byte letters are accepted.
    const Case cases[] = {
        {"delay 0", {DelayAction{0}}, "ok"},
        {"delay 30000", {DelayAction{30000}}, "ok"},
        {"delay 30001", {DelayAction{30001}}, "Espera máxima 30 s"},
        {"two full delays", {DelayAction{30000}, DelayAction{30000}}, "ok"},
        {"delays over 60 s", {DelayAction{30000}, DelayAction{30000}, DelayAction{1}}, "Espera total máxima 60 s"},
        {"a later fault wins over the total",
         {DelayAction{30000}, DelayAction{30000}, DelayAction{1}, LogAction{repeat("a", 501)}}, "Mensaje muy largo"},
        {"alert, upper-case id", {AlertAction{"8D3C6A52-1F0E-4C2B-9A7D-3E5F6A7B8C9D"}}, "ok"},
        {"alert, braced id", {AlertAction{"{8d3c6a52-1f0e-4c2b-9a7d-3e5f6a7b8c9d}"}}, "ok"},
        {"alert, URN id", {AlertAction{"urn:uuid:8d3c6a52-1f0e-4c2b-9a7d-3e5f6a7b8c9d"}}, "ok"},
        {"alert, bad id", {AlertAction{"template"}}, kId},
        {"scene of spaces", {ObsSceneAction{"   "}}, kName},
        {"empty scene", {ObsSceneAction{""}}, kName},
        {"scene of 160 accented letters", {ObsSceneAction{repeat("á", 160)}}, "ok"},
        {"scene of 161", {ObsSceneAction{repeat("a", 161)}}, kName},
        {"source item 0 hidden", {ObsSourceAction{"Escena", 0, false}}, "ok"},
        {"source item -1", {ObsSourceAction{"Escena", -1, true}}, "ID de fuente inválido"},
        {"source scene before item", {ObsSourceAction{" ", -1, true}}, kName},
        {"sound volume 1", {SoundAction{kUuid1, 1.0}}, "ok"},
        {"sound volume over 1", {SoundAction{kUuid1, 1.0000001}}, "Volumen inválido"},
        {"sound volume negative", {SoundAction{kUuid1, -0.5}}, "Volumen inválido"},
        {"sound volume NaN", {SoundAction{kUuid1, nan}}, "Volumen inválido"},
        {"sound id before volume", {SoundAction{"", 5}}, kId},
        {"empty log", {LogAction{""}}, "ok"},
        {"log of 500", {LogAction{repeat("ö", 500)}}, "ok"},
        {"log of 501", {LogAction{repeat("a", 501)}}, "Mensaje muy largo"},
        {"counter at the bounds", {CounterAction{kUuid1, kUuid2, -10000}, CounterAction{kUuid1, kUuid2, 10000}}, "ok"},
        {"counter -10001", {CounterAction{kUuid1, kUuid2, -10001}}, "Incremento excesivo"},
        {"counter 10001", {CounterAction{kUuid1, kUuid2, 10001}}, "Incremento excesivo"},
        {"counter overlay id", {CounterAction{"x", kUuid2, 1}}, kId},
        {"counter element id", {CounterAction{kUuid1, "x", 1}}, kId},
        {"first failing action decides", {LogAction{repeat("a", 501)}, AlertAction{"x"}}, "Mensaje muy largo"},
    };
    // The label identifies a failing row, since several rows expect the same message.
    for (const auto& c : cases) EXPECT_EQ(outcome(validate_actions(c.actions)), c.message) << c.what;
}

TEST(ActionEncoding, TypeAmongSortedKeysAndRoundTrip) {
    struct Case { Action action; const char* text; };
    // Keys are sorted, so `type` falls where its name puts it: after `enabled`, `item_id` and
    // `scene`, but before `volume`. The delay of 2^64 - 1 shows that large unsigned values survive
    // without passing through a double, which could not hold them exactly.
    const Case cases[] = {
        {AlertAction{"t"}, R"({"template_id":"t","type":"alert"})"},
        {ObsSceneAction{"s"}, R"({"scene":"s","type":"obs_scene"})"},
        {ObsSourceAction{"s", 4, true}, R"({"enabled":true,"item_id":4,"scene":"s","type":"obs_source"})"},
        {SoundAction{"a", 1.0}, R"({"asset_id":"a","type":"sound","volume":1.0})"},
        {DelayAction{18446744073709551615u}, R"({"ms":18446744073709551615,"type":"delay"})"},
        {LogAction{"m"}, R"({"message":"m","type":"log"})"},
        {CounterAction{"o", "e", -3}, R"({"amount":-3,"element_id":"e","overlay_id":"o","type":"counter"})"},
    };
    for (const auto& c : cases) {
        Json value = actions_to_value(c.action);
        EXPECT_EQ(json::write(value), c.text);
        // Both ways back are tried, because decoding from a value and decoding from text are
        // separate entry points.
        EXPECT_EQ(*action_from_value(value), c.action) << c.text;
        EXPECT_EQ(*json::decode_text<Action>(c.text), c.action) << c.text;
    }
    // A single action gives an object, a vector gives an array in the same order.
    EXPECT_EQ(json::write(actions_to_value(std::vector<Action>{DelayAction{1}, LogAction{"m"}})),
              R"([{"ms":1,"type":"delay"},{"message":"m","type":"log"}])");
}

}  // namespace
}  // namespace vornalith
