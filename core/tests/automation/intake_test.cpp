// The intake against a real store and bus: duplicates, the live sources, the historical and
// simulated paths, the rate window and the choice of alert templates.
#include <gtest/gtest.h>

#include "automation_fixture.hpp"

namespace vornalith::testing {
namespace {

// Sends events through ingest_event and checks how far each one gets: validation, storing and
// publication, the rate window, then alert templates and rules. Repeated, historical, simulated,
// excess and invalid events each stop at a different point on that path. The outcome is read from
// the bus, the events and executions tables, and the live sources and event window held in the
// context. The fixture numbers its events, so an id repeats only when a test sends the same event
// again.
class Intake : public AutomationTest {};

// Matches the default chat event, whose value of 5 is above the default minimum of 0. The id is a
// parameter because a document saved under the same id would replace the earlier one.
AlertTemplate chat_alert(const char* id, std::int64_t min_value = 0) {
    AlertTemplate alert = valid_alert();
    alert.id = id;
    alert.kind = "chat";
    alert.min_value = min_value;
    return alert;
}

// Saved by the tests that expect no job to start; without a rule for the event's kind, a job count
// of zero would prove nothing.
Rule log_rule(const char* id, std::string kind = "chat") {
    Rule rule = valid_rule();
    rule.id = id;
    rule.kind = std::move(kind);
    return rule;
}

TEST_F(Intake, PublishesTheStoredEventInSortedKeyOrder) {
    Event e = event();
    EXPECT_TRUE(ingest(e));
    // Comparing the written text fixes the set of fields and their order as well as their values.
    EXPECT_EQ(drain(), (std::vector<std::string>{
                           R"({"event":{"actor_id":"42","at":1700000000000,"historical":false,"id":"test:1",)"
                           R"("kind":"chat","message":"hola","reward_id":"","simulated":false,"source":"twitch",)"
                           R"("user":"Ana","value":5},"type":"event"})"}));
    EXPECT_EQ(db.number("SELECT count(*) FROM events WHERE id='test:1'"), 1);
}

TEST_F(Intake, ConcurrentSourcesPublishInTheOrderTheStoreKeeps) {
    constexpr int kSources = 4, kEach = 50;
    std::vector<std::vector<Event>> batches(kSources);
    // All events are made before the threads start, because event() raises a plain counter that
    // has no lock.
    for (auto& batch : batches)
        for (int i = 0; i < kEach; ++i) batch.push_back(event());
    std::vector<std::thread> sources;
    for (const auto& batch : batches)
        sources.emplace_back([&, batch] {
            // Results are ignored here; an event that failed to be stored or published shows up in
            // the comparisons after the join. The 200 events exceed the rate limit, but that does
            // not stop an event from being stored and published.
            for (const auto& e : batch) (void)ingest_event(ctx, e);
        });
    for (auto& source : sources) source.join();
    std::vector<std::string> published;
    for (const auto& message : drain_of_type(bus::kEvent)) published.push_back(message["event"]["id"]);
    std::vector<std::string> stored;
    for (int i = 0; i < kSources * kEach; ++i)
        stored.push_back(db.text("SELECT id FROM events ORDER BY rowid LIMIT 1 OFFSET " + std::to_string(i)));
    EXPECT_EQ(published.size(), std::size_t(kSources * kEach));
    // Holds only if storing and publishing form one step across threads. If a second source could
    // store and publish between another's two steps, the two orders would differ.
    EXPECT_EQ(published, stored);
}

TEST_F(Intake, RepeatedIdEndsTheIntakeWithoutAnyEffect) {
    save_alert(chat_alert(kUuid1));
    Event online = event("stream.online");
    EXPECT_TRUE(ingest(online));
    // Takes the source off line, so that a replayed online event with any effect would show as
    // live again.
    EXPECT_TRUE(ingest(event("stream.offline")));
    drain();
    // The same online event again: not stored, not published, and the source stays off line.
    auto again = ingest_event(ctx, online);
    ASSERT_TRUE(again);
    // A duplicate is a success holding false, not an error, so callers can tell it from a failed
    // intake.
    EXPECT_FALSE(*again);
    EXPECT_TRUE(drain().empty());
    EXPECT_FALSE(is_live(ctx));
    // One instant for each of the two accepted events; the repeat used up none of the rate
    // allowance.
    EXPECT_TRUE(ctx.event_window.copy().size() == 2);
}

TEST_F(Intake, LiveSourcesFollowOnlyLiveStreamEvents) {
    struct Case {
        const char* kind;
        bool simulated, historical;
        bool live_after;
    };
    const Case cases[] = {
        {"stream.online", false, false, true},  {"stream.online", true, false, false},
        {"stream.online", false, true, false},  {"chat", false, false, false},
        {"stream.online ", false, false, false},  // refused by validation: nothing changes
    };
    for (const auto& c : cases) {
        // Each case starts off line, so the first row's live state cannot carry over into the
        // next.
        set_live_source(ctx, "twitch", false);
        Event e = event(c.kind);
        e.simulated = c.simulated;
        e.historical = c.historical;
        (void)ingest_event(ctx, e);
        EXPECT_EQ(ctx.live_sources.contains("twitch"), c.live_after) << c.kind << c.simulated << c.historical;
    }
    set_live_source(ctx, "twitch", true);
    ingest(event("stream.offline"));
    EXPECT_FALSE(is_live(ctx));
}

TEST_F(Intake, HistoricalEventIsStoredAndPublishedOnly) {
    save_alert(chat_alert(kUuid1));
    save_rule(log_rule(kUuid2));
    Event e = event();
    e.historical = true;
    EXPECT_TRUE(ingest(e));
    EXPECT_EQ(drain_of_type(bus::kEvent).size(), 1u);
    EXPECT_TRUE(drain_of_type(bus::kAlert).empty());
    // Historical events take no place in the window, so a batch of old ones cannot push live
    // events over the limit.
    EXPECT_TRUE(ctx.event_window.copy().empty());
    EXPECT_EQ(active_job_count(ctx), 0u);
    EXPECT_TRUE(executions().empty());
}

TEST_F(Intake, SimulatedEventCountsAndFiresAlertsButStartsNoRule) {
    save_alert(chat_alert(kUuid1));
    save_rule(log_rule(kUuid2));
    Event e = event();
    e.simulated = true;
    EXPECT_TRUE(ingest(e));
    std::vector<std::string> types;
    for (const auto& text : drain()) types.push_back(std::string(bus::type_of(*json::parse_json(text))));
    // The event is published before the alert it fires, and nothing else is sent.
    EXPECT_EQ(types, (std::vector<std::string>{"event", "alert"}));
    EXPECT_EQ(ctx.event_window.copy().size(), 1u);
    EXPECT_EQ(active_job_count(ctx), 0u);
    EXPECT_TRUE(executions().empty());
}

TEST_F(Intake, The121stEventInAMinuteIsOnlyStoredAndPublished) {
    save_alert(chat_alert(kUuid1));
    for (int i = 0; i < 120; ++i) {
        ASSERT_TRUE(ingest(event()));
        clock->advance(std::chrono::milliseconds(100));  // 120 events within 12 s
    }
    // The limit is inclusive: the 120th event still has its effects.
    EXPECT_EQ(drain_of_type(bus::kAlert).size(), 120u);

    Event limited = event();
    EXPECT_TRUE(ingest(limited));
    EXPECT_EQ(db.number("SELECT count(*) FROM events WHERE id=" + sql_text(limited.id)), 1);
    auto published = drain();
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(bus::type_of(*json::parse_json(published[0])), bus::kEvent);
    // The row names "system" where a rule id would stand, since the limit applies before any rule
    // is chosen.
    EXPECT_EQ(executions(), (std::vector<std::string>{"system|" + limited.id +
                                                      "|limited|Límite de 120 eventos por minuto; evento registrado sin efectos"}));
    EXPECT_EQ(ctx.event_window.copy().size(), 120u);  // a refused event adds no instant

    // The first instant is 60 s old 60 s after it was taken: 12 s were spent above.
    clock->advance(std::chrono::milliseconds(60'000 - 12'000 - 1));
    // The first instant is now 59,999 ms old and still counts, so the window is full and this
    // event is limited too.
    EXPECT_TRUE(ingest(event()));
    EXPECT_TRUE(drain_of_type(bus::kAlert).empty());
    clock->advance(std::chrono::milliseconds(1));
    // At exactly 60,000 ms the first instant leaves the window. The second, taken 100 ms later,
    // stays, so just one place is free.
    EXPECT_TRUE(ingest(event()));
    EXPECT_EQ(drain_of_type(bus::kAlert).size(), 1u);
    // One row for the 121st event and one for the event sent a millisecond too early.
    EXPECT_EQ(executions().size(), 2u);
}

TEST_F(Intake, AFailedLimitRowIsTheIntakesError) {
    // The clock stands still, so all 120 instants stay in the window and the next event must be
    // limited.
    for (int i = 0; i < 120; ++i) ASSERT_TRUE(ingest(event()));
    drain();
    // Makes the write of the limit row fail while the events table still works.
    ASSERT_EQ(db.exec("DROP TABLE executions"), "");
    Event limited = event();
    auto result = ingest_event(ctx, limited);
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("executions"), std::string::npos) << result.error();
    // The event was stored and published all the same.
    EXPECT_EQ(db.number("SELECT count(*) FROM events WHERE id=" + sql_text(limited.id)), 1);
    EXPECT_EQ(drain_of_type(bus::kEvent).size(), 1u);
}

TEST_F(Intake, AlertTemplatesFireByKindEnabledAndMinimumValue) {
    struct Case {
        std::int64_t value;
        std::int64_t min_value;
        bool enabled;
        const char* kind;
        bool fires;
    };
    const Case cases[] = {
        {5, 5, true, "chat", true},      {5, 6, true, "chat", false},    {-3, -5, true, "chat", true},
        {-6, -5, true, "chat", false},   {5, 0, false, "chat", false},   {5, 0, true, "follow", false},
        {5, 0, true, "Chat", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        // The same id in each case makes the new template replace the last one, so at most one can
        // fire. The minimum is inclusive and may be negative: -3 reaches -5, but -6 does not.
        AlertTemplate alert = chat_alert(kUuid1, c.min_value);
        alert.enabled = c.enabled;
        alert.kind = c.kind;
        // Straight into the table: the gate would refuse the kind "Chat".
        save_raw("alerts", alert.id, json::write(alert_template_to_value(alert)));
        Event e = event();
        e.value = c.value;
        ingest(e);
        EXPECT_EQ(drain_of_type(bus::kAlert).size(), c.fires ? 1u : 0u) << "case " << n;
        ++n;
    }
}

TEST_F(Intake, EveryMatchingTemplateFiresNewestFirst) {
    AlertTemplate older = chat_alert(kUuid1);
    older.text = "primera";
    AlertTemplate newer = chat_alert(kUuid2);
    newer.text = "segunda";
    // Saving moves the clock on by 1 ms, which gives the templates distinct update times; the
    // order checked below rests on that.
    save_alert(older);
    save_alert(newer);
    ingest(event());
    auto alerts = drain_of_type(bus::kAlert);
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0]["alert"]["text"], "segunda");
    EXPECT_EQ(alerts[1]["alert"]["text"], "primera");
}

