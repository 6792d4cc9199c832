// The rule loop of the intake (order, checks, cooldowns, the four slots), the rule simulation and
// the cancellation of every job.
#include <gtest/gtest.h>

#include "automation/matching.hpp"
#include "automation_fixture.hpp"

namespace vornalith::testing {
namespace {

using std::chrono::milliseconds;

// Separate ids, because the tests tell the rules apart by the first field of each execution row.
constexpr const char* kRuleA = "aaaaaaaa-0000-4000-8000-000000000001";
constexpr const char* kRuleB = "bbbbbbbb-0000-4000-8000-000000000002";
constexpr const char* kRuleC = "cccccccc-0000-4000-8000-000000000003";

// Fixture for tests that look at which rules start, not at what their actions do. Filling slots by
// hand makes the loop's decisions visible: a rule that matches but finds no slot leaves a
// "limited" row.
class Matching : public AutomationTest {
protected:
    // With the defaults the job only logs a line, so it succeeds quickly; tests that need a job to
    // stay pass a long delay instead.
    static Rule rule(const char* id, std::uint8_t priority = 1, std::vector<Action> actions = {LogAction{"hola"}}) {
        Rule r = valid_rule();
        r.id = id;
        r.priority = priority;
        r.actions = std::move(actions);
        return r;
    }
    // Holds slots as running jobs would.
    std::vector<Permit> take_slots(std::size_t count) {
        // The result of try_acquire is dereferenced unchecked, so ask for no more slots than are
        // free. They return when the vector goes out of scope.
        std::vector<Permit> held;
        for (std::size_t i = 0; i < count; ++i) held.push_back(*ctx.rule_slots.try_acquire());
        return held;
    }
    std::vector<std::string> limited_rules() {
        std::vector<std::string> out;
        // Keeps the order of the rows, which is the order in which the loop refused the rules, and
        // cuts each one down to the rule id before the first bar.
        for (const auto& text : executions())
            if (text.find("|limited|Máximo de cuatro reglas simultáneas") != std::string::npos)
                out.push_back(text.substr(0, text.find('|')));
        return out;
    }
};

TEST_F(Matching, RulesAreTriedByPriorityThenNewestFirst) {
    save_rule(rule(kRuleC, 3));   // oldest
    // The first rule tried keeps its slot while the loop goes on, so the later ones cannot take
    // it back after a quick job has ended.
    save_rule(rule(kRuleB, 10, {DelayAction{30'000}}));
    save_rule(rule(kRuleA, 3));   // newest
    auto held = take_slots(3);    // one slot left: the first rule tried takes it
    ingest(event());
    // B has priority 10 and takes the last slot. A and C share priority 3, so the newer A is
    // refused before C.
    EXPECT_EQ(limited_rules(), (std::vector<std::string>{kRuleA, kRuleC}));
    EXPECT_EQ(active_job_count(ctx), 1u);
    cancel_rule_jobs(ctx);
    EXPECT_EQ(wait_jobs(1), (std::vector<std::string>{"cancelled"}));
    // The limited rows alone do not show who held the slot; the cancelled row proves that it was
    // B.
    EXPECT_EQ(db.number("SELECT count(*) FROM executions WHERE rule_id=" + sql_text(kRuleB) + " AND status='cancelled'"), 1);
}

// Each case stores its variant under the same id, so one rule exists at a time, and sends it the
// same chat event.
TEST_F(Matching, ChecksEnabledKindAndConditions) {
    struct Case {
        const char* what;
        Rule rule;
        bool starts;
    };
    Rule disabled = rule(kRuleA);
    disabled.enabled = false;
    Rule other_kind = rule(kRuleA);
    other_kind.kind = "follow";
    Rule user = rule(kRuleA);
    user.conditions = {UserCondition{"ana"}};  // the event's user is "Ana"
    Rule accented = rule(kRuleA);
    // Ignoring letter case does not ignore accents: "ana" and "ANA" match "Ana", "Ána" does not.
    accented.conditions = {UserCondition{"Ána"}};
    Rule min_reached = rule(kRuleA);
    min_reached.conditions = {MinValueCondition{5}};  // the event's value is 5
    Rule min_missed = rule(kRuleA);
    min_missed.conditions = {MinValueCondition{6}};
    Rule live = rule(kRuleA);
    live.conditions = {LiveCondition{}};
    Rule shouted = rule(kRuleA);
    shouted.conditions = {UserCondition{"ANA"}};
    Rule longer = rule(kRuleA);
    // The trailing space counts: names are compared whole, without trimming.
    longer.conditions = {UserCondition{"Ana "}};
    Rule no_reward = rule(kRuleA);
    // An empty reward equals the absent reward of the event, so the condition holds; "premio"
    // below does not.
    no_reward.conditions = {RewardCondition{""}};  // the event redeemed no reward
    Rule reward = rule(kRuleA);
    reward.conditions = {RewardCondition{"premio"}};
    Rule all_hold = rule(kRuleA);
    all_hold.conditions = {MinValueCondition{5}, UserCondition{"ana"}, RewardCondition{""}};
    Rule last_fails = rule(kRuleA);
    // The first two conditions hold and only the last fails, which shows that every condition must
    // be met and that the loop does not stop at the first success.
    last_fails.conditions = {MinValueCondition{5}, UserCondition{"ana"}, LiveCondition{}};
    const Case cases[] = {
        {"plain", rule(kRuleA), true},      {"disabled", disabled, false},       {"other kind", other_kind, false},
        {"user", user, true},               {"accented user", accented, false},  {"min reached", min_reached, true},
        {"min missed", min_missed, false},  {"live while off line", live, false}, {"shouted user", shouted, true},
        {"longer user", longer, false},     {"no reward", no_reward, true},      {"other reward", reward, false},
        {"all hold", all_hold, true},       {"last fails", last_fails, false},
    };
    for (const auto& c : cases) {
        save_rule(c.rule);
        ingest(event());
        if (c.starts) {
            EXPECT_EQ(wait_jobs(1), (std::vector<std::string>{"success"})) << c.what;
        }
        // A job is registered by the time ingest returns, so a rule that started by mistake is
        // given time to finish here and its message is caught by the next check.
        wait_until_no_jobs();
        EXPECT_EQ(drain_of_type(bus::kExecution).size(), 0u) << c.what;
        EXPECT_EQ(db.number("SELECT count(*) FROM executions WHERE status='success'"), c.starts ? 1 : 0) << c.what;
        // Resets the count, since the check above expects the rows of one case only.
        ASSERT_EQ(db.exec("DELETE FROM executions"), "");
    }
}

TEST_F(Matching, LiveConditionFollowsObsAndTheLiveSources) {
    Rule live = rule(kRuleA);
    live.conditions = {LiveCondition{}};
    save_rule(live);
    set_obs("connected", true);
    ingest(event());
    EXPECT_EQ(wait_jobs(1), (std::vector<std::string>{"success"}));
    // Turns the first source off, so the second success can only come from the stream.online
    // event.
    set_obs("connected", false);
    // This event starts no job itself, as the rule listens for chat; it only marks the source as
    // live.
    ingest(event("stream.online"));  // a live source instead
    ingest(event());
    EXPECT_EQ(wait_jobs(1), (std::vector<std::string>{"success"}));
}

// Order of the loop: the cooldown is taken before the slot is asked for, so a refusal for lack of
// slots still costs the rule its 30 seconds.
TEST_F(Matching, RuleCooldownIsSpentEvenWhenNoSlotIsFree) {
    Rule cooled = rule(kRuleA);
    cooled.cooldown_secs = 30;
    save_rule(cooled);
    {
        // The inner scope gives the four slots back at its end, leaving the cooldown as the only
        // thing that can stop the next events.
        auto held = take_slots(4);
        ingest(event());
        EXPECT_EQ(limited_rules(), (std::vector<std::string>{kRuleA}));
        EXPECT_EQ(active_job_count(ctx), 0u);
    }
    // Slots are free again, but the refused rule is still cooling down.
    clock->advance(milliseconds(29'999));
    ingest(event());
    EXPECT_EQ(active_job_count(ctx), 0u);
    // Still the one row of the refusal: a rule that is cooling down is passed over without a
    // record.
    EXPECT_EQ(executions().size(), 1u);
    // Completes 30,000 ms exactly, and the rule starts: the cooldown is over at its full length,
    // not one step after it.
    clock->advance(milliseconds(1));
    ingest(event());
    EXPECT_EQ(wait_jobs(1), (std::vector<std::string>{"success"}));
}

TEST_F(Matching, AFifthMatchingRuleWaitsForNoSlot) {
    Rule slow = rule(kRuleA, 1, {DelayAction{30'000}});
    // A different kind from the rule added below, so the chat event tries only that one and the
    // four running jobs stay the only ones of this rule.
    slow.kind = "follow";
    save_rule(slow);
    // The same rule may run several times at once; each event gets its own job and slot.
    for (int i = 0; i < 4; ++i) ingest(event("follow"));
    EXPECT_EQ(active_job_count(ctx), 4u);
    EXPECT_EQ(ctx.rule_slots.available(), 0u);
    save_rule(rule(kRuleB));
    Event fifth = event();
    ingest(fifth);
    EXPECT_EQ(executions(), (std::vector<std::string>{std::string(kRuleB) + "|" + fifth.id +
                                                      "|limited|Máximo de cuatro reglas simultáneas"}));
    // Cancelling ends every running job; the count falls as each one ends.
    cancel_rule_jobs(ctx);
    // All four end long before their 30 s delays. Only afterwards are the registry and the slots
    // checked for leftovers.
    EXPECT_EQ(wait_jobs(4), (std::vector<std::string>(4, "cancelled")));
    wait_until_no_jobs();
    EXPECT_EQ(active_job_count(ctx), 0u);
    EXPECT_EQ(ctx.rule_slots.available(), kRuleSlots);
    // Jobs started after the cancellation are not affected.
    ingest(event());
    EXPECT_EQ(wait_jobs(1), (std::vector<std::string>{"success"}));
}

TEST_F(Matching, AFailedLimitedRowEndsTheIntake) {
    save_rule(rule(kRuleA));
    auto held = take_slots(4);
    ASSERT_EQ(db.exec("DROP TABLE executions"), "");
    // Called directly to get at the result. The refusal cannot be recorded, and that database
    // error is returned to the caller instead of being swallowed.
    auto result = ingest_event(ctx, event());
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("executions"), std::string::npos) << result.error();
}

// ---- simulation ----

TEST_F(Matching, SimulationReportsMatchAndPermissionsWithoutEffects) {
    const char* sound = "44444444-4444-4444-8444-444444444444";
    // Disabled on purpose: the reply gives "enabled" and "matches" separately, so a switched-off
    // rule can still be reported as matching.
    Rule disabled = rule(kRuleA, 1, {AlertAction{kUuid1}, SoundAction{sound, 0.5}, ObsSceneAction{"Juego"}});
    disabled.enabled = false;
    grant("automation.obs");
    auto reply = simulate_rule(ctx, disabled, event(), false);
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(json::write(*reply),
              R"({"actions":[)"
              R"({"action":{"template_id":")" + std::string(kUuid1) + R"(","type":"alert"},"allowed":true,"permission":null},)"
              R"({"action":{"asset_id":")" + std::string(sound) + R"(","type":"sound","volume":0.5},"allowed":false,)"
              R"("permission":"automation.audio"},)"
              R"({"action":{"scene":"Juego","type":"obs_scene"},"allowed":true,"permission":"automation.obs"}],)"
              R"("effects_executed":false,"enabled":false,"matches":true})");
    grant("automation.audio");
    // Permissions are read at each call: the same rule now reports its sound action, the second in
    // the list, as allowed.
    EXPECT_EQ((*simulate_rule(ctx, disabled, event(), false))["actions"][1]["allowed"], true);

    // The capability of every kind of action.
    struct Case {
        Action action;
        Json permission;
    };
    const Case cases[] = {
        {AlertAction{kUuid1}, nullptr},
        {ObsSceneAction{"Juego"}, "automation.obs"},
        {ObsSourceAction{"Juego", 3, true}, "automation.obs"},
        {SoundAction{sound, 0.5}, "automation.audio"},
        {DelayAction{1'000}, nullptr},
        {LogAction{"hola"}, nullptr},
        {CounterAction{kUuid1, kUuid2, 1}, nullptr},
    };
    // Leaves audio granted and OBS withdrawn, so the table meets all three answers: no permission
    // needed, permission held and permission missing.
    ASSERT_TRUE(store->set_permission("automation.obs", false));
    for (const auto& c : cases) {
        auto simulated = simulate_rule(ctx, rule(kRuleA, 1, {c.action}), event(), false);
        ASSERT_TRUE(simulated) << simulated.error();
        const Json& entry = (*simulated)["actions"][0];
        EXPECT_EQ(entry["permission"], c.permission) << json::write(entry);
        // A null permission also differs from "automation.obs", so actions that need none are
        // expected to be allowed.
        EXPECT_EQ(entry["allowed"], c.permission != "automation.obs") << json::write(entry);
        EXPECT_EQ(entry["action"], actions_to_value(c.action));
    }
    EXPECT_TRUE(drain().empty());
    // The event is only compared, never stored, and nothing was sent or started in any of the
    // calls above.
    EXPECT_EQ(db.number("SELECT count(*) FROM events"), 0);
    EXPECT_EQ(active_job_count(ctx), 0u);
}

TEST_F(Matching, SimulationUsesTheCallersLiveFlag) {
    Rule live = rule(kRuleA);
    live.conditions = {LiveCondition{}};
    set_obs("connected", true);
    // OBS is live here, yet the rule does not match: the flag passed in decides, not the state in
    // the context.
    EXPECT_EQ((*simulate_rule(ctx, live, event(), false))["matches"], false);
    set_obs("connected", false);
    EXPECT_EQ((*simulate_rule(ctx, live, event(), true))["matches"], true);
    // The live flag satisfies only the condition; the kind of the event must still be the rule's.
    EXPECT_EQ((*simulate_rule(ctx, live, event("follow"), true))["matches"], false);
}

TEST_F(Matching, SimulationValidatesTheRuleThenTheEvent) {
    // One millisecond above the limit, next to an event of an unsupported kind. With both wrong
    // the rule's message is the one returned, so the rule is checked first.
    Rule bad = rule(kRuleA, 1, {DelayAction{30'001}});
    Event bad_event = event("raid");
    EXPECT_EQ(outcome(simulate_rule(ctx, bad, bad_event, false)), "Espera máxima 30 s");
    EXPECT_EQ(outcome(simulate_rule(ctx, rule(kRuleA), bad_event, false)), "Tipo de evento no soportado");
}

}  // namespace
}  // namespace vornalith::testing
