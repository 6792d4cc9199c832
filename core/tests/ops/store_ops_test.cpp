// The operations on documents, overlay keys, permissions and preferences, against a real store.
#include "command_harness.hpp"
#include "models/alert_template.hpp"
#include "models/document_gate.hpp"
#include "models/overlay.hpp"
#include "models/rule.hpp"

namespace vornalith::testing {
namespace {

class StoreOpsTest : public CommandTest {
protected:
    // The document is spliced in as raw JSON text, so a caller can pass an object, an array or a
    // broken record. The result is flattened to one string, "ok: " and the answer on success or
    // the bare error message on failure, which lets a single comparison cover both endings.
    std::string save(std::string_view bucket, const std::string& document) {
        return outcome(call("document.save", R"({"bucket":")" + std::string(bucket) + R"(","document":)" + document + "}"));
    }
};

TEST_F(StoreOpsTest, SavingAnAlertOrARuleStoresItAndAnnouncesOnlyTheChange) {
    EXPECT_EQ(save("alerts", alert_json(kUuid1)), R"(ok: {"ok":true})");
    // Reading the messages also clears them, so the check after the rule sees only the rule's own
    // message. An exact list is compared, so an extra overlay message for an alert or a rule would
    // fail here.
    EXPECT_EQ(published_texts(), kDataChangedOnly);
    EXPECT_EQ(save("rules", rule_json(kUuid2)), R"(ok: {"ok":true})");
    EXPECT_EQ(published_texts(), kDataChangedOnly);

    auto alerts = store().list_alerts();
    ASSERT_TRUE(alerts);
    ASSERT_EQ(alerts->size(), 1u);
    EXPECT_EQ((*alerts)[0].name, "Seguidor");
    auto rules = store().list_rules();
    ASSERT_TRUE(rules);
    ASSERT_EQ(rules->size(), 1u);
    EXPECT_EQ((*rules)[0].id, kUuid2);
}

TEST_F(StoreOpsTest, SavingAnOverlayTellsItsPagesToReloadBeforeTheChange) {
    EXPECT_EQ(save("overlays", overlay_json(kUuid1)), R"(ok: {"ok":true})");
    // The vector comparison fixes the order as well as the content: the message with the overlay's
    // id must come before the general change.
    EXPECT_EQ(published_texts(), (std::vector<std::string>{overlay_updated(kUuid1), R"({"type":"data.changed"})"}));
    // Saving the overlay is enough to give it a read key; no separate call creates one.
    auto key = store().overlay_read_key(kUuid1);
    ASSERT_TRUE(key) << key.error();
    EXPECT_EQ(key->size(), 64u);
}

TEST_F(StoreOpsTest, AnOverlayInPositionalFormIsAnnouncedByItsId) {
    // The decoder also reads a record as the array of its fields in declared order.
    std::string positional = R"([")" + std::string(kUuid2) + R"(","Escena",1280,720,[]])";
    // An array has no "id" member to look up, so the announcement has to take the id from the
    // decoded record. Reading it from the raw JSON would work for the object form and fail for
    // this one.
    EXPECT_EQ(save("overlays", positional), R"(ok: {"ok":true})");
    EXPECT_EQ(published_texts(), (std::vector<std::string>{overlay_updated(kUuid2), R"({"type":"data.changed"})"}));
    auto overlays = store().list_overlays();
    ASSERT_TRUE(overlays);
    ASSERT_EQ(overlays->size(), 1u);
    EXPECT_EQ((*overlays)[0].width, 1280u);
}

TEST_F(StoreOpsTest, ARefusedDocumentStoresNothingAndPublishesNothing) {
    struct Case {
        std::string bucket;
        std::string document;
        std::string error;
    };
    // Bucket names are matched with their case, so "Overlays" is refused although the document is
    // valid. The name " " has one character but is refused like an empty one, so blanks at the
    // edges do not count towards the length.
    const Case cases[] = {
        {"Overlays", overlay_json(kUuid1), "Colección no permitida"},
        {"events", alert_json(kUuid1), "Colección no permitida"},
        {"alerts", alert_json(kUuid1, " "), "El nombre debe tener entre 1 y 160 caracteres"},
        {"alerts", alert_json("not-a-uuid"), "Identificador no válido"},
        {"rules", rule_json(kUuid1, ""), "El nombre debe tener entre 1 y 160 caracteres"},
    };
    for (const auto& c : cases) EXPECT_EQ(save(c.bucket, c.document), c.error) << c.bucket << " " << c.document;
    // The expected text comes from the validator itself, so this check holds whatever the
    // decoder's wording is.
    EXPECT_EQ(outcome(call("document.save", R"({"bucket":"alerts"})")),
              validate_document("alerts", Json()).error())
        << "a missing document is null, refused with the decoder's own message";
    // One check after the loop is enough, because a message published by any of the refused saves
    // would still be waiting here.
    EXPECT_TRUE(published().empty());
    EXPECT_TRUE(store().list_alerts()->empty());
    EXPECT_TRUE(store().list_rules()->empty());
    EXPECT_TRUE(store().list_overlays()->empty());
}

TEST_F(StoreOpsTest, DeletingAnyDocumentAnnouncesItsIdAsAnOverlayUpdate) {
    ASSERT_EQ(save("alerts", alert_json(kUuid1)), R"(ok: {"ok":true})");
    ASSERT_EQ(save("overlays", overlay_json(kUuid2)), R"(ok: {"ok":true})");
    // Drops the messages of the two saves, so that each delete below is compared with its own
    // messages alone.
    published();

    EXPECT_EQ(outcome(call("document.delete", R"({"bucket":"alerts","id":")" + std::string(kUuid1) + R"("})")),
              R"(ok: {"ok":true})");
    // An alert's id goes out in the overlay message too, although saving that alert published only
    // the general change. Delete makes no distinction between buckets when it announces.
    EXPECT_EQ(published_texts(), (std::vector<std::string>{overlay_updated(kUuid1), R"({"type":"data.changed"})"}));
    EXPECT_TRUE(store().list_alerts()->empty());

    EXPECT_EQ(outcome(call("document.delete", R"({"bucket":"overlays","id":")" + std::string(kUuid2) + R"("})")),
              R"(ok: {"ok":true})");
    EXPECT_EQ(published_texts(), (std::vector<std::string>{overlay_updated(kUuid2), R"({"type":"data.changed"})"}));
    EXPECT_TRUE(store().list_overlays()->empty());
    EXPECT_FALSE(store().overlay_read_key(kUuid2)) << "the key goes with its overlay";
}

TEST_F(StoreOpsTest, ARefusedDeleteKeepsTheDocumentAndPublishesNothing) {
    ASSERT_EQ(save("alerts", alert_json(kUuid1)), R"(ok: {"ok":true})");
    published();
    // The id is valid and stored, so the bucket's spelling is the only reason for the refusal. The
    // next call turns this round, with a good bucket and a malformed id.
    EXPECT_EQ(outcome(call("document.delete", R"({"bucket":"Alerts","id":")" + std::string(kUuid1) + R"("})")),
              "Colección no permitida");
    EXPECT_EQ(outcome(call("document.delete", R"({"bucket":"alerts","id":"abc"})")), "Identificador no válido");
    EXPECT_TRUE(published().empty());
    EXPECT_EQ(store().list_alerts()->size(), 1u);
}

TEST_F(StoreOpsTest, RotatingAnOverlayKeyReplacesItWithoutAReloadMessage) {
    ASSERT_EQ(save("overlays", overlay_json(kUuid1)), R"(ok: {"ok":true})");
    published();
    // The old key must be copied out before the rotation, since afterwards the store only answers
    // the new one.
    std::string before = *store().overlay_read_key(kUuid1);

    EXPECT_EQ(outcome(call("overlay.rotate", R"({"id":")" + std::string(kUuid1) + R"("})")), R"(ok: {"ok":true})");
    // Unlike a save of the same overlay, a rotation sends no message with the overlay's id, and
    // the exact list would show one.
    EXPECT_EQ(published_texts(), kDataChangedOnly);
    auto after = store().overlay_read_key(kUuid1);
    ASSERT_TRUE(after);
    EXPECT_NE(*after, before);
    EXPECT_EQ(after->size(), 64u);

    EXPECT_EQ(outcome(call("overlay.rotate", R"({"id":"1234"})")), "Identificador no válido");
    EXPECT_TRUE(published().empty());
}

TEST_F(StoreOpsTest, PermissionNeedsAJsonBooleanBeforeTheCapabilityIsLookedAt) {
    // Each value is pasted in as raw JSON, so "1" becomes a number and "\"true\"" a JSON string;
    // none is converted to a boolean. The second call names an unknown capability and still gets
    // the message about the value, which proves that the value is checked first.
    for (std::string_view granted : {"1", "\"true\"", "null", "0", "[true]"}) {
        std::string input = R"({"capability":"chat.send","granted":)" + std::string(granted) + "}";
        EXPECT_EQ(outcome(call("permission.set", input)), "Permiso inválido") << granted;
        EXPECT_EQ(outcome(call("permission.set", R"({"capability":"nope","granted":)" + std::string(granted) + "}")),
                  "Permiso inválido")
            << granted;
    }
    EXPECT_EQ(outcome(call("permission.set", R"({"capability":"chat.send"})")), "Permiso inválido");
    // With a real boolean in place the capability is finally looked up, and it is matched with its
    // case, so "CHAT.SEND" is unknown.
    EXPECT_EQ(outcome(call("permission.set", R"({"capability":"CHAT.SEND","granted":true})")), "Permiso desconocido");
    EXPECT_TRUE(published().empty());
    // A permission that was never set reads as not granted, so this also shows that no refused
    // call above left a grant behind.
    EXPECT_FALSE(store().permission_granted("chat.send"));

    EXPECT_EQ(outcome(call("permission.set", R"({"capability":"chat.send","granted":true})")), R"(ok: {"ok":true})");
    EXPECT_EQ(published_texts(), kDataChangedOnly);
    EXPECT_TRUE(store().permission_granted("chat.send"));
    EXPECT_EQ(outcome(call("permission.set", R"({"capability":"chat.send","granted":false})")), R"(ok: {"ok":true})");
    EXPECT_FALSE(store().permission_granted("chat.send"));
}

TEST_F(StoreOpsTest, PreferencesAreStoredWholeWithTheirFlagsRead) {
    struct Case {
        const char* input;
        const char* stored;
    };
    // A flag counts only when it is a JSON boolean; otherwise its default applies, true for
    // close_to_tray and false for notifications. In the last case "close_to_tray":0 is therefore
    // stored as true and "notifications":1 as false. Unknown members such as "extra" are dropped,
    // and the accent keeps the letter case it was sent with.
    const Case cases[] = {
        {R"({"accent":"#A393E8"})", R"({"accent":"#A393E8","close_to_tray":true,"notifications":false})"},
        {R"({"accent":"#a393e8","notifications":true,"close_to_tray":false})",
         R"({"accent":"#a393e8","close_to_tray":false,"notifications":true})"},
        {R"({"accent":"#00ff00","notifications":"true","close_to_tray":null})",
         R"({"accent":"#00ff00","close_to_tray":true,"notifications":false})"},
        {R"({"accent":"#123456","notifications":1,"close_to_tray":0,"extra":5})",
         R"({"accent":"#123456","close_to_tray":true,"notifications":false})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome(call("preferences.save", c.input)), R"(ok: {"ok":true})") << c.input;
        EXPECT_EQ(published_texts(), kDataChangedOnly) << c.input;
        auto stored = store().load_preferences();
        ASSERT_TRUE(stored);
        // The outer result tells whether the read worked and the inner optional whether anything
        // was saved; both must hold before the double dereference below.
        ASSERT_TRUE(stored->has_value());
        EXPECT_EQ(json::write(**stored), c.stored) << c.input;
    }
}

TEST_F(StoreOpsTest, ABadAccentLeavesThePreferencesAsTheyWere) {
    ASSERT_EQ(outcome(call("preferences.save", R"({"accent":"#A393E8"})")), R"(ok: {"ok":true})");
    published();
    // An accent is "#" and exactly six hex digits. The list tries five digits, seven digits, no
    // "#", letters outside hex, an empty text and a leading space, which is not trimmed away.
    for (std::string_view accent : {"#A393E", "#A393E8F", "A393E8", "#GGGGGG", "", " #A393E8"}) {
        std::string input = R"({"accent":")" + std::string(accent) + R"(","notifications":true})";
        EXPECT_EQ(outcome(call("preferences.save", input)), "Color de acento inválido") << accent;
    }
    // A member of the wrong type is reported as if it were missing.
    EXPECT_EQ(outcome(call("preferences.save", R"({"accent":5})")), "Falta el campo accent");
    EXPECT_TRUE(published().empty());
    // The refused inputs with a bad accent text also asked for notifications to be true. The
    // stored false shows that no part of a refused input is written.
    EXPECT_EQ(json::write(**store().load_preferences()),
              R"({"accent":"#A393E8","close_to_tray":true,"notifications":false})");
}

}  // namespace
}  // namespace vornalith::testing
