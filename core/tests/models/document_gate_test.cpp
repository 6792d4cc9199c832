/*
 * Runs documents through validate_document and compares the id or message that comes back, then
 * decodes the same JSON once from its text and once from its parsed value to show where the two
 * paths part. Table cases made by with and without start from a valid fixture document and differ
 * from it just in the keys they name. expect_paths_agree holds the rules both paths share.
 * without_position makes a message from text comparable with one from a value.
 */
#include <gtest/gtest.h>

#include <regex>

#include "json/writer.hpp"
#include "models/document_gate.hpp"
#include "models/fixtures.hpp"

namespace vornalith {
namespace {

using testing::kUuid1;
using testing::outcome;
using testing::parse;

Json overlay_doc() { return overlay_to_value(testing::valid_overlay()); }
Json alert_doc() { return alert_template_to_value(testing::valid_alert()); }
Json rule_doc() { return rule_to_value(testing::valid_rule()); }

// Takes the document by value, so calls can be nested and the source document is not changed.
// value_text is JSON text, not a plain string: 1920 sets a number, while the same digits inside
// escaped quotes set a string. An existing key is overwritten and a new one is added.
Json with(Json document, const std::string& key, const char* value_text) {
    document[key] = parse(value_text);
    return document;
}
Json without(Json document, const std::string& key) {
    document.erase(key);
    return document;
}

// The gate answers with the document's id when it accepts and with a message when it refuses, so
// one expected string per case covers both. Several cases carry two faults at once, to pin down
// which check comes first.
TEST(DocumentGate, Outcomes) {
    const std::string kOverlayKeys = "one of `id`, `name`, `width`, `height`, `elements`";
    // Lacks width, height and elements. The expected message names width, so missing fields are
    // reported in declared order; byte order would have named elements.
    Json only_id_and_name = Json::object();
    only_id_and_name["id"] = kUuid1;
    only_id_and_name["name"] = "n";
    // The array form of an overlay has no keys, so the values must be pushed in declared order.
    // Sorted order would put the elements list where the id belongs.
    Json positional = Json::array();
    for (const char* key : {"id", "name", "width", "height", "elements"}) positional.push_back(overlay_doc()[key]);
    // One value too many: 6 where an overlay has 5. The gate must refuse the surplus instead of
    // ignoring it.
    Json positional_long = positional;
    positional_long.push_back(1);
    struct Case { const char* what; std::string bucket; Json document; std::string result; };
    // Decoding comes before the limit checks: width 100 alone gives the limits message, but with
    // an unknown key x added the key is reported. Likewise priority 300 does not fit a u8 and
    // fails while decoding, whereas 11 fits and fails the range check. Keys are visited in byte
    // order, so layers is reported before zeta, and a bad name before the unknown zzz. An accepted
    // id comes back as written, with its capitals or braces kept.
    const Case cases[] = {
        {"overlay", "overlays", overlay_doc(), kUuid1},
        {"alert", "alerts", alert_doc(), kUuid1},
        {"rule", "rules", rule_doc(), kUuid1},
        {"capitalised bucket", "Rules", rule_doc(), "Colección no permitida"},
        {"singular bucket", "alert", alert_doc(), "Colección no permitida"},
        {"bucket with a trailing blank", "rules ", rule_doc(), "Colección no permitida"},
        {"empty bucket", "", Json(), "Colección no permitida"},
        {"null rule", "rules", Json(), "invalid type: null, expected struct Rule"},
        {"number overlay", "overlays", Json(7), "invalid type: integer `7`, expected struct Overlay"},
        {"string alert", "alerts", Json("a\"b"), "invalid type: string \"a\\\"b\", expected struct AlertTemplate"},
        {"two unknown keys", "overlays", with(with(overlay_doc(), "zeta", "1"), "layers", "1"),
         "unknown field `layers`, expected " + kOverlayKeys},
        {"width true", "overlays", with(overlay_doc(), "width", "true"), "invalid type: boolean `true`, expected u32"},
        {"width -1", "overlays", with(overlay_doc(), "width", "-1"), "invalid value: integer `-1`, expected u32"},
        {"width 2^32", "overlays", with(overlay_doc(), "width", "4294967296"),
         "invalid value: integer `4294967296`, expected u32"},
        {"width 1.5", "overlays", with(overlay_doc(), "width", "1.5"), "invalid type: floating point `1.5`, expected u32"},
        {"width as text", "overlays", with(overlay_doc(), "width", "\"1920\""),
         "invalid type: string \"1920\", expected u32"},
        {"empty overlay", "overlays", Json::object(), "missing field `id`"},
        {"only id and name", "overlays", only_id_and_name, "missing field `width`"},
        {"elements as an object", "overlays", with(overlay_doc(), "elements", "{}"), "invalid type: map, expected a sequence"},
        {"width 100", "overlays", with(overlay_doc(), "width", "100"), "Dimensiones o capas fuera de límites"},
        {"width 100 and an unknown key", "overlays", with(with(overlay_doc(), "width", "100"), "x", "1"),
         "unknown field `x`, expected " + kOverlayKeys},
        {"positional overlay", "overlays", positional, kUuid1},
        {"positional overlay too long", "overlays", positional_long, "invalid length 6, expected fewer elements in array"},
        {"empty positional alert", "alerts", Json::array(), "invalid length 0, expected struct AlertTemplate with 13 elements"},
        {"actions sort before conditions", "rules", with(with(rule_doc(), "actions", "1"), "conditions", "{}"),
         "invalid type: integer `1`, expected a sequence"},
        {"a bad name sorts before an unknown key", "rules", with(with(rule_doc(), "zzz", "1"), "name", "1"),
         "invalid type: integer `1`, expected a string"},
        {"a bad action", "rules", with(rule_doc(), "actions", R"([{"type":"delay","ms":30001}])"), "Espera máxima 30 s"},
        {"a bad condition", "rules", with(rule_doc(), "conditions", R"([{"type":"live"},{"type":"min"}])"),
         "unknown variant `min`, expected one of `live`, `min_value`, `reward`, `user`"},
        {"no sound or image", "alerts", without(without(alert_doc(), "sound_id"), "image_id"), kUuid1},
        {"null sound and image", "alerts", with(with(alert_doc(), "sound_id", "null"), "image_id", "null"), kUuid1},
        {"sound id 5", "alerts", with(alert_doc(), "sound_id", "5"), "invalid type: integer `5`, expected a string"},
        {"priority 300", "alerts", with(alert_doc(), "priority", "300"), "invalid value: integer `300`, expected u8"},
        {"priority 11", "alerts", with(alert_doc(), "priority", "11"), "Duración, prioridad o cooldown inválidos"},
        {"a bad layer", "overlays", with(overlay_doc(), "elements", "[null]"), "invalid type: null, expected struct Element"},
        {"upper-case id as written", "rules", with(rule_doc(), "id", "\"8D3C6A52-1F0E-4C2B-9A7D-3E5F6A7B8C9D\""),
         "8D3C6A52-1F0E-4C2B-9A7D-3E5F6A7B8C9D"},
        {"braced id as written", "alerts", with(alert_doc(), "id", "\"{8d3c6a52-1f0e-4c2b-9a7d-3e5f6a7b8c9d}\""),
         "{8d3c6a52-1f0e-4c2b-9a7d-3e5f6a7b8c9d}"},
    };
    for (const auto& c : cases) {
        // Copied before the call, so the last check in the loop can show that validation leaves
        // the document as it was.
        const Json before = c.document;
        auto id = validate_document(c.bucket, c.document);
        // Reads the value on success and the error on failure, never the other one, and folds both
        // into the string that the table expects.
        EXPECT_EQ(id ? *id : id.error(), c.result) << c.what;
        EXPECT_EQ(c.document, before) << c.what;
    }
}

// The two decoding paths of one document: from its text (keys in written order, messages with a
// position) and from its parsed value (keys in byte order, no position).
template <class T>
void expect_paths_agree(const std::string& text, const std::string& value_message) {
    auto from_text = json::decode_text<T>(text);
    auto value = json::parse_json(text);
    // A fatal check, because the next line dereferences the value. Inside a helper it ends the
    // helper alone; the calling test goes on with its next statement.
    ASSERT_TRUE(value) << value.error();
    auto from_value = json::decode_value<T>(*value);
    // Must be fatal too: the lines below read either both values or both errors, which is valid
    // only when the two paths had the same outcome.
    ASSERT_EQ(bool(from_text), bool(from_value)) << text;
    if (from_text) {
        EXPECT_EQ(*from_text, *from_value) << text;
        // Callers pass "ok" for a document that should decode. This catches a text that decodes
        // although the caller expected a message.
        EXPECT_EQ(value_message, "ok") << text;
        return;
    }
    EXPECT_EQ(from_value.error(), value_message) << text;
    // Checks just the shape of the text message, since with two faults its wording may rightly
    // differ from the value's. regex_match has to cover the whole string, so the position must
    // stand at the very end.
    EXPECT_TRUE(std::regex_match(from_text.error(), std::regex(".* at line [0-9]+ column [0-9]+"))) << from_text.error();
}

std::string without_position(const std::string& message) {
    return std::regex_replace(message, std::regex(" at line [0-9]+ column [0-9]+$"), "");
}

TEST(DecodingPaths, TextAndValueAgreeButForKeyOrderAndPositions) {
    // Mixes the accepted spellings: keys out of declared order, tags that are not the first key,
    // an action written as an array, and an extra key beside the live tag.
    const std::string rule = R"({"name":"R","actions":[{"message":"m","type":"log"},["delay",5]],"id":"x",)"
                             R"("conditions":[{"name":"u","type":"user"},{"type":"live","k":1}],"kind":"chat",)"
                             R"("enabled":false,"cooldown_secs":3,"priority":2})";
    expect_paths_agree<Rule>(rule, "ok");
    expect_paths_agree<Overlay>(overlay_to_json(testing::valid_overlay()), "ok");
    expect_paths_agree<AlertTemplate>(json::write(alert_doc()), "ok");
    expect_paths_agree<Event>(event_to_json(testing::valid_event()), "ok");

    // One fault: the same message, the text adding where it stopped.
    const std::string one_fault[] = {
        R"({"id":"e","source":"s","kind":"chat","user":"u","message":"m","value":1.5,"at":2,"simulated":false})",
        R"({"id":"e","source":"s","kind":"chat","user":"u","message":"m","value":1,"at":2})",
    };
    for (const auto& text : one_fault) {
        auto from_text = event_from_json(text);
        auto from_value = event_from_value(parse(text));
        // Fatal, because error() is read from this result on the next line.
        ASSERT_FALSE(from_text);
        EXPECT_EQ(without_position(from_text.error()), from_value.error());
        // Passing the value's own message makes the helper's message check trivial here; what it
        // adds is that both paths fail and that the text message ends in a position.
        expect_paths_agree<Event>(text, from_value.error());
    }
    std::string bad_action = rule;
    // Finds the 5 that closes the delay action and replaces that one character, turning
    // ["delay",5] into ["delay",-5], which a u64 cannot hold.
    bad_action.replace(bad_action.find("5]"), 1, "-5");
    expect_paths_agree<Rule>(bad_action, "invalid value: integer `-5`, expected u64");

    // Two faults: text reports the first written, the value the first in byte order.
    const std::string two_faults = R"({"zeta":1,"alpha":2})";
    // Column 7 is the closing quote of the key: the brace, two quotes and four letters of zeta
    // make seven characters. The key is refused before its value is read.
    EXPECT_EQ(outcome(overlay_from_json(two_faults)),
              "unknown field `zeta`, expected one of `id`, `name`, `width`, `height`, `elements` at line 1 column 7");
    expect_paths_agree<Overlay>(two_faults,
                                "unknown field `alpha`, expected one of `id`, `name`, `width`, `height`, `elements`");

    // A repeated key: text refuses it, a parsed value has kept the last one.
    const std::string repeated = R"({"id":"a","name":"n","width":1,"height":1,"elements":[],"width":2})";
    // Column 63 is the closing quote of the second width key, so the repeat is noticed before its
    // value 2 is read.
    EXPECT_EQ(outcome(overlay_from_json(repeated)), "duplicate field `width` at line 1 column 63");
    // The parsed value holds a single width by the time the decoder sees it, so no duplicate can
    // be reported and the later 2 has replaced 1.
    EXPECT_EQ(overlay_from_value(parse(repeated))->width, 2u);
}

}  // namespace
}  // namespace vornalith
