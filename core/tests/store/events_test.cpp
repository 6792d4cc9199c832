/*
 * Checks how the store records events and rule executions, drops duplicates, trims old rows and
 * lists what is left, and how a chat reset hides earlier chat messages. The tests act through the
 * store and use separate raw connections to the same database file to seed rows in bulk or to look
 * at what was really written. Seeded tables sit exactly at a limit, so one more record shows
 * whether the trim ran. Tests that poison the store first use the busy message as proof that an
 * argument got past validation.
 */
#include "json/writer.hpp"
#include "models/event.hpp"
#include "store_fixture.hpp"

namespace vornalith::testing {

namespace {

// Keeps the listing order, so comparing the result checks the sorting as well as the content.
std::vector<std::string> ids_of(const std::vector<Event>& events) {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e.id);
    return out;
}

}  // namespace

class EventsTest : public StoreTest {
protected:
    // Fills the events table straight through a raw connection, in one transaction.
    void fill_events(int count, std::int64_t first_at, const std::string& kind = "follow") {
        // The connection lives for this call only, and is closed again before the test goes back
        // to the store.
        RawDb raw(path());
        ASSERT_EQ(raw.exec(fill_events_sql(count, first_at, kind)), "");
    }
    long long count(const std::string& table) {
        RawDb raw(path());
        return raw.number("SELECT count(*) FROM " + table);
    }
};

TEST_F(EventsTest, AnEventIsKeptOnceByIdInItsTextForm) {
    Event e = make_event("twitch:1", 5);
    e.actor_id = "42";
    // The star opens the result, not the store: the outer value says whether the call worked, the
    // inner bool whether the event was new.
    EXPECT_TRUE(*store->record_event(e));
    RawDb raw(path());
    EXPECT_EQ(raw.text("SELECT body FROM events WHERE id='twitch:1'"), event_to_json(e));
    EXPECT_EQ(raw.number("SELECT at FROM events WHERE id='twitch:1'"), 5);

    Event again = e;
    again.message = "otro";
    // The id alone decides: a changed message under a known id gives false, and the first body
    // stays.
    EXPECT_FALSE(*store->record_event(again));
    EXPECT_EQ(*store->recent_events(), std::vector<Event>{e});
}

TEST_F(EventsTest, ADuplicateRunsNoTrim) {
    fill_events(5000, 1000);
    // This makes 5001 rows, and the trim removes "new" itself, since its `at` of 10 lies below the
    // seeded rows that start at 1000.
    ASSERT_TRUE(*store->record_event(make_event("new", 10)));  // older than all: trimmed at once
    {
        RawDb raw(path());  // put a 5001st row back behind the store's back
        ASSERT_EQ(raw.exec("INSERT INTO events VALUES('extra','{}',1)"), "");
    }
    // "bulk-3" is already stored. A trim on this path would bring the count back to 5000, so 5001
    // shows that the call stopped at the duplicate.
    EXPECT_FALSE(*store->record_event(make_event("bulk-3", 1)));
    EXPECT_EQ(count("events"), 5001);
}

