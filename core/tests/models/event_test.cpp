/*
 * Checks the whole life of an event: decoding from text and from a parsed value, looking up field
 * numbers, validating limits and encoding back. Decoding tests compare either the decoded event or
 * the exact message, with "ok" standing for success. Validation cases change one valid fixture
 * event and expect the first check that fails to be reported. The encoding test closes the loop by
 * decoding what it has just written, through both paths.
 */
#include <gtest/gtest.h>

#include <functional>

#include "json/writer.hpp"
#include "models/event.hpp"
#include "models/fixtures.hpp"

namespace vornalith {
namespace {

using testing::outcome;
using testing::parse;
using testing::repeat;

// Shared tail of the unknown field messages. It lists the keys in declared order, the same order
// that the field numbers and the array form follow.
constexpr const char* kEventKeys =
    "one of `id`, `source`, `kind`, `user`, `message`, `value`, `at`, `simulated`, `historical`, `actor_id`, "
    "`reward_id`";

TEST(EventDecoding, DefaultsForTheLastThreeKeys) {
    // The blanks around the object are deliberate: white space before and after a document is
    // accepted. The three absent keys must come out as false and two empty strings.
    auto event = event_from_json(
        R"( {"id":"e1","source":"","kind":"chat","user":"u","message":"m","value":-3,"at":2,"simulated":true} )");
    ASSERT_TRUE(event) << event.error();
    EXPECT_EQ(*event, (Event{"e1", "", "chat", "u", "m", -3, 2, true, false, "", ""}));

    // The array form may stop after its eighth value, and the same three defaults fill the rest.
    // Seven values are too few, as the refusals below show.
    auto positional = event_from_value(parse(R"(["e1","","chat","u","m",-3,2,true])"));
    ASSERT_TRUE(positional) << positional.error();
    EXPECT_EQ(*positional, *event);
}

TEST(EventDecoding, Refusals) {
    // Holds the eight required fields without braces, so that a case can append one more key and
    // close the object itself.
    const std::string base = R"("id":"e","source":"s","kind":"chat","user":"u","message":"m","value":1,"at":2,"simulated":false)";
    struct Case { std::string document; std::string message; };
    // A key with a default may be left out but may not be null. Numbers are judged by how they are
    // written: 1.0 and 1e3 count as floating point and are refused for an i64, the latter printed
    // as 1000.0. The i64 limits are tested from both ends: 9223372036854775807 passes, one more is
    // refused, and -9223372036854775808 passes.
    const Case cases[] = {
        {"{" + base + R"(,"historical":null})", "invalid type: null, expected a boolean"},
        {"{" + base + R"(,"actor_id":null})", "invalid type: null, expected a string"},
        {"{" + base + R"(,"reward_id":null})", "invalid type: null, expected a string"},
        {"{" + base + R"(,"extra":1})", std::string("unknown field `extra`, expected ") + kEventKeys},
        {R"({"ID":"e","source":"s","kind":"chat","user":"u","message":"m","value":1,"at":2,"simulated":false})",
         std::string("unknown field `ID`, expected ") + kEventKeys},
        {R"({"id":"e","source":"s","kind":"chat","user":"u","message":"m","value":1,"at":2})", "missing field `simulated`"},
        {R"({"id":"e","source":"s","kind":"chat","user":"u","message":"m","value":1.0,"at":2,"simulated":false})",
         "invalid type: floating point `1.0`, expected i64"},
        {R"({"id":"e","source":"s","kind":"chat","user":"u","message":"m","value":1e3,"at":2,"simulated":false})",
         "invalid type: floating point `1000.0`, expected i64"},
        {R"({"id":"e","source":"s","kind":"chat","user":"u","message":"m","value":9223372036854775807,"at":2,"simulated":false})",
         "ok"},
        {R"({"id":"e","source":"s","kind":"chat","user":"u","message":"m","value":9223372036854775808,"at":2,"simulated":false})",
         "invalid value: integer `9223372036854775808`, expected i64"},
        {R"({"id":"e","source":"s","kind":"chat","user":"u","message":"m","value":1,"at":-9223372036854775808,"simulated":false})",
         "ok"},
        {R"(["e","s","chat","u","m",1,2])", "invalid length 7, expected struct Event with 11 elements"},
        {R"(["e","s","chat","u","m",1,2,false,false,"","",1])", "invalid length 12, expected fewer elements in array"},
        {R"("e")", "invalid type: string \"e\", expected struct Event"},
        {"7", "invalid type: integer `7`, expected struct Event"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(event_from_value(parse(c.document))), c.message) << c.document;
}

TEST(EventDecoding, TextMessagesCarryThePosition) {
    // Columns count from 1 and include the offending character: the object ends at column 97, the
    // blank is 98 and the stray x is 99.
    EXPECT_EQ(outcome(event_from_json(R"({"id":"e","source":"s","kind":"chat","user":"u","message":"m","value":1,"at":2,"simulated":false} x)")),
              "trailing characters at line 1 column 99");
    // Here the position is the end of the repeated key, whose closing quote is the 14th character;
    // the value after it plays no part.
    EXPECT_EQ(outcome(event_from_json(R"({"id":"e","id":"f"})")), "duplicate field `id` at line 1 column 14");
}

TEST(EventFieldId, DeclaredOrderAndExactKeys) {
    const char* keys[] = {"id", "source", "kind", "user", "message", "value", "at", "simulated", "historical",
                          "actor_id", "reward_id"};
    // A field's number is its index in the declared list, so moving a key in that list without the
    // others following would fail here.
    for (std::size_t i = 0; i < std::size(keys); ++i) EXPECT_EQ(*event_field_id(keys[i]), i);
    EXPECT_EQ(outcome(event_field_id("Kind")), std::string("unknown field `Kind`, expected ") + kEventKeys);
}

TEST(ValidateEvent, ChecksInOrder) {
    struct Case { const char* what; std::function<void(Event&)> change; const char* message; };
    // The id is measured in bytes and the other texts in characters: 100 two-byte letters fill the
    // 200 bytes of an id and 101 make 202, yet a user of 160 such letters passes at 320 bytes. The
    // cases with two faults fix the order: id first, then the lengths, then the kind.
    const Case cases[] = {
        {"valid", [](Event&) {}, "ok"},
        {"id of 200 bytes", [](Event& e) { e.id = repeat("a", 200); }, "ok"},
        {"id of 201 bytes", [](Event& e) { e.id = repeat("a", 201); }, "Evento inválido"},
        {"empty id", [](Event& e) { e.id.clear(); }, "Evento inválido"},
        {"id of 100 two-byte chars", [](Event& e) { e.id = repeat("é", 100); }, "ok"},
        {"id of 101 two-byte chars", [](Event& e) { e.id = repeat("é", 101); }, "Evento inválido"},
        {"user of 160 chars", [](Event& e) { e.user = repeat("ñ", 160); }, "ok"},
        {"user of 161 chars", [](Event& e) { e.user = repeat("a", 161); }, "Evento demasiado grande"},
        {"empty user", [](Event& e) { e.user.clear(); }, "ok"},
        {"message of 2000 chars", [](Event& e) { e.message = repeat("€", 2000); }, "ok"},
        {"message of 2001 chars", [](Event& e) { e.message = repeat("a", 2001); }, "Evento demasiado grande"},
        {"kind Chat", [](Event& e) { e.kind = "Chat"; }, "Tipo de evento no soportado"},
        {"kind stream_online", [](Event& e) { e.kind = "stream_online"; }, "Tipo de evento no soportado"},
        {"empty kind", [](Event& e) { e.kind.clear(); }, "Tipo de evento no soportado"},
        {"kind stream.offline", [](Event& e) { e.kind = "stream.offline"; }, "ok"},
        {"empty id before bad kind", [](Event& e) { e.id.clear(); e.kind = "x"; }, "Evento inválido"},
        {"long user before bad kind", [](Event& e) { e.user = repeat("a", 161); e.kind = "x"; }, "Evento demasiado grande"},
        {"empty source", [](Event& e) { e.source.clear(); }, "ok"},
    };
    for (const auto& c : cases) {
        // A fresh event per case, so that one case's change cannot leak into the next.
        Event event = testing::valid_event();
        c.change(event);
        EXPECT_EQ(outcome(validate_event(event)), c.message) << c.what;
    }
    // Walks the list of kinds itself, so a kind added there is tested without touching this test.
    for (auto kind : kEventKinds) {
        Event event = testing::valid_event();
        event.kind = std::string(kind);
        EXPECT_TRUE(validate_event(event)) << kind;
    }
}

TEST(EventEncoding, ValueIsSortedTextIsDeclaredAndBothRoundTrip) {
    // Chosen to exercise the writer: a quote and a line break that need escaping, a letter outside
    // ASCII that stays as it is, a negative number, and non-default values for the three optional
    // fields.
    Event event{"id\"1", "manual", "cheer", "Zoë", "a\nb", -7, 12, true, true, "act", "rew"};
    Json value = event_to_value(event);
    // All eleven fields are written, including the ones that a reader could have filled with
    // defaults.
    EXPECT_EQ(value.size(), 11u);
    EXPECT_EQ(json::write(value),
              R"({"actor_id":"act","at":12,"historical":true,"id":"id\"1","kind":"cheer","message":"a\nb",)"
              R"("reward_id":"rew","simulated":true,"source":"manual","user":"Zoë","value":-7})");
    // The direct text keeps declared order, whereas the value written above has its keys sorted;
    // the contents are the same.
    EXPECT_EQ(event_to_json(event),
              R"({"id":"id\"1","source":"manual","kind":"cheer","user":"Zoë","message":"a\nb","value":-7,"at":12,)"
              R"("simulated":true,"historical":true,"actor_id":"act","reward_id":"rew"})");
    EXPECT_EQ(*event_from_value(value), event);
    EXPECT_EQ(*event_from_json(event_to_json(event)), event);
}

}  // namespace
}  // namespace vornalith
