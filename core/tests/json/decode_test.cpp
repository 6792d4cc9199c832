/*
 * Checks the declarative JSON decoder and encoder on a sample record and a tagged union. The
 * Record and Union specializations supply names, fields and tags, and small helpers turn a
 * decoding attempt into "ok" or its message. The same types are decoded straight from text, where
 * errors carry a line and column, and from an already parsed value, where they do not. Complete
 * messages are compared, so a change of wording or position fails here.
 */
#include <gtest/gtest.h>

#include <array>

#include "json/decode.hpp"
#include "json/writer.hpp"

namespace vornalith::json {

// Its members cover the three kinds of field declaration: id and count must be present, label may
// be missing or null, and shown falls back to true.
struct Sample {
    std::string id;
    std::uint32_t count = 0;
    std::optional<std::string> label;
    bool shown = true;
};

struct Delay { std::uint64_t ms = 0; };
struct Sound { std::string asset_id; double volume = 0; };
// Without fields of its own, this alternative shows how the union treats extra keys and empty
// positional forms.
struct Live {};
using Step = std::variant<Delay, Sound, Live>;

template <>
struct Record<Sample> {
    static constexpr std::string_view name = "Sample";
    // The order here matters in three places: the positional array form, the list of expected
    // fields in messages, and the key order of encode_text.
    static auto fields() {
        return std::make_tuple(required("id", &Sample::id), required("count", &Sample::count),
                               optional("label", &Sample::label), defaulted("shown", &Sample::shown, true));
    }
};
template <>
struct Record<Delay> {
    // The qualified name appears in messages about the positional form, such as "struct variant
    // Step::Sound with 2 elements".
    static constexpr std::string_view name = "Step::Delay";
    static auto fields() { return std::make_tuple(required("ms", &Delay::ms)); }
};
template <>
struct Record<Sound> {
    static constexpr std::string_view name = "Step::Sound";
    static auto fields() { return std::make_tuple(required("asset_id", &Sound::asset_id), required("volume", &Sound::volume)); }
};
template <>
struct Record<Live> {
    static constexpr std::string_view name = "Step::Live";
    static auto fields() { return std::make_tuple(); }
};
template <>
struct Union<Step> {
    static constexpr std::string_view name = "Step";
    // Tags are matched to the variant's alternatives by index, so this order has to follow that of
    // Step: "sound" is at index 1, just like Sound.
    static constexpr std::array<std::string_view, 3> tags = {"delay", "sound", "live"};
};

std::string text_error(std::string_view text) {
    auto r = decode_text<Sample>(text);
    return r ? "ok" : r.error();
}
// Parsing is complete before decoding starts, so syntax errors are kept apart by the "parse: "
// prefix and the decoding errors have no position.
std::string value_error(std::string_view text) {
    auto v = parse_json(text);
    if (!v) return "parse: " + v.error();
    auto r = decode_value<Sample>(*v);
    return r ? "ok" : r.error();
}
std::string step_error(std::string_view text) {
    auto r = decode_text<Step>(text);
    return r ? "ok" : r.error();
}
std::string step_value_error(std::string_view text) {
    // The parse result is used without a check, so the text given here must be valid JSON.
    auto r = decode_value<Step>(*parse_json(text));
    return r ? "ok" : r.error();
}

TEST(RecordDecoding, MessagesFromText) {
    struct Case { const char* text; const char* message; };
    // The column depends on the fault. An unknown or duplicate key is reported at its closing
    // quote, a wrong scalar at its last character, a wrong object or array at its opening bracket,
    // and a missing field at the closing brace. The array form may leave out trailing fields that
    // have a default, so three elements are enough, while a fifth counts as trailing characters.
    // 4294967296 is one more than a u32 can hold.
    const Case cases[] = {
        {R"({"id":"a","count":1})", "ok"},
        {R"({"id":"a","count":1,"zz":1,"other":2})", "unknown field `zz`, expected one of `id`, `count`, `label`, `shown` at line 1 column 24"},
        {R"({"id":"a","extra":1})", "unknown field `extra`, expected one of `id`, `count`, `label`, `shown` at line 1 column 17"},
        {R"({"id":"a"})", "missing field `count` at line 1 column 10"},
        {R"({"id":"a","count":1,"id":"b"})", "duplicate field `id` at line 1 column 24"},
        {R"({"id":"a","count":1.0})", "invalid type: floating point `1.0`, expected u32 at line 1 column 21"},
        {R"({"id":"a","count":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 20"},
        {R"({"id":"a","count":true})", "invalid type: boolean `true`, expected u32 at line 1 column 22"},
        {R"({"id":"a","count":4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 28"},
        {R"({"id":5,"count":1})", "invalid type: integer `5`, expected a string at line 1 column 7"},
        {R"({"id":"a","count":1,"label":7})", "invalid type: integer `7`, expected a string at line 1 column 29"},
        {R"({"id":"a","count":1,"shown":null})", "invalid type: null, expected a boolean at line 1 column 32"},
        {R"({"id":{"x":1},"count":1})", "invalid type: map, expected a string at line 1 column 7"},
        {R"("text")", "invalid type: string \"text\", expected struct Sample at line 1 column 6"},
        {R"(["a"])", "invalid length 1, expected struct Sample with 4 elements at line 1 column 5"},
        {R"(["a",1,null])", "ok"},
        {R"(["a",1,null,true,5])", "trailing characters at line 1 column 18"},
        {R"({"id":"a","count":1} {})", "trailing characters at line 1 column 22"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {"{\"id\":\"a\",\n\"count\":x}", "expected value at line 2 column 9"},
    };
    for (const auto& c : cases) EXPECT_EQ(text_error(c.text), c.message) << c.text;
}

// A reader that decodes while it reads meets the faults in text order: a fault of the record
// before a syntax error is the one reported, a syntax error before any fault of the record wins,
// and "trailing characters" comes only after the value decoded.
TEST(RecordDecoding, FaultsInTextOrderAroundSyntaxErrors) {
    struct Case { const char* text; const char* message; };
    // Many of these texts break off early. An unknown or repeated key is reported before its
    // broken value is read, and an array where a number belongs fails at its opening bracket,
    // before the missing end is noticed.
    const Case cases[] = {
        {R"({"id":5, "count": tru})", "invalid type: integer `5`, expected a string at line 1 column 7"},
        {R"({"id":5,"count":1} x)", "invalid type: integer `5`, expected a string at line 1 column 7"},
        {R"({"id":"a","count":1} x)", "trailing characters at line 1 column 22"},
        {R"({"id":"a","zz":tru)", "unknown field `zz`, expected one of `id`, `count`, `label`, `shown` at line 1 column 14"},
        {R"({"id":"a","id":tru)", "duplicate field `id` at line 1 column 14"},
        {R"({"id":"a","count":tru)", "EOF while parsing a value at line 1 column 21"},
        {R"({"id":"a","count":"x)", "EOF while parsing a string at line 1 column 20"},
        {R"({"id":"a","count":[1,)", "invalid type: sequence, expected u32 at line 1 column 19"},
        {R"({"id":"a","count":1)", "EOF while parsing an object at line 1 column 19"},  // not "missing field"
        {R"({"id":"a" "count":1})", "expected `,` or `}` at line 1 column 11"},
        {R"(["a",1)", "EOF while parsing a list at line 1 column 6"},  // not "invalid length"
        {R"(["a",1,null,true,5)", "trailing characters at line 1 column 18"},
        {R"(["a",true,null)", "invalid type: boolean `true`, expected u32 at line 1 column 9"},
    };
    for (const auto& c : cases) EXPECT_EQ(text_error(c.text), c.message) << c.text;

    // The second element's -1 is met before the broken third element, so it is the fault reported.
    // With that value corrected, the next text fails at its unfinished end instead.
    auto list = decode_text<std::vector<Sample>>(R"([{"id":"a","count":1},{"id":"b","count":-1},tru)");
    EXPECT_EQ(list.error(), "invalid value: integer `-1`, expected u32 at line 1 column 42");
    list = decode_text<std::vector<Sample>>(R"([{"id":"a","count":1},{"id":"b","count":1},tru)");
    EXPECT_EQ(list.error(), "EOF while parsing a value at line 1 column 46");
    // A value taken as it is needs the whole of it.
    EXPECT_EQ(decode_text<Json>(R"({"a":1)").error(), "EOF while parsing an object at line 1 column 6");
}

TEST(RecordDecoding, MinusZeroIsTheIntegerZero) {
    // The minus sign alone does not make a number negative here: -0 fits an unsigned field by
    // either route, whereas -0.0 is refused for being a floating point number.
    auto r = decode_text<Sample>(R"({"id":"a","count":-0})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->count, 0u);
    auto v = decode_value<Sample>(*parse_json(R"({"id":"a","count":-0})"));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->count, 0u);
    EXPECT_EQ(text_error(R"({"id":"a","count":-0.0})"), "invalid type: floating point `-0.0`, expected u32 at line 1 column 22");
}

TEST(RecordDecoding, FloatsInMessagesHaveTheShortestDigitsInPlainDecimal) {
    // The exponent is written out in full, and ".0" marks the value as floating point. The column
    // still counts the source text, where 1e300 ends at column 23.
    EXPECT_EQ(text_error(R"({"id":"a","count":1e300})"),
              "invalid type: floating point `1" + std::string(300, '0') + ".0`, expected u32 at line 1 column 23");
    EXPECT_EQ(text_error(R"({"id":"a","count":1.5e-7})"), "invalid type: floating point `0.00000015`, expected u32 at line 1 column 24");
    EXPECT_EQ(text_error(R"({"id":"a","count":-1.25e20})"),
              "invalid type: floating point `-125000000000000000000.0`, expected u32 at line 1 column 26");
    EXPECT_EQ(text_error(R"({"id":"a","count":0.1})"), "invalid type: floating point `0.1`, expected u32 at line 1 column 21");
}

TEST(RecordDecoding, ValueDecodingAgreesButSortsKeysAndHasNoPositions) {
    struct Case { const char* text; const char* message; };
    // The parsed object is visited in sorted key order, so "other" is reported although "zz" comes
    // first in the text, and the fault in count comes before the one in id. An array that is too
    // long gets a length message here instead of trailing characters.
    const Case cases[] = {
        {R"({"id":"a","count":1,"zz":1,"other":2})", "unknown field `other`, expected one of `id`, `count`, `label`, `shown`"},
        {R"({"id":"a"})", "missing field `count`"},
        {R"({"id":"a","count":1,"id":"b"})", "ok"},  // a parsed value keeps the last of repeated keys
        {R"(["a",1,null,true,5])", "invalid length 5, expected fewer elements in array"},
        {R"({"count":-1, "id": 3})", "invalid value: integer `-1`, expected u32"},
    };
    for (const auto& c : cases) EXPECT_EQ(value_error(c.text), c.message) << c.text;
}

TEST(RecordDecoding, FillsOptionalAndDefaultedFields) {
    // The keys are in a different order from the declaration, which object form allows. The
    // missing label stays empty and shown takes its declared default.
    auto r = decode_text<Sample>(R"({"count": 3, "id": "x"})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->id, "x");
    EXPECT_EQ(r->count, 3u);
    EXPECT_FALSE(r->label);
    EXPECT_TRUE(r->shown);
}

TEST(RecordEncoding, DeclaredOrderForTextSortedForValues) {
    Sample s{"z", 2, std::nullopt, false};
    // Direct text keeps the declared order and writes an empty optional as null. Going through a
    // value sorts the keys, so the two outputs differ although the data is the same.
    EXPECT_EQ(encode_text(s), R"({"id":"z","count":2,"label":null,"shown":false})");
    EXPECT_EQ(write(encode_value(s)), R"({"count":2,"id":"z","label":null,"shown":false})");
}

TEST(UnionDecoding, MessagesAndTagPlacement) {
    struct Case { const char* text; const char* message; };
    // The tag may follow the fields it governs, so the whole value is read before an alternative
    // is chosen. That is why these errors point at the end of the object or array and not at the
    // faulty field. In the array form the tag comes first, and the lengths in messages count only
    // what follows it: ["sound","a"] has length 1. The live alternative ignores extra keys, while
    // the other two refuse them.
    const Case cases[] = {
        {R"({"ms":5,"type":"delay"})", "ok"},
        {R"({"type":"live","anything":[1,2]})", "ok"},
        {R"({"type":"delay","ms":5,"scene":"x"})", "unknown field `scene`, expected `ms` at line 1 column 35"},
        {R"({"type":"sound","asset_id":"a","volume":1,"x":1})", "unknown field `x`, expected `asset_id` or `volume` at line 1 column 48"},
        {R"({"type":"delay"})", "missing field `ms` at line 1 column 16"},
        {R"({"ms":1})", "missing field `type` at line 1 column 8"},
        {R"({"type":"delay","type":"delay","ms":1})", "duplicate field `type` at line 1 column 38"},
        {R"({"type":"wait","ms":1})", "unknown variant `wait`, expected one of `delay`, `sound`, `live` at line 1 column 22"},
        {R"({"type":3,"ms":1})", "invalid type: integer `3`, expected variant identifier at line 1 column 17"},
        {R"(null)", "invalid type: null, expected internally tagged enum Step at line 1 column 4"},
        {R"(["delay",5])", "ok"},
        {R"(["sound","a"])", "invalid length 1, expected struct variant Step::Sound with 2 elements at line 1 column 13"},
        {R"(["delay"])", "invalid length 0, expected struct variant Step::Delay with 1 element at line 1 column 9"},
        {R"(["delay",1,2])", "invalid length 2, expected 1 element in sequence at line 1 column 13"},
        {R"([])", "missing field `type` at line 1 column 2"},
        {R"({"type":"delay","ms":1.5})", "invalid type: floating point `1.5`, expected u64 at line 1 column 25"},
    };
    for (const auto& c : cases) EXPECT_EQ(step_error(c.text), c.message) << c.text;
    EXPECT_EQ(step_value_error(R"({"type":"delay","ms":5,"scene":"x"})"), "unknown field `scene`, expected `ms`");
}

TEST(UnionDecoding, PositionalFieldsAreDecodedBeforeTheLengthIsJudged) {
    // Like a record's positional form: each field as it comes, then too few or too many.
    EXPECT_EQ(step_error(R"(["sound",5])"), "invalid type: integer `5`, expected a string at line 1 column 11");
    EXPECT_EQ(step_error(R"(["sound",5,1,2])"), "invalid type: integer `5`, expected a string at line 1 column 15");
    // Three values follow the tag where Sound has two fields. Both of those decode, so the surplus
    // is what gets reported.
    EXPECT_EQ(step_value_error(R"(["sound","a",1,2])"), "invalid length 3, expected 2 elements in sequence");
    EXPECT_EQ(step_value_error(R"(["live",1])"), "invalid length 1, expected 0 elements in sequence");
    EXPECT_EQ(step_value_error(R"(["live"])"), "ok");
}

TEST(UnionDecoding, TheWholeObjectIsReadBeforeItIsJudged) {
    // The tag is unknown, yet the syntax error wins, because the tag is judged only after the
    // whole text of the object has been read. A plain record would have reported its own earlier
    // fault first.
    EXPECT_EQ(step_error(R"({"type":"wait","ms":tru)"), "EOF while parsing a value at line 1 column 23");
    EXPECT_EQ(step_error(R"({"type":"delay","ms":1,)"), "EOF while parsing a value at line 1 column 23");
    EXPECT_EQ(step_error(R"(["wait",tru)"), "EOF while parsing a value at line 1 column 11");
    // Here the object itself decodes, so the leftover x is the only fault.
    EXPECT_EQ(step_error(R"({"type":"delay","ms":1} x)"), "trailing characters at line 1 column 25");
}

TEST(UnionTags, LookupSharesTheDecodersMessage) {
    // The id is the zero-based position in the tag list. Tags are case-sensitive, so "Delay" is
    // unknown even though a type has that name.
    EXPECT_EQ(*union_tag_id<Step>("sound"), 1u);
    auto unknown = union_tag_id<Step>("Delay");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "unknown variant `Delay`, expected one of `delay`, `sound`, `live`");
    EXPECT_EQ(step_value_error(R"({"type":"Delay"})"), unknown.error());
}

TEST(UnionEncoding, TypeFirstThenFields) {
    Step s = Sound{"a", 0.5};
    // The tag is written ahead of the declared fields in direct text. As a value it is an ordinary
    // key and sorts between asset_id and volume, which decoding accepts because the tag may stand
    // anywhere in the object.
    EXPECT_EQ(encode_text(s), R"({"type":"sound","asset_id":"a","volume":0.5})");
    EXPECT_EQ(write(encode_value(s)), R"({"asset_id":"a","type":"sound","volume":0.5})");
}

}  // namespace vornalith::json