TEST_F(Intake, InvalidEventFailsBeforeAnythingHappens) {
    Event e = event("raid");
    auto result = ingest_event(ctx, e);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Tipo de evento no soportado");
    // A fresh event whose only flaw is its empty id, so the error cannot come from the kind
    // refused above.
    e = event();
    e.id.clear();
    EXPECT_EQ(outcome(ingest_event(ctx, e)), "Evento inválido");
    EXPECT_TRUE(drain().empty());
    EXPECT_EQ(db.number("SELECT count(*) FROM events"), 0);
    EXPECT_TRUE(ctx.event_window.copy().empty());
}

TEST_F(Intake, AnInvalidStoredTemplateEndsTheIntakeAfterThePublication) {
    AlertTemplate broken = chat_alert(kUuid1);
    broken.color = "red";
    // Written straight into the table, because saving it as a document would refuse the colour.
    save_raw("alerts", kUuid1, json::write(alert_template_to_value(broken)));
    save_rule(log_rule(kUuid2));
    EXPECT_EQ(outcome(ingest_event(ctx, event())), "Diseño inválido");
    EXPECT_EQ(drain_of_type(bus::kEvent).size(), 1u);
    // Templates are handled before rules, so the error ends the intake before the saved rule can
    // start a job.
    EXPECT_EQ(active_job_count(ctx), 0u);
}

}  // namespace
}  // namespace vornalith::testing
