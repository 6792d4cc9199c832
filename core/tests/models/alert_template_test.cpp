/*
 * Checks alert templates in three stages: validation of a filled struct, decoding from JSON, and
 * encoding back. Each stage starts from testing::valid_alert and changes little, so a failure can
 * be traced to that change. Decoding enforces types and integer widths, and validation the
 * narrower limits: a priority of 11 decodes but does not validate. Encoded templates must decode
 * to equal ones, both from a value and from text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "json/writer.hpp"
#include "models/alert_template.hpp"
#include "models/fixtures.hpp"

namespace vornalith {
namespace {

using testing::outcome;
using testing::parse;
using testing::repeat;

TEST(ValidateAlertTemplate, ChecksInOrder) {
    using A = AlertTemplate;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const char* kId = "Identificador no válido";
    const char* kName = "El nombre debe tener entre 1 y 160 caracteres";
    const char* kTiming = "Duración, prioridad o cooldown inválidos";
    const char* kLook = "Diseño inválido";
    struct Case { const char* what; std::function<void(A&)> change; const char* message; };
    // Rows with two faults fix the order of the checks: id before name, timing before looks, and
    // looks before the sound and image ids. Bounds are inclusive: duration 500 to 30000, cooldown
    // up to 3600, priority up to 10, volume 0 to 1. Names and text are counted in characters. The
    // row with é has 1 + 2 + 4 = 7 bytes, the length of a good colour, so its digits must be
    // checked too. Bad sound and image ids give the same message, so the row with both cannot show
    // which came first.
    const Case cases[] = {
        {"valid", [](A&) {}, "ok"},
        {"bad id before blank name", [](A& a) { a.id = "x"; a.name = " "; }, kId},
        {"spaces only", [](A& a) { a.name = "   "; }, kName},
        {"ideographic space only", [](A& a) { a.name = "\u3000"; }, kName},
        {"letter between spaces", [](A& a) { a.name = " a "; }, "ok"},
        {"160 two-byte letters", [](A& a) { a.name = repeat("é", 160); }, "ok"},
        {"160 letters and a leading space", [](A& a) { a.name = " " + repeat("a", 160); }, kName},
        {"kind Follow", [](A& a) { a.kind = "Follow"; }, "Evento inválido"},
        {"kind with a space", [](A& a) { a.kind = "stream online"; }, "Evento inválido"},
        {"kind stream.offline", [](A& a) { a.kind = "stream.offline"; }, "ok"},
        {"duration 499", [](A& a) { a.duration_ms = 499; }, kTiming},
        {"duration 500", [](A& a) { a.duration_ms = 500; }, "ok"},
        {"duration 30000", [](A& a) { a.duration_ms = 30000; }, "ok"},
        {"duration 30001", [](A& a) { a.duration_ms = 30001; }, kTiming},
        {"cooldown 3600", [](A& a) { a.cooldown_secs = 3600; }, "ok"},
        {"cooldown 3601", [](A& a) { a.cooldown_secs = 3601; }, kTiming},
        {"priority 10", [](A& a) { a.priority = 10; }, "ok"},
        {"priority 11", [](A& a) { a.priority = 11; }, kTiming},
        {"bad duration before bad color", [](A& a) { a.duration_ms = 0; a.color = "red"; }, kTiming},
        {"text of 500", [](A& a) { a.text = repeat("ü", 500); }, "ok"},
        {"text of 501", [](A& a) { a.text = repeat("a", 501); }, kLook},
        {"empty text", [](A& a) { a.text.clear(); }, "ok"},
        {"lower-case color", [](A& a) { a.color = "#a393e8"; }, "ok"},
        {"shorthand color", [](A& a) { a.color = "#A39"; }, kLook},
        {"color without #", [](A& a) { a.color = "A393E8"; }, kLook},
        {"color with a trailing space", [](A& a) { a.color = "#A393E8 "; }, kLook},
        {"five digits", [](A& a) { a.color = "#A393E"; }, kLook},
        {"7 bytes, not ASCII", [](A& a) { a.color = "#éA39E"; }, kLook},
        {"volume 0", [](A& a) { a.volume = 0; }, "ok"},
        {"volume 1", [](A& a) { a.volume = 1; }, "ok"},
        {"volume -0.0", [](A& a) { a.volume = -0.0; }, "ok"},
        {"volume 1.0000001", [](A& a) { a.volume = 1.0000001; }, kLook},
        {"volume -0.5", [](A& a) { a.volume = -0.5; }, kLook},
        {"volume NaN", [nan](A& a) { a.volume = nan; }, kLook},
        {"bad color before bad sound", [](A& a) { a.color = ""; a.sound_id = ""; }, kLook},
        {"empty sound id", [](A& a) { a.sound_id = ""; }, kId},
        {"upper-case sound id", [](A& a) { a.sound_id = "8D3C6A52-1F0E-4C2B-9A7D-3E5F6A7B8C9D"; }, "ok"},
        {"braced sound id", [](A& a) { a.sound_id = "{8d3c6a52-1f0e-4c2b-9a7d-3e5f6a7b8c9d}"; }, "ok"},
        {"32-digit image id", [](A& a) { a.image_id = "8d3c6a521f0e4c2b9a7d3e5f6a7b8c9d"; }, "ok"},
        {"upper-case URN image id", [](A& a) { a.image_id = "URN:UUID:8d3c6a52-1f0e-4c2b-9a7d-3e5f6a7b8c9d"; }, "ok"},
        {"bad image id", [](A& a) { a.image_id = "8d3c6a52-1f0e-4c2b-9a7d-3e5f6a7b8c9d "; }, kId},
        {"both ids bad", [](A& a) { a.sound_id = "a"; a.image_id = "b"; }, kId},
        {"enabled and min_value are free", [](A& a) { a.enabled = false; a.min_value = -99; }, "ok"},
    };
    for (const auto& c : cases) {
        // A fresh template for each row keeps one change from leaking into the next.
        A alert = testing::valid_alert();
        c.change(alert);
        EXPECT_EQ(outcome(validate_alert_template(alert)), c.message) << c.what;
    }
}

// The order is that of the field ids and of the array form, not the sorted order in which keys are
// written.
constexpr const char* kAlertKeys =
    "one of `id`, `name`, `enabled`, `kind`, `text`, `color`, `duration_ms`, `cooldown_secs`, `priority`, "
    "`volume`, `sound_id`, `image_id`, `min_value`";

// A valid template's object with one key replaced ("" for the value removes the key).
Json alert_with(const std::string& key, const std::string& value_text) {
    // Starting from an encoded valid template leaves the changed key as the one possible cause of
    // a refusal.
    Json value = alert_template_to_value(testing::valid_alert());
    // An empty argument means removal, so an empty JSON string has to be passed as two quote
    // characters.
    if (value_text.empty()) value.erase(key);
    else value[key] = parse(value_text);
    return value;
}

TEST(AlertTemplateDecoding, Refusals) {
    struct Case { const char* key; const char* value; std::string message; };
    // Integer fields refuse 1e3 although it is whole, because the reader makes it a float, and 256
    // or -1 fail the u8 width before any limit is looked at. `sound_id` may be null or absent, but
    // `min_value` has to be present.
    const Case cases[] = {
        {"priority", "256", "invalid value: integer `256`, expected u8"},
        {"priority", "-1", "invalid value: integer `-1`, expected u8"},
        {"priority", "11", "ok"},
        {"duration_ms", "1e3", "invalid type: floating point `1000.0`, expected u64"},
        {"enabled", "1", "invalid type: integer `1`, expected a boolean"},
        {"volume", "\"1\"", "invalid type: string \"1\", expected f64"},
        {"sound_id", "5", "invalid type: integer `5`, expected a string"},
        {"sound_id", "null", "ok"},
        {"sound_id", "", "ok"},
        {"min_value", "", "missing field `min_value`"},
        {"zz", "1", std::string("unknown field `zz`, expected ") + kAlertKeys},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcome(alert_template_from_value(alert_with(c.key, c.value))), c.message) << c.key << c.value;

    // The opposite direction is allowed: an integer is accepted where a double is wanted.
    auto from_integer = alert_template_from_value(alert_with("volume", "1"));
    ASSERT_TRUE(from_integer);
    EXPECT_EQ(from_integer->volume, 1.0);
    // An empty string stays a value, distinct from null. Validation then refuses it as an id, so
    // the two must not be merged while decoding.
    auto empty_sound = alert_template_from_value(alert_with("sound_id", "\"\""));
    ASSERT_TRUE(empty_sound);
    EXPECT_EQ(empty_sound->sound_id, std::optional<std::string>(""));

    // This array is also one element short, but elements are decoded in order, so the wrong type
    // of the first is reported before the length. Column 2 is the digit after the bracket.
    EXPECT_EQ(outcome(alert_template_from_json(R"([1,2,3,4,5,6,7,8,9,10,11,12])")),
              "invalid type: integer `1`, expected a string at line 1 column 2");
    // With fitting types in the first twelve places, the absent `min_value` shows up as a length
    // error.
    EXPECT_EQ(outcome(alert_template_from_value(parse(
                  R"(["i","n",true,"k","t","c",1,2,3,0.5,null,null])"))),
              "invalid length 12, expected struct AlertTemplate with 13 elements");
    // Ids count from 0, so the last of the 13 fields is 12.
    EXPECT_EQ(*alert_template_field_id("min_value"), 12u);
    EXPECT_EQ(outcome(alert_template_field_id("Name")), std::string("unknown field `Name`, expected ") + kAlertKeys);
}

TEST(AlertTemplateEncoding, SortedKeysNullForNone) {
    AlertTemplate alert = testing::valid_alert();
    // An unset sound or image is written as null, not left out, so the output carries all 13 keys.
    EXPECT_EQ(json::write(alert_templates_to_value({alert})),
              std::string(R"([{"color":"#A393E8","cooldown_secs":0,"duration_ms":5000,"enabled":true,"id":")") +
                  testing::kUuid1 +
                  R"(","image_id":null,"kind":"follow","min_value":0,"name":"Seguidor","priority":5,)"
                  R"("sound_id":null,"text":"¡Gracias {user}!","volume":0.8}])");
    // JSON has no infinity, so the writer puts null in its place and the number is lost.
    alert.volume = std::numeric_limits<double>::infinity();
    EXPECT_NE(json::write(alert_template_to_value(alert)).find(R"("volume":null)"), std::string::npos);
    // The infinite volume could not survive the trip through text, so the round trip starts from a
    // valid template again. Setting `sound_id` covers a filled optional beside the empty
    // `image_id`.
    alert = testing::valid_alert();
    alert.sound_id = testing::kUuid2;
    EXPECT_EQ(*alert_template_from_value(alert_template_to_value(alert)), alert);
    EXPECT_EQ(*alert_template_from_json(json::write(alert_template_to_value(alert))), alert);
}

}  // namespace
}  // namespace vornalith
