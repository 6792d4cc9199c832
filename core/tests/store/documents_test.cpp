/*
 * Follows alerts, overlays and rules through saving, listing, importing and deleting, together
 * with the read key that belongs to an overlay. A save is validated before the database is
 * touched, then stamped with the store's clock, which decides the order of listings. Overlay keys
 * live in a table of their own but must appear and vanish with their overlay. Tests replace the
 * clock or the id source through the store options, so that times are exact and failures fall on a
 * chosen draw.
 */
#include <atomic>

#include "json/checks.hpp"
#include "store_fixture.hpp"

namespace vornalith::testing {

namespace {

constexpr const char* kAlertId = "3f2b8c1e-6a4d-4e2f-9b7c-1d2e3f4a5b6c";
constexpr const char* kOverlayId = "a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d";
constexpr const char* kRuleId = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";

// A complete alert that passes validation, so a test can spoil one field and know which rule
// refused it.
Json alert_doc(const std::string& id, const std::string& name = "Seguidor") {
    return Json{{"id", id},           {"name", name},        {"enabled", true},  {"kind", "follow"},
                {"text", "{user}"},   {"color", "#A393E8"},  {"duration_ms", 3000}, {"cooldown_secs", 0},
                {"priority", 1},      {"volume", 0.5},       {"sound_id", nullptr}, {"image_id", nullptr},
                {"min_value", 0}};
}

Json overlay_doc(const std::string& id, const std::string& name = "Escena") {
    return Json{{"id", id}, {"name", name}, {"width", 1920}, {"height", 1080}, {"elements", Json::array()}};
}

Json rule_doc(const std::string& id) {
    return Json{{"id", id},
                {"name", "Regla"},
                {"enabled", true},
                {"kind", "chat"},
                {"priority", 0},
                {"cooldown_secs", 0},
                {"conditions", Json::array()},
                {"actions", Json::array({Json{{"type", "log"}, {"message", "hola"}}})}};
}

// Also true for an empty string, so the callers check the length as well.
bool is_lower_hex(const std::string& text) {
    return text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

class DocumentsTest : public StoreTest {
protected:
    std::string key_of(const std::string& id) {
        auto key = store->overlay_read_key(id);
        return key ? *key : "error: " + key.error();
    }
    // A store whose id source fails from the nth call on.
    void reopen_with_failing_ids(int fail_from) {
        StoreOptions o = options();
        // The counter is shared so that copies of the callable count together. It goes up before
        // the comparison, so calls are numbered from 1: with fail_from at 5, four ids are handed
        // out and the fifth call fails.
        auto calls = std::make_shared<std::atomic<int>>(0);
        o.new_uuid = [calls, fail_from]() -> Result<std::string> {
            if (++*calls >= fail_from) return fail("no random source");
            return new_uuid_v4();
        };
        reopen_with(std::move(o));
    }
};

TEST_F(DocumentsTest, ASavedDocumentIsStoredAsGivenAndReadBackDecoded) {
    ASSERT_TRUE(store->save_document("alerts", alert_doc(kAlertId)));
    RawDb raw(path());
    // The body is compact JSON with its fields in alphabetical order, not in the order alert_doc
    // lists them, and null fields are written out. Code that compares stored bodies as text
    // depends on this form.
    EXPECT_EQ(raw.text("SELECT body FROM documents WHERE id='" + std::string(kAlertId) + "'"),
              R"({"color":"#A393E8","cooldown_secs":0,"duration_ms":3000,"enabled":true,"id":")" +
                  std::string(kAlertId) +
                  R"(","image_id":null,"kind":"follow","min_value":0,"name":"Seguidor","priority":1,"sound_id":null,)"
                  R"("text":"{user}","volume":0.5})");
    EXPECT_EQ(raw.number("SELECT updated_at FROM documents"), 1'700'000'000'000);
    auto alert = store->get_alert(kAlertId);
    ASSERT_TRUE(alert) << alert.error();
    EXPECT_EQ(alert->name, "Seguidor");
    EXPECT_EQ(raw.number("SELECT count(*) FROM overlay_keys"), 0);
}

TEST_F(DocumentsTest, LookupsThatFindNothingAreNotFound) {
    ASSERT_TRUE(store->save_document("overlays", overlay_doc(kOverlayId)));
    // A malformed id is treated here like an unknown one, whereas deleting and rotating report it
    // as invalid.
    EXPECT_EQ(store->get_alert("not-a-uuid").error(), "Documento no encontrado");
    EXPECT_EQ(store->get_alert(kOverlayId).error(), "Documento no encontrado");  // another bucket
    EXPECT_TRUE(store->get_overlay(kOverlayId));
}

TEST_F(DocumentsTest, TheGateRunsFirstAndRefusesWithoutTouchingTheStore) {
    // With the store out of use, anything that reaches it is answered as busy. The first two saves
    // get validation messages instead, so they stopped earlier, and the valid third one shows that
    // the store really is out of use.
    poison();
    EXPECT_EQ(store->save_document("Rules", rule_doc(kRuleId)).error(), "Colección no permitida");
    Json bad = alert_doc(kAlertId);
    bad["priority"] = 11;
    EXPECT_EQ(store->save_document("alerts", bad).error(), "Duración, prioridad o cooldown inválidos");
    EXPECT_EQ(store->save_document("alerts", alert_doc(kAlertId)).error(), "Base de datos ocupada");
}

TEST_F(DocumentsTest, ListingsAreNewestFirstAndASecondSaveReplacesTheBody) {
    const std::string second = "4f2b8c1e-6a4d-4e2f-9b7c-1d2e3f4a5b6c";
    ASSERT_TRUE(store->save_document("alerts", alert_doc(kAlertId, "uno")));
    clock->set_wall_ms(1'700'000'000'100);
    ASSERT_TRUE(store->save_document("alerts", alert_doc(second, "dos")));
    // The times are 0, 100 and 200 ms after the start. Saving the first alert again gives it the
    // latest time, so it moves ahead of "dos", and the count stays at two because its row is
    // replaced.
    clock->set_wall_ms(1'700'000'000'200);
    ASSERT_TRUE(store->save_document("alerts", alert_doc(kAlertId, "uno bis")));
    auto alerts = store->list_alerts();
    ASSERT_TRUE(alerts) << alerts.error();
    ASSERT_EQ(alerts->size(), 2u);
    EXPECT_EQ((*alerts)[0].name, "uno bis");
    EXPECT_EQ((*alerts)[1].name, "dos");
    EXPECT_TRUE(store->list_overlays()->empty());

    ASSERT_TRUE(store->save_document("rules", rule_doc(kRuleId)));
    auto rules = store->list_rules();
    ASSERT_TRUE(rules) << rules.error();
    ASSERT_EQ(rules->size(), 1u);
    EXPECT_EQ(rules->front().id, kRuleId);
}

TEST_F(DocumentsTest, AListingFailsAsAWholeOnOneBodyThatNoLongerDecodes) {
    ASSERT_TRUE(store->save_document("alerts", alert_doc(kAlertId)));
    RawDb raw(path());
    // The planted body is 10 characters long, so column 10 in the message is its end, where the
    // missing name is noticed. The valid alert beside it is not returned either: a listing is
    // complete or an error.
    ASSERT_EQ(raw.exec(R"(INSERT INTO documents VALUES('alerts','x','{"id":"x"}',0))"), "");
    EXPECT_EQ(store->list_alerts().error(), "missing field `name` at line 1 column 10");
    EXPECT_EQ(store->get_alert("x").error(), "missing field `name` at line 1 column 10");
}

TEST_F(DocumentsTest, AnOverlayKeepsItsFirstKeyUntilRotated) {
    ASSERT_TRUE(store->save_document("overlays", overlay_doc(kOverlayId)));
    const std::string first = key_of(kOverlayId);
    // 64 lowercase hex digits are as long as two ids with their hyphens removed. Imported overlays
    // get another form, with the hyphens kept.
    EXPECT_EQ(first.size(), 64u);
    EXPECT_TRUE(is_lower_hex(first));
    // Saving under the same id changes the body alone. A new key here would cut off whoever reads
    // the overlay with the current one.
    ASSERT_TRUE(store->save_document("overlays", overlay_doc(kOverlayId, "otra")));
    EXPECT_EQ(key_of(kOverlayId), first);

    ASSERT_TRUE(store->rotate_overlay_key(kOverlayId));
    const std::string rotated = key_of(kOverlayId);
    EXPECT_EQ(rotated.size(), 64u);
    EXPECT_TRUE(is_lower_hex(rotated));
    EXPECT_NE(rotated, first);
    ASSERT_TRUE(store->save_document("overlays", overlay_doc(kOverlayId)));
    EXPECT_EQ(key_of(kOverlayId), rotated);
}

TEST_F(DocumentsTest, RotationChecksTheIdAndCreatesNoKey) {
    EXPECT_EQ(store->rotate_overlay_key("nope").error(), "Identificador no válido");
    // No such overlay exists, yet the call succeeds: rotation replaces a key that is there and
    // must not create a row for an overlay that is not.
    EXPECT_TRUE(store->rotate_overlay_key(kOverlayId));
    EXPECT_EQ(key_of(kOverlayId), "error: Query returned no rows");
}

TEST_F(DocumentsTest, DeletingChecksBucketAndIdAndTakesTheKeyAlong) {
    ASSERT_TRUE(store->save_document("overlays", overlay_doc(kOverlayId)));
    EXPECT_EQ(store->delete_document("Rules", kOverlayId).error(), "Colección no permitida");
    EXPECT_EQ(store->delete_document("alert", kOverlayId).error(), "Colección no permitida");
    EXPECT_EQ(store->delete_document("overlays", "x").error(), "Identificador no válido");

    // The uppercase id is well formed, so it passes the check, but it differs from the stored
    // text. The delete matches nothing, still succeeds, and leaves the overlay in place.
    std::string upper = kOverlayId;
    for (auto& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_TRUE(store->delete_document("overlays", upper));  // a well-formed id spelled otherwise
    EXPECT_TRUE(store->get_overlay(kOverlayId));

    ASSERT_TRUE(store->delete_document("overlays", kOverlayId));
    EXPECT_EQ(store->get_overlay(kOverlayId).error(), "Documento no encontrado");
    EXPECT_EQ(key_of(kOverlayId), "error: Query returned no rows");
    EXPECT_TRUE(store->delete_document("overlays", kOverlayId));  // deleting nothing succeeds
}

TEST_F(DocumentsTest, ImportedOverlaysGetHyphenatedKeysThatAReimportKeeps) {
    std::vector<ImportEntry> entries = {{kOverlayId, "overlays", overlay_doc(kOverlayId)},
                                        {kAlertId, "alerts", alert_doc(kAlertId)},
                                        {kRuleId, "rules", rule_doc(kRuleId)}};
    ASSERT_TRUE(store->import_documents(entries));
    const std::string key = key_of(kOverlayId);
    ASSERT_EQ(key.size(), 72u);
    EXPECT_EQ(std::count(key.begin(), key.end(), '-'), 8);
    // The key is two ids joined with nothing between them, so it splits at character 36, and four
    // hyphens from each half make the eight counted above.
    EXPECT_TRUE(is_uuid_text(key.substr(0, 36)) && is_uuid_text(key.substr(36)));
    EXPECT_EQ(store->list_rules()->size(), 1u);

    clock->set_wall_ms(1'700'000'000'500);
    // The second import replaces the body, as the new name shows, but must not replace the key, or
    // importing the same data twice would break links already in use.
    entries[0].document["name"] = "renombrada";
    ASSERT_TRUE(store->import_documents(entries));
    EXPECT_EQ(key_of(kOverlayId), key);
    EXPECT_EQ(store->get_overlay(kOverlayId)->name, "renombrada");
    EXPECT_TRUE(store->import_documents({}));
}

// A wall clock that moves one millisecond forward each time it is read.
class TickingClock final : public Clock {
public:
    // The value is returned before it is raised, so the first reading is exactly the start value.
    explicit TickingClock(std::int64_t start) : next_(start) {}
    std::int64_t now_ms() const override { return next_++; }
    SteadyInstant steady_now() const override { return SteadyInstant{}; }

private:
    // Mutable because now_ms() is const in the interface yet has to advance, and atomic so that
    // readings from several threads stay distinct.
    mutable std::atomic<std::int64_t> next_;
};

TEST_F(DocumentsTest, EachImportedEntryCarriesTheTimeOfItsOwnStatement) {
    StoreOptions o = options();
    o.clock = std::make_shared<TickingClock>(5000);
    reopen_with(std::move(o));
    ASSERT_TRUE(store->save_document("alerts", alert_doc(kAlertId)));  // one reading for a save
    const std::string second = "4f2b8c1e-6a4d-4e2f-9b7c-1d2e3f4a5b6c";
    ASSERT_TRUE(store->import_documents({{kOverlayId, "overlays", overlay_doc(kOverlayId)},
                                         {second, "alerts", alert_doc(second)},
                                         {kRuleId, "rules", rule_doc(kRuleId)}}));
    struct Case { const char* id; long long updated_at; };
    // The save takes reading 5000 and the three entries take 5001 to 5003 in the order they were
    // passed. One extra clock reading anywhere would shift the later numbers, so the table also
    // proves one reading per entry.
    const Case cases[] = {{kAlertId, 5000}, {kOverlayId, 5001}, {"4f2b8c1e-6a4d-4e2f-9b7c-1d2e3f4a5b6c", 5002},
                          {kRuleId, 5003}};
    RawDb raw(path());
    for (const auto& c : cases)
        EXPECT_EQ(raw.number("SELECT updated_at FROM documents WHERE id=" + sql_text(c.id)), c.updated_at) << c.id;
    // Newest first: the imported alert before the one saved earlier.
    auto alerts = store->list_alerts();
    ASSERT_TRUE(alerts) << alerts.error();
    ASSERT_EQ(alerts->size(), 2u);
    EXPECT_EQ((*alerts)[0].id, second);
}

TEST_F(DocumentsTest, AnImportWhoseThirdEntryFailsWritesNothing) {
    // Each overlay takes two ids for its key; the fifth draw, for the third overlay, fails.
    reopen_with_failing_ids(5);
    const std::string ids[] = {"11111111-1111-4111-8111-111111111111", "22222222-2222-4222-8222-222222222222",
                               "33333333-3333-4333-8333-333333333333"};
    std::vector<ImportEntry> entries;
    for (const auto& id : ids) entries.push_back({id, "overlays", overlay_doc(id)});
    // The first two overlays already have their keys when the third fails, so the two zero counts
    // below show that the import is undone as a whole.
    EXPECT_EQ(store->import_documents(entries).error(), "no random source");
    RawDb raw(path());
    EXPECT_EQ(raw.number("SELECT count(*) FROM documents"), 0);
    EXPECT_EQ(raw.number("SELECT count(*) FROM overlay_keys"), 0);
}

TEST_F(DocumentsTest, AnOverlayIsNeverSavedWithoutItsKey) {
    // Failing from call 1 means that no id can be drawn at all.
    reopen_with_failing_ids(1);
    EXPECT_EQ(store->save_document("overlays", overlay_doc(kOverlayId)).error(), "no random source");
    // The document must not remain when its key cannot be made, since nobody could then read the
    // overlay.
    EXPECT_EQ(store->get_overlay(kOverlayId).error(), "Documento no encontrado");
    EXPECT_TRUE(store->save_document("alerts", alert_doc(kAlertId)));  // other buckets need no key
    // The new key is drawn before it matters whether the overlay exists, so the id failure is
    // reported even though nothing is stored under this id.
    EXPECT_EQ(store->rotate_overlay_key(kOverlayId).error(), "no random source");
}

TEST_F(DocumentsTest, AStaleKeyRowIsNeverLeftBehindByADelete) {
    ASSERT_TRUE(store->save_document("overlays", overlay_doc(kOverlayId)));
    const std::string old_key = key_of(kOverlayId);
    ASSERT_TRUE(store->delete_document("overlays", kOverlayId));
    // The same id is used again on purpose: a key row left by the delete would be kept by this
    // save, as it is for any overlay that already has one.
    ASSERT_TRUE(store->save_document("overlays", overlay_doc(kOverlayId)));
    EXPECT_NE(key_of(kOverlayId), old_key);  // an old address does not open the new overlay
}

}  // namespace vornalith::testing
