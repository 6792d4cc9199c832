// The operation table and the frame every operation shares: name matching, input reading, the
// common ending and what a failing call leaves behind.
#include <map>
#include <set>

#include "command_harness.hpp"
#include "ops/inputs.hpp"

namespace vornalith::testing {
namespace {

// The names by length, in the order each group is tried.
const std::map<std::size_t, std::vector<std::string_view>> kNamesByLength = {
    {8, {"snapshot", "bot.save"}},
    {10, {"voice.save", "alert.test"}},
    {11, {"profile.get", "twitch.send", "obs.connect", "obs.request", "overlay.url", "rule.cancel"}},
    {12, {"profile.save", "voice.render", "overlay.open", "asset.import", "twitch.query"}},
    {13, {"account.login", "voice.catalog", "document.save", "asset.preview", "rule.simulate", "twitch.resume"}},
    {14, {"account.config", "account.status", "account.logout", "account.verify", "account.orders", "account.backup",
          "tiktok.connect", "permission.set", "obs.disconnect", "overlay.rotate", "event.simulate"}},
    {15, {"account.backups", "account.billing", "document.delete"}},
    {16, {"account.register", "twitch.authorize", "youtube.messages", "preferences.save", "templates.export",
          "templates.import"}},
    {17, {"tiktok.disconnect", "twitch.disconnect", "youtube.authorize", "interaction.enter"}},
    {18, {"youtube.broadcasts", "youtube.disconnect", "interaction.create", "interaction.finish"}},
    {21, {"account.backup.delete"}},
    {23, {"account.backup.download"}},
};

// Compares the table with the list above in both directions: a name missing from either side makes
// the sets differ. Every entry must also be found again through the lookup, which catches a name
// that is in the table but cannot be reached.
TEST(OperationTable, HoldsExactlyTheFiftyOneNamesInTheirLengthGroups) {
    std::map<std::size_t, std::set<std::string_view>> expected;
    for (const auto& [length, names] : kNamesByLength) {
        for (auto name : names) {
            // Guards the expected list itself, since a name put under the wrong length would
            // otherwise look like a fault in the table.
            EXPECT_EQ(name.size(), length) << name;
            expected[length].insert(name);
        }
    }
    std::map<std::size_t, std::set<std::string_view>> actual;
    for (const OpEntry& entry : operation_table()) actual[entry.name.size()].insert(entry.name);
    // The sets would hide a name listed twice, so the number of entries is checked separately.
    EXPECT_EQ(operation_table().size(), 51u);
    EXPECT_EQ(actual, expected);
    for (const OpEntry& entry : operation_table()) {
        const OpEntry* found = find_operation(entry.name);
        ASSERT_NE(found, nullptr) << entry.name;
        EXPECT_EQ(found->name, entry.name);
    }
}

// Requires a handler for these ten names only. Other operations may have one too without failing
// the test, so wiring a further subsystem needs no change here.
TEST(OperationTable, WiresTheStoreDocumentAndTemplatesOperations) {
    std::set<std::string_view> wired;
    // An entry without a handler keeps its place in the table but does not count as wired.
    for (const OpEntry& entry : operation_table())
        if (entry.handler) wired.insert(entry.name);
    const std::set<std::string_view> own = {"snapshot",         "document.save",   "document.delete", "permission.set",
                                            "asset.import",     "asset.preview",   "preferences.save", "overlay.rotate",
                                            "templates.export", "templates.import"};
    for (auto name : own) EXPECT_TRUE(wired.count(name)) << name;
}

// Adds nothing to the base fixture; it gives these tests a group name of their own.
class DispatchTest : public CommandTest {};

TEST_F(DispatchTest, RefusesNamesOutsideTheTable) {
    using namespace std::string_view_literals;
    // Matching is exact in case, blanks and length. "document.Save" has the length of a real name
    // and differs in one letter, while "x" and "overlay" have lengths no name has. The sv suffix
    // keeps the final NUL, making that name nine characters long; as a plain C string it would end
    // at eight and equal "snapshot".
    const std::string_view names[] = {"",         "Snapshot",      "SNAPSHOT",          "snapshot ",
                                      " snapshot", "snapshot\n",   "document.Save",     "templates.exports",
                                      "x",         "overlay",       "snapshot\0"sv,     "account.backup.download.x"};
    for (std::string_view op : names) {
        // The input looks like that of a document operation, so the refusal can come only from the
        // name.
        EXPECT_EQ(outcome(call(op, R"({"bucket":"alerts","id":"x"})")), "Operación no permitida") << op;
    }
    EXPECT_TRUE(published().empty());
}

TEST_F(DispatchTest, OperationsOfSubsystemsNotWiredAnswerLikeUnknownOnes) {
    for (const OpEntry& entry : operation_table()) {
        if (entry.handler) continue;
        // The input is an empty object, yet the error is never about a missing field: an entry
        // without a handler is refused before its input is looked at.
        EXPECT_EQ(outcome(call(entry.name)), "Operación no permitida") << entry.name;
    }
    EXPECT_TRUE(published().empty());
}

// Inputs that are not objects, a missing id and an id of another type all give one message, in
// four different operations. Keys are case-sensitive, so "ID" does not stand in for "id".
TEST_F(DispatchTest, TextInputsFailAlikeWhenMissingOrNotText) {
    for (std::string_view input : {"null", "[]", "5", "\"id\"", "{}", R"({"id":5})", R"({"id":null})",
                                   R"({"id":true})", R"({"id":["x"]})", R"({"id":{}})", R"({"ID":"x"})"}) {
        EXPECT_EQ(outcome(call("overlay.rotate", input)), "Falta el campo id") << input;
        EXPECT_EQ(outcome(call("asset.preview", input)), "Falta el campo id") << input;
        EXPECT_EQ(outcome(call("overlay.url", input)), "Falta el campo id") << input;
        EXPECT_EQ(outcome(call("alert.test", input)), "Falta el campo id") << input;
    }
    EXPECT_TRUE(published().empty());
}

// With several fields missing, the error names the one read first: an empty input to
// document.delete reports bucket, and id is reported only once bucket is there. Changing the
// reading order in an operation changes these texts.
TEST_F(DispatchTest, InputsAreReadInTheirOrderAndTheFirstMissingOneEndsTheCall) {
    EXPECT_EQ(outcome(call("document.delete", "{}")), "Falta el campo bucket");
    EXPECT_EQ(outcome(call("document.delete", R"({"bucket":"alerts"})")), "Falta el campo id");
    EXPECT_EQ(outcome(call("document.delete", R"({"id":"x"})")), "Falta el campo bucket");
    EXPECT_EQ(outcome(call("permission.set", R"({"granted":true})")), "Falta el campo capability");
    EXPECT_EQ(outcome(call("preferences.save", R"({"notifications":true})")), "Falta el campo accent");
    EXPECT_TRUE(published().empty());
}

// An empty string is still a text, so it does not count as a missing field. The refusal comes
// later, from the operation's check of the identifier.
TEST_F(DispatchTest, AnEmptyTextPassesTheInputAndMeetsTheOperationsOwnCheck) {
    EXPECT_EQ(outcome(call("document.delete", R"({"bucket":"alerts","id":""})")), "Identificador no válido");
    EXPECT_EQ(outcome(call("overlay.rotate", R"({"id":""})")), "Identificador no válido");
    EXPECT_TRUE(published().empty());
}

TEST(InputText, BorrowsTheTextUntrimmed) {
    Json input = parse(R"({"name":"  Ana  ","empty":""})");
    auto name = input_text(input, "name");
    ASSERT_TRUE(name);
    EXPECT_EQ(*name, "  Ana  ");
    // Equal addresses prove that the result is a view into the parsed value and not a copy, so the
    // value must outlive the view.
    EXPECT_EQ(name->data(), input["name"].get_ref<const std::string&>().data());
    auto empty = input_text(input, "empty");
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, "");
    EXPECT_EQ(input_text(input, "other").error(), "Falta el campo other");
}

// The two readers agree on real booleans and differ on everything else, where each falls back to
// its own default: the text "true", the number 0 and a missing field all give false from the first
// and true from the second.
TEST(InputFlags, OnlyTheJsonBooleansDecide) {
    struct Case {
        const char* input;
        bool flag;               // true only for the JSON true
        bool flag_unless_false;  // false only for the JSON false
    };
    const Case cases[] = {
        {R"({"f":true})", true, true},     {R"({"f":false})", false, false}, {R"({})", false, true},
        {R"({"f":null})", false, true},    {R"({"f":"true"})", false, true}, {R"({"f":"false"})", false, true},
        {R"({"f":1})", false, true},       {R"({"f":0})", false, true},      {R"([true])", false, true},
        {R"(null)", false, true},          {R"({"f":[false]})", false, true},
    };
    for (const auto& c : cases) {
        Json input = parse(c.input);
        EXPECT_EQ(input_flag(input, "f"), c.flag) << c.input;
        EXPECT_EQ(input_flag_unless_false(input, "f"), c.flag_unless_false) << c.input;
    }
}

}  // namespace
}  // namespace vornalith::testing
