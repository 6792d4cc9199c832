// The store's in-memory copies of the overlay read keys and of the decoded rules and alert
// templates: they follow every committed write, a failed write leaves them as they were, writes
// from outside the store's methods (another connection, a statement through the test door) are
// seen, and a new store on the file reads the same.
#include <atomic>

#include "json/writer.hpp"
#include "store_fixture.hpp"

namespace vornalith::testing {

namespace {

constexpr const char* kOverlayId = "a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d";
constexpr const char* kImportedId = "b2c3d4e5-f6a7-4b8c-9d0e-1f2a3b4c5d6e";
constexpr const char* kRuleA = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
constexpr const char* kRuleB = "1b2c3d4e-5f6a-4b7c-9d8e-0f1a2b3c4d5e";
constexpr const char* kAlertId = "3f2b8c1e-6a4d-4e2f-9b7c-1d2e3f4a5b6c";

Json overlay_doc(const std::string& id) {
    return Json{{"id", id}, {"name", "Escena"}, {"width", 1920}, {"height", 1080}, {"elements", Json::array()}};
}

Json rule_doc(const std::string& id, const std::string& name = "Regla") {
    return Json{{"id", id},          {"name", name},
                {"enabled", true},   {"kind", "chat"},
                {"priority", 0},     {"cooldown_secs", 0},
                {"conditions", Json::array()},
                {"actions", Json::array({Json{{"type", "log"}, {"message", "hola"}}})}};
}

Json alert_doc(const std::string& id) {
    return Json{{"id", id},         {"name", "Seguidor"},  {"enabled", true},     {"kind", "follow"},
                {"text", "{user}"}, {"color", "#A393E8"},  {"duration_ms", 3000}, {"cooldown_secs", 0},
                {"priority", 1},    {"volume", 0.5},       {"sound_id", nullptr}, {"image_id", nullptr},
                {"min_value", 0}};
}

std::vector<std::string> names(const std::vector<Rule>& rules) {
    std::vector<std::string> out;
    for (const auto& rule : rules) out.push_back(rule.name);
    return out;
}

}  // namespace

class DocumentCacheTest : public StoreTest {
protected:
    // Folds the error into the returned text, so one comparison can check either a key or the
    // reason there is none.
    std::string key_of(const std::string& id) {
        auto key = store->overlay_read_key(id);
        return key ? *key : "error: " + key.error();
    }
    // Goes through its own connection to the file and so shows what was committed, whatever copy
    // the store holds. A missing row reads as an empty string.
    std::string stored_key(const std::string& id) {
        RawDb raw(path());
        return raw.text("SELECT read_key FROM overlay_keys WHERE overlay_id=" + sql_text(id));
    }
    // Reopens the store with an id source that fails on every call. Stored keys can still be read,
    // but an operation that needs a new key must fail.
    void reopen_with_failing_ids() {
        StoreOptions o = options();
        o.new_uuid = []() -> Result<std::string> { return fail("no random source"); };
        reopen_with(std::move(o));
    }
    // Returns the address of the decoded list, which lets a test tell a kept copy from a newly
    // decoded one. The local handle is gone on return, so the pointer is good only while the store
    // keeps that copy.
    const std::vector<Rule>* rules_copy() {
        auto rules = store->cached_rules();
        EXPECT_TRUE(rules) << rules.error();
        return rules ? rules->get() : nullptr;
    }
};

TEST_F(DocumentCacheTest, TheKeysFollowEveryCommittedWriteAndAFailedWriteChangesNothing) {
    ASSERT_TRUE(store->save_document("overlays", overlay_doc(kOverlayId)));
    const std::string first = key_of(kOverlayId);
    EXPECT_EQ(first, stored_key(kOverlayId));
    ASSERT_TRUE(store->rotate_overlay_key(kOverlayId));
    const std::string second = key_of(kOverlayId);
    EXPECT_NE(second, first);
    EXPECT_EQ(second, stored_key(kOverlayId));

    // A new store reads the file's keys; writes that fail before their commit change no copy.
    reopen_with_failing_ids();
    EXPECT_EQ(key_of(kOverlayId), second);
    EXPECT_FALSE(store->rotate_overlay_key(kOverlayId));
    EXPECT_EQ(key_of(kOverlayId), second);
    // A new overlay needs a key and none can be made, so neither a stored key nor a cached one may
    // appear for it.
    EXPECT_FALSE(store->save_document("overlays", overlay_doc(kImportedId)));
    EXPECT_EQ(key_of(kImportedId), "error: Query returned no rows");

    reopen();
    ASSERT_TRUE(store->import_documents({ImportEntry{kImportedId, "overlays", overlay_doc(kImportedId)}}));
    // An imported key is two hyphenated ids of 36 characters, 72 in all.
    EXPECT_EQ(key_of(kImportedId).size(), 72u);
    EXPECT_EQ(key_of(kImportedId), stored_key(kImportedId));
    ASSERT_TRUE(store->delete_document("overlays", kOverlayId));
    EXPECT_EQ(key_of(kOverlayId), "error: Query returned no rows");
    EXPECT_EQ(stored_key(kOverlayId), "");

    // Statements through the test door are seen once the lock is released.
    {
        // The inner block matters: the lock has to be released before the next key is read. The
        // update has no WHERE clause, but the imported overlay's key is the one row left after the
        // delete above.
        auto lock = StoreTesting::lock(*store);
        ASSERT_TRUE(lock);
        ASSERT_TRUE(lock->connection().execute("UPDATE overlay_keys SET read_key='planted'"));
    }
    EXPECT_EQ(key_of(kImportedId), "planted");
    poison();
    // The planted key was read just before, yet a store that cannot be locked reports that it is
    // busy instead of answering from its copy.
    EXPECT_EQ(key_of(kImportedId), "error: Base de datos ocupada");
}

TEST_F(DocumentCacheTest, RulesAreDecodedOnceUntilAWriteOfTheirBucket) {
    ASSERT_TRUE(store->save_document("rules", rule_doc(kRuleA, "A")));
    const auto* first = rules_copy();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(rules_copy(), first);  // the same decoded copy
    // A write of another bucket or a refused save keeps it.
    ASSERT_TRUE(store->save_document("alerts", alert_doc(kAlertId)));
    // A document holding nothing but an id is refused, so the rules on file are unchanged and the
    // decoded copy stays valid.
    EXPECT_FALSE(store->save_document("rules", Json{{"id", kRuleB}}));
    EXPECT_EQ(rules_copy(), first);

    // Listings run from newest to oldest. Without this step both rules would carry the same time
    // and their order would not be settled.
    clock->advance(std::chrono::milliseconds(5));
    ASSERT_TRUE(store->save_document("rules", rule_doc(kRuleB, "B")));
    auto listed = store->list_rules();
    ASSERT_TRUE(listed) << listed.error();
    // The old pointer is compared as an address and not followed, since its list may be gone after
    // the write.
    ASSERT_NE(rules_copy(), first);
    EXPECT_EQ(names(*rules_copy()), names(*listed));
    EXPECT_EQ(names(*rules_copy()), (std::vector<std::string>{"B", "A"}));

    // The callback ignores the old body and returns new JSON text. Changing a body this way must
    // also drop the decoded copy, or "A" would still be listed.
    ASSERT_TRUE(store->change_document_body("rules", kRuleA, 1, [](std::string_view) -> Result<std::string> {
        return json::write(rule_doc(kRuleA, "A2"));
    }));
    EXPECT_EQ(names(*rules_copy()), (std::vector<std::string>{"B", "A2"}));
    ASSERT_TRUE(store->delete_document("rules", kRuleB));
    EXPECT_EQ(names(*rules_copy()), (std::vector<std::string>{"A2"}));
    auto alerts = store->cached_alerts();
    ASSERT_TRUE(alerts) << alerts.error();
    ASSERT_EQ((*alerts)->size(), 1u);
    EXPECT_EQ((*alerts)->front().id, kAlertId);
}

TEST_F(DocumentCacheTest, WritesThroughAnotherConnectionAreSeenAndAFailureIsNotKept) {
    ASSERT_TRUE(store->save_document("rules", rule_doc(kRuleA, "A")));
    ASSERT_NE(rules_copy(), nullptr);
    RawDb raw(path());
    // The store takes no part in this insert, so it has to notice the change by itself. The large
    // timestamp puts B ahead of A.
    ASSERT_EQ(raw.exec("INSERT INTO documents VALUES('rules'," + sql_text(kRuleB) + "," +
                       sql_text(json::write(rule_doc(kRuleB, "B"))) + ",9999999999999)"),
              "");
    EXPECT_EQ(names(*rules_copy()), (std::vector<std::string>{"B", "A"}));
    // This body lacks the fields of a rule, so decoding fails and the cached read gives the same
    // error as the plain listing.
    ASSERT_EQ(raw.exec(R"(INSERT INTO documents VALUES('rules','x','{"id":"x"}',0))"), "");
    EXPECT_EQ(store->cached_rules().error(), store->list_rules().error());
    EXPECT_FALSE(store->cached_rules());
    ASSERT_EQ(raw.exec("DELETE FROM documents WHERE id='x'"), "");
    // Once the bad row is deleted the rules are read again, which would not happen if the failure
    // had been cached in place of a list.
    EXPECT_EQ(names(*rules_copy()), (std::vector<std::string>{"B", "A"}));
    poison();
    EXPECT_EQ(store->cached_rules().error(), "Base de datos ocupada");
}

}  // namespace vornalith::testing