TEST_F(EventsTest, TheNewest5000AreKept) {
    fill_events(5000, 1000);
    EXPECT_TRUE(*store->record_event(make_event("newest", 999'999)));
    EXPECT_EQ(count("events"), 5000);
    RawDb raw(path());
    EXPECT_EQ(raw.number("SELECT count(*) FROM events WHERE id='bulk-0'"), 0);  // the lowest "at" went

    // Older than every stored event: inserted, removed by the same call's trim, still true.
    EXPECT_TRUE(*store->record_event(make_event("ancient", 1)));
    EXPECT_EQ(count("events"), 5000);
    EXPECT_EQ(raw.number("SELECT count(*) FROM events WHERE id='ancient'"), 0);
}

TEST_F(EventsTest, InvalidEventsAreRefusedBeforeTheLock) {
    poison();  // the validator's message still comes first
    struct Case { Event event; const char* message; };
    // Two events carry two faults each to pin the order of the checks: the id is judged before the
    // kind here, and the size before the kind in `long_user`.
    Event empty_id = make_event("", 1, "nope");
    Event long_id = make_event(std::string(201, 'x'), 1);
    Event long_user = make_event("a", 1, "nope");
    long_user.user = std::string(161, 'u');
    Event long_message = make_event("a", 1);
    long_message.message = std::string(2001, 'm');
    // The last case is a valid event, so it reaches the lock and gets the busy error; the cases
    // before it are refused without the lock. "Chat" fails because kinds are case-sensitive.
    const Case cases[] = {
        {empty_id, "Evento inválido"},
        {long_id, "Evento inválido"},
        {long_user, "Evento demasiado grande"},
        {long_message, "Evento demasiado grande"},
        {make_event("a", 1, "Chat"), "Tipo de evento no soportado"},
        {make_event("a", 1), "Base de datos ocupada"},
    };
    for (const auto& c : cases) EXPECT_EQ(store->record_event(c.event).error(), c.message) << c.event.id;
}

TEST_F(EventsTest, RecentEventsAreTheNewest200NewestFirst) {
    fill_events(250, 100);
    auto recent = store->recent_events();
    ASSERT_TRUE(recent) << recent.error();
    ASSERT_EQ(recent->size(), 200u);
    // Seeded ids run from bulk-0 to bulk-249 with rising `at`, so the newest 200 end at 249 - 199
    // = 50.
    EXPECT_EQ(recent->front().id, "bulk-249");
    EXPECT_EQ(recent->back().id, "bulk-50");
}

TEST_F(EventsTest, AListingFailsAsAWholeOnABodyThatNoLongerDecodes) {
    ASSERT_TRUE(*store->record_event(make_event("good", 2)));
    {
        RawDb raw(path());
        // The body is valid JSON, so the table's CHECK accepts it, and decoding fails on the
        // absent field at the closing brace, character 26. Its kind is chat so that both listings
        // have to read it.
        ASSERT_EQ(raw.exec(R"(INSERT INTO events VALUES('bad','{"id":"bad","kind":"chat"}',1))"), "");
    }
    EXPECT_EQ(store->recent_events().error(), "missing field `source` at line 1 column 26");
    EXPECT_EQ(store->chat_history().error(), "missing field `source` at line 1 column 26");
}

TEST_F(EventsTest, ChatHistoryWithoutACursorListsOnlyChatEvents) {
    fill_events(3, 10, "follow");
    ASSERT_TRUE(*store->record_event(make_event("c1", 50)));
    ASSERT_TRUE(*store->record_event(make_event("c2", 50)));  // same "at": the later one first
    ASSERT_TRUE(*store->record_event(make_event("c0", 40)));
    EXPECT_EQ(ids_of(*store->chat_history()), (std::vector<std::string>{"c2", "c1", "c0"}));
}

TEST_F(EventsTest, ChatHistoryIsCappedAt200) {
    // One event more than the cap, all of kind chat, so the limit and not the kind filter sets the
    // size.
    fill_events(201, 1, "chat");
    EXPECT_EQ(store->chat_history()->size(), 200u);
}

TEST_F(EventsTest, AResetEmptiesTheChatHistoryButNotTheEvents) {
    ASSERT_TRUE(*store->record_event(make_event("c1", 50)));
    // The true result means a reset took place, as no identity was stored for this source yet.
    EXPECT_TRUE(*store->reset_chat_for_identity("twitch", "123", false));
    EXPECT_TRUE(store->chat_history()->empty());
    EXPECT_EQ(store->recent_events()->size(), 1u);
    RawDb raw(path());
    // Settings bodies are JSON texts, so the cursor is a bare number while the identity keeps its
    // quotes.
    EXPECT_EQ(raw.text("SELECT body FROM settings WHERE key='chat.history.cursor'"), "1");
    EXPECT_EQ(raw.text("SELECT body FROM settings WHERE key='chat.identity.twitch'"), "\"123\"");

    // Recorded afterwards (even with an older "at"), a chat event is listed.
    ASSERT_TRUE(*store->record_event(make_event("c2", 10)));
    // The cursor follows the order of recording, not `at`: c2 has 10 against c1's 50 and is still
    // the one listed.
    EXPECT_EQ(ids_of(*store->chat_history()), std::vector<std::string>{"c2"});
}

TEST_F(EventsTest, TheSameIdentityResetsOnlyWhenForced) {
    ASSERT_TRUE(*store->reset_chat_for_identity("youtube", "chat-1", false));
    ASSERT_TRUE(*store->record_event(make_event("c1", 50)));
    // An unchanged identity without force returns false and must leave the cursor alone, or c1
    // would vanish from the history.
    EXPECT_FALSE(*store->reset_chat_for_identity("youtube", "chat-1", false));
    EXPECT_EQ(store->chat_history()->size(), 1u);  // the cursor stayed
    EXPECT_TRUE(*store->reset_chat_for_identity("youtube", "chat-1", true));
    EXPECT_TRUE(store->chat_history()->empty());
    // Identities compare as JSON texts: a change of letter case is a change.
    ASSERT_TRUE(*store->record_event(make_event("c2", 60)));
    EXPECT_TRUE(*store->reset_chat_for_identity("youtube", "Chat-1", false));
    EXPECT_TRUE(store->chat_history()->empty());
}

TEST_F(EventsTest, AResetOnAnEmptyTableSetsTheCursorToZero) {
    ASSERT_TRUE(*store->reset_chat_for_identity("tiktok", "someone", true));
    RawDb raw(path());
    EXPECT_EQ(raw.text("SELECT body FROM settings WHERE key='chat.history.cursor'"), "0");
}

TEST_F(EventsTest, IdentitiesAreStoredAsEscapedJsonStrings) {
    ASSERT_TRUE(*store->reset_chat_for_identity("tiktok", "a\"b\\c\x01\n", false));
    RawDb raw(path());
    EXPECT_EQ(raw.text("SELECT body FROM settings WHERE key='chat.identity.tiktok'"), R"("a\"b\\c\u0001\n")");
    EXPECT_FALSE(*store->reset_chat_for_identity("tiktok", "a\"b\\c\x01\n", false));
}

TEST_F(EventsTest, ResetArgumentsAreCheckedSourceFirstAndBeforeTheLock) {
    poison();
    struct Case { const char* source; std::string identity; const char* message; };
    // "kick" comes with an empty identity as well, and the source message wins. The last two rows
    // mark the limit: 257 characters are refused, while 256 pass and reach the lock.
    const Case cases[] = {
        {"Twitch", "x", "Origen de chat inválido"},
        {"kick", "", "Origen de chat inválido"},
        {"twitch", "", "Identidad de chat inválida"},
        {"twitch", std::string(257, 'i'), "Identidad de chat inválida"},
        {"twitch", std::string(256, 'i'), "Base de datos ocupada"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(store->reset_chat_for_identity(c.source, c.identity, false).error(), c.message) << c.source;
}

// ---- executions ----

TEST_F(EventsTest, ExecutionsAreListedNewestFirstAtMost100) {
    for (int i = 0; i < 105; ++i) {
        // Each execution takes its time from the clock, so these run from 1000 to 1104 and
        // rule-104 is the newest.
        clock->set_wall_ms(1000 + i);
        ASSERT_TRUE(store->record_execution("rule-" + std::to_string(i), "ev", "ok", "hecho"));
    }
    auto listed = store->list_executions();
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_EQ(listed->size(), 100u);
    const Json& first = listed->front();
    EXPECT_EQ(first["rule_id"], "rule-104");
    EXPECT_EQ(first["at"], 1104);
    EXPECT_EQ(first["event_id"], "ev");
    EXPECT_EQ(first["status"], "ok");
    EXPECT_EQ(first["detail"], "hecho");
    EXPECT_TRUE(is_uuid_text(first["id"].get<std::string>()));
    EXPECT_EQ(first["id"].get<std::string>().size(), 36u);
    // Keys are written in sorted order, which puts "at" first.
    EXPECT_EQ(json::write(first).substr(0, 6), R"({"at":)");
}

TEST_F(EventsTest, The2000NewestExecutionsAreKept) {
    {
        RawDb raw(path());
        ASSERT_EQ(raw.exec(fill_executions_sql(2000, 100)), "");
    }
    // The insert makes 2001 rows, and the trim takes out x0, the seeded row with the lowest time.
    clock->set_wall_ms(50'000);
    ASSERT_TRUE(store->record_execution("r", "e", "ok", ""));
    EXPECT_EQ(count("executions"), 2000);
    RawDb raw(path());
    EXPECT_EQ(raw.number("SELECT count(*) FROM executions WHERE id='x0'"), 0);
}

TEST_F(EventsTest, AnExecutionWithoutAnIdIsNotRecorded) {
    StoreOptions o = options();
    // The id source is replaced by one that fails; its error has to come back unchanged and no row
    // may be written.
    o.new_uuid = [] { return Result<std::string>(fail("no random source")); };
    reopen_with(std::move(o));
    EXPECT_EQ(store->record_execution("r", "e", "ok", "").error(), "no random source");
    EXPECT_EQ(count("executions"), 0);
}

}  // namespace vornalith::testing
