// Rule jobs and their actions through the intake: every action type with its execution rows and
// bus messages, changes to the rule while it runs, cancellation, and the end of every job.
#include <gtest/gtest.h>

#include "automation/actions.hpp"
#include "automation/jobs.hpp"
#include "automation/matching.hpp"
#include "automation_fixture.hpp"

namespace vornalith::testing {
namespace {

using std::chrono::milliseconds;

// Fixture for driving a rule through the intake and reading back what its job wrote. A test either
// calls run(), or sets `last`, ingests it and steps in while the job is held at an OBS request or
// a delay. Rows pile up over several runs in one test, so run() hands back just the newest.
class Jobs : public AutomationTest {
protected:
    // The default id matters: row() builds its expectation with kUuid1, so a rule given another id
    // would not match success() or error().
    static Rule rule_of(std::vector<Action> actions, const char* id = kUuid1) {
        Rule rule = valid_rule();
        rule.id = id;
        rule.actions = std::move(actions);
        return rule;
    }

    // Saves the rule, sends one chat event and waits for the job's end; its own row.
    std::string run(const Rule& rule) {
        save_rule(rule);
        return run_saved();
    }
    std::string run_saved() {
        last = event();
        ingest(last);
        // wait_jobs collects the job's end message, then wait_until_no_jobs lets the rest of the
        // job finish, so a second run in the same test starts with nothing still running.
        wait_jobs(1);
        wait_until_no_jobs();
        auto written = rows();
        // back() on an empty vector is undefined, so a run that wrote no row gives an empty string
        // and the caller's comparison fails normally.
        return written.empty() ? std::string() : written.back();
    }
    // Execution rows with the last event's id written as "E", so expectations need not know it.
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        for (auto text : executions()) {
            // The bars on both sides keep the id from matching inside a detail text. While `last`
            // has no id the pattern would shrink to "||", and the replacement would insert an E
            // into an empty field, hence the second test.
            if (auto at = text.find("|" + last.id + "|"); at != std::string::npos && !last.id.empty())
                text.replace(at + 1, last.id.size(), "E");
            out.push_back(std::move(text));
        }
        return out;
    }
    // Fields are rule id, event, status and detail, so error("x") expects kUuid1 + "|E|error|x".
    // Rows from a log action carry the word "action" where this one has the rule id.
    std::string row(std::string_view status, std::string_view detail) {
        return std::string(kUuid1) + "|E|" + std::string(status) + "|" + std::string(detail);
    }
    std::string success() { return row("success", "Todas las acciones completadas"); }
    std::string error(std::string_view detail) { return row("error", detail); }

    // The next request the job put on the OBS queue.
    std::optional<ObsControlRequest> next_obs_request() {
        // Real time, not the fixture's clock, which moves only when a test advances it. A job that
        // never asks costs kPatience and then one recorded failure; the caller gets nullopt and
        // must assert before it dereferences.
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < deadline) {
            if (auto request = control_rx.try_recv()) return request;
            std::this_thread::sleep_for(milliseconds(1));
        }
        ADD_FAILURE() << "no OBS request";
        return std::nullopt;
    }
    // Waits until the log line `detail` has been written.
    void wait_for_log(std::string_view detail) {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        // The count covers every row with this detail, whatever its rule or event, so a test has
        // to wait for a text it logs once.
        const std::string sql = "SELECT count(*) FROM executions WHERE detail=" + sql_text(std::string(detail));
        while (db.number(sql) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(milliseconds(1));
        // A timeout shows up here as 0 and a repeated text as 2 or more. The assertion leaves only
        // this helper, so the calling test goes on after a failure.
        ASSERT_EQ(db.number(sql), 1);
    }
    // Changes the first layer of the valid overlay. The counter tests address it as overlay
    // kUuid1, layer kUuid2.
    Overlay counter_overlay(std::string kind, double value) {
        Overlay overlay = valid_overlay();
        overlay.elements[0].kind = std::move(kind);
        overlay.elements[0].value = value;
        return overlay;
    }
    // Reads the value from the stored JSON, past any typed reader. The query names no document id,
    // so it needs a test with a single overlay, and stod throws if the value is missing.
    double stored_value() {
        return std::stod(db.text("SELECT json_extract(body,'$.elements[0].value') FROM documents WHERE bucket='overlays'"));
    }

    // The event whose id rows() turns into "E". Set it before ingesting; a test that ingests a
    // bare event() can look at messages but not compare rows this way.
    Event last;
};

TEST_F(Jobs, LogRowsComeFirstAndTheJobRowLast) {
    // The placeholder in the first text is expected back as typed: a log action does not fill in
    // {user}.
    EXPECT_EQ(run(rule_of({LogAction{"uno {user}"}, LogAction{"dos"}})), success());
    EXPECT_EQ(rows(), (std::vector<std::string>{"action|E|info|uno {user}",
                                                      "action|E|info|dos",
                                                      row("success", "Todas las acciones completadas")}));
}

TEST_F(Jobs, EveryJobEndsWithItsExecutionMessageOutOfTheRegistry) {
    save_rule(rule_of({LogAction{"hola"}}));
    ingest(event());
    Json ended = next_of_type(bus::kExecution);
    ASSERT_TRUE(ended.is_object());
    const std::string job_id = ended["job_id"].get<std::string>();
    // The length pins the usual form of 32 digits and four hyphens.
    EXPECT_TRUE(is_uuid_text(job_id) && job_id.size() == 36);
    EXPECT_EQ(json::write(ended), R"({"job_id":")" + job_id + R"(","status":"success","type":"execution"})");
    EXPECT_EQ(active_job_count(ctx), 0u);  // the entry went before the message
    // The message proves that the registry entry is gone, not that the permit is back, so the slot
    // count is read only after this wait.
    wait_until_no_jobs();
    EXPECT_EQ(ctx.rule_slots.available(), kRuleSlots);
}

TEST_F(Jobs, AlertActionPlaysTheStoredTemplate) {
    // The template's kind is not compared with the event; the intake itself fires only "follow".
    AlertTemplate alert = valid_alert();
    save_alert(alert);
    // The event is a chat message and the template is not fired by the intake for it, so the one
    // alert counted next comes from the job.
    EXPECT_EQ(run(rule_of({AlertAction{kUuid1}})), success());
    EXPECT_EQ(drain_of_type(bus::kAlert).size(), 1u);

    alert.enabled = false;
    save_alert(alert);
    EXPECT_EQ(run(rule_of({AlertAction{kUuid1}})), error("La alerta está desactivada"));
    EXPECT_EQ(run(rule_of({AlertAction{kUuid3}})), error("Documento no encontrado"));
    // A stored template that fails its checks: the firing's own message.
    alert.enabled = true;
    alert.color = "red";
    // Written past the checks of a normal save, so that the bad colour reaches the firing itself.
    save_raw("alerts", kUuid1, json::write(alert_template_to_value(alert)));
    EXPECT_EQ(run(rule_of({AlertAction{kUuid1}})), error("Diseño inválido"));
    // The earlier drain emptied the queue, so this covers the disabled, the missing and the
    // invalid template together.
    EXPECT_TRUE(drain_of_type(bus::kAlert).empty());
}

TEST_F(Jobs, AlertActionRespectsTheCooldownOfTheIntakeFiring) {
    // With 5 the intake's firing starts the cooldown and the job's attempt plays nothing, giving
    // one alert; with 0 both play, giving two. In either case the action counts as done and the
    // job succeeds.
    for (std::uint64_t cooldown : {5u, 0u}) {
        AlertTemplate alert = valid_alert();
        alert.kind = "chat";
        alert.cooldown_secs = cooldown;
        save_alert(alert);
        // Ten seconds is more than the five of the first pass, so the second pass does not inherit
        // a running cooldown.
        clock->advance(milliseconds(10'000));
        // The intake fires it for the event, then the job tries again for the same event.
        EXPECT_EQ(run(rule_of({AlertAction{kUuid1}})), success());
        EXPECT_EQ(drain_of_type(bus::kAlert).size(), cooldown ? 1u : 2u) << cooldown;
    }
}

TEST_F(Jobs, ObsActionNeedsItsCapabilityAndStopsTheRest) {
    save_alert(valid_alert());
    EXPECT_EQ(run(rule_of({AlertAction{kUuid1}, ObsSceneAction{"Juego"}, LogAction{"después"}})),
              error("Acción bloqueada: falta permiso automation.obs"));
    EXPECT_EQ(drain_of_type(bus::kAlert).size(), 1u);  // the action before it stays done
    // The blocked job's own row is the only one: the alert action leaves no row and the log action
    // after the OBS one was never reached.
    EXPECT_EQ(executions().size(), 1u);
    EXPECT_EQ(control_rx.size(), 0u);
}

TEST_F(Jobs, ObsActionWhileObsIsNotConnected) {
    // The capability is granted first, because without it the job would stop at the permission
    // error and never get to the connection check.
    grant("automation.obs");
    EXPECT_EQ(run(rule_of({ObsSourceAction{"Juego", 3, true}})), error("OBS no está conectado"));
}

TEST_F(Jobs, ObsActionsSendTheirRequestsThroughTheControlQueue) {
    grant("automation.obs");
    set_obs("connected", false);
    save_rule(rule_of({ObsSceneAction{"Juego"}, ObsSourceAction{"Juego", 7, false}}));
    last = event();
    ingest(last);
    auto scene = next_obs_request();
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->request_type, "SetCurrentProgramScene");
    EXPECT_EQ(json::write(scene->request_data), R"({"sceneName":"Juego"})");
    // The content of a good reply does not matter, only that it is one. The job sends its second
    // request after this answer, so the test must reply before it asks for the next.
    scene->reply.send(Json{{"ignored", true}});
    auto source = next_obs_request();
    ASSERT_TRUE(source);
    EXPECT_EQ(source->request_type, "SetSceneItemEnabled");
    EXPECT_EQ(json::write(source->request_data), R"({"sceneItemEnabled":false,"sceneItemId":7,"sceneName":"Juego"})");
    // An error from OBS becomes the detail of the job's row word for word.
    source->reply.send(fail("La escena no existe"));
    wait_jobs(1);
    EXPECT_EQ(rows().back(), error("La escena no existe"));
}

TEST_F(Jobs, SoundActionChecksTheAssetAndPublishes) {
    const char* png = "22222222-2222-4222-8222-222222222222";
    const char* capital = "33333333-3333-4333-8333-333333333333";
    const char* ogg = "44444444-4444-4444-8444-444444444444";
    save_asset(png, "image/png");
    // The capital letter is the point: the type check is case-sensitive, so this asset is refused
    // exactly like the PNG.
    save_asset(capital, "Audio/ogg");
    save_asset(ogg, "audio/ogg");
    EXPECT_EQ(run(rule_of({SoundAction{ogg, 0.5}})), error("Acción bloqueada: falta permiso automation.audio"));
    grant("automation.audio");
    EXPECT_EQ(run(rule_of({SoundAction{png, 0.5}})), error("El recurso no es audio"));
    EXPECT_EQ(run(rule_of({SoundAction{capital, 0.5}})), error("El recurso no es audio"));
    // No asset has this id. The lookup answers with the store's no-rows text, unlike a missing
    // alert template, which gives "Documento no encontrado".
    EXPECT_EQ(run(rule_of({SoundAction{kUuid3, 0.5}})), error(store::kNoRowsMessage));
    // Checked before the good run, so that the single sound counted below cannot come from one of
    // the four refusals.
    EXPECT_TRUE(drain_of_type(bus::kSound).empty());
    EXPECT_EQ(run(rule_of({SoundAction{ogg, 0.5}})), success());
    auto sounds = drain_of_type(bus::kSound);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(json::write(sounds[0]), R"({"asset_id":")" + std::string(ogg) + R"(","type":"sound","volume":0.5})");
}

TEST_F(Jobs, CancellingDuringADelayEndsTheJobAtOnce) {
    // The delay is 30 s, the longest a valid rule may hold, so a prompt end can only come from the
    // cancellation.
    save_rule(rule_of({LogAction{"antes"}, DelayAction{30'000}, LogAction{"después"}}));
    last = event();
    ingest(last);
    // Cancelling earlier could stop the job before its first action, and the "antes" row expected
    // below would be missing.
    wait_for_log("antes");
    EXPECT_EQ(active_job_count(ctx), 1u);
    cancel_rule_jobs(ctx);
    EXPECT_EQ(wait_jobs(1), (std::vector<std::string>{"cancelled"}));
    wait_until_no_jobs();
    EXPECT_EQ(rows(), (std::vector<std::string>{"action|E|info|antes",
                                                      row("cancelled", "Cancelada por el usuario")}));
}

TEST_F(Jobs, CancellingWhileWaitingForObsLeavesTheRequestQueued) {
    grant("automation.obs");
    set_obs("connected", false);
    save_rule(rule_of({ObsSceneAction{"Juego"}, LogAction{"después"}}));
    last = event();
    ingest(last);
    // Nothing in this test receives from the queue, so a waiting request shows that the job has
    // reached the point where it needs an answer. If the wait runs out, the size check after the
    // cancellation fails.
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (control_rx.size() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(milliseconds(1));
    cancel_rule_jobs(ctx);
    EXPECT_EQ(wait_jobs(1), (std::vector<std::string>{"cancelled"}));
    // Cancelling ends the wait, not the request: whoever reads the queue later still finds it.
    EXPECT_EQ(control_rx.size(), 1u);
    EXPECT_EQ(rows(), (std::vector<std::string>{row("cancelled", "Cancelada por el usuario")}));
}

TEST_F(Jobs, AStoredDelayBeyondAnyRangeWaitsInsteadOfOverflowing) {
    // The largest 64-bit unsigned number of milliseconds. Converted to a signed count it would be
    // -1, and added to a time point it would wrap into the past; in both cases the delay would be
    // over at once.
    Rule rule = rule_of({LogAction{"antes"}, DelayAction{18'446'744'073'709'551'615u}, LogAction{"después"}});
    save_raw("rules", kUuid1, json::write(rule_to_value(rule)));  // beyond what the gate admits
    last = event();
    ingest(last);
    wait_for_log("antes");
    // Long enough for a wrapped delay to expire and its job to leave the registry, which the next
    // count would show as 0.
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_EQ(active_job_count(ctx), 1u);  // still waiting: the count did not wrap to nothing
    cancel_rule_jobs(ctx);
    EXPECT_EQ(wait_jobs(1), (std::vector<std::string>{"cancelled"}));
}

// The OBS request serves as a gate: the job stands still in its first action until the test
// replies, so each change lands before the second action. Between actions the stored rule must
// still exist, be readable and be enabled, but the actions that run are those the job started
// with.
TEST_F(Jobs, RuleChangedWhileItsJobWaits) {
    grant("automation.obs");
    set_obs("connected", false);
    // The expected text is taken from the reader itself, using the same JSON that is stored below,
    // so the test does not repeat its wording.
    const std::string unreadable = rule_from_json(R"({"id":"x"})").error();
    for (const char* change : {"disable", "delete", "edit", "unreadable"}) {
        Rule rule = rule_of({ObsSceneAction{"Juego"}, LogAction{"vieja"}});
        save_rule(rule);
        last = event();
        ingest(last);
        auto request = next_obs_request();
        ASSERT_TRUE(request);
        Rule changed = rule;
        if (std::string_view(change) == "disable") {
            changed.enabled = false;
            save_rule(changed);
        } else if (std::string_view(change) == "delete") {
            ASSERT_TRUE(store->delete_document("rules", kUuid1));
        } else if (std::string_view(change) == "unreadable") {
            save_raw("rules", kUuid1, R"({"id":"x"})");
        } else {
            changed.actions = {LogAction{"nueva"}};
            save_rule(changed);
        }
        // Opens the gate. The change has to be stored before this line, or the job could pass its
        // check with the old rule still in place.
        request->reply.send(Json::object());
        wait_jobs(1);
        wait_until_no_jobs();
        // Rows of earlier passes are still in the table, so only the last one belongs to this
        // pass.
        const std::string end = rows().back();
        if (std::string_view(change) == "disable") {
            EXPECT_EQ(end, error("La regla se desactivó"));
        } else if (std::string_view(change) == "delete") {
            EXPECT_EQ(end, error("Documento no encontrado"));
        } else if (std::string_view(change) == "unreadable") {
            EXPECT_EQ(end, error(unreadable));  // the reader's own message
        } else {
            EXPECT_EQ(end, success());
            // The other changes stop the job before its log action, so the total over all passes
            // is one old text, and the edited action never runs.
            EXPECT_EQ(db.number("SELECT count(*) FROM executions WHERE detail='vieja'"), 1);
            EXPECT_EQ(db.number("SELECT count(*) FROM executions WHERE detail='nueva'"), 0);
        }
        // Clears the rule for the next pass. After the "delete" change the document is already
        // gone, so deleting a missing one must also count as success.
        ASSERT_TRUE(store->delete_document("rules", kUuid1));
    }
}

// The counterpart of the "disable" case above: the rule is checked between actions, so with none
// left after the OBS one the change comes too late to matter.
TEST_F(Jobs, RuleDisabledDuringItsLastActionStillSucceeds) {
    grant("automation.obs");
    set_obs("connected", false);
    Rule rule = rule_of({ObsSceneAction{"Juego"}});
    save_rule(rule);
    last = event();
    ingest(last);
    auto request = next_obs_request();
    ASSERT_TRUE(request);
    rule.enabled = false;
    save_rule(rule);
    request->reply.send(Json::object());
    wait_jobs(1);
    EXPECT_EQ(rows().back(), success());
}

TEST_F(Jobs, RuleWithoutActionsSucceedsAtOnce) {
    // Written straight to the store, without going through save_rule.
    save_raw("rules", kUuid1, json::write(rule_to_value(rule_of({}))));
    last = event();
    ingest(last);
    EXPECT_EQ(wait_jobs(1), (std::vector<std::string>{"success"}));
    EXPECT_EQ(rows(), (std::vector<std::string>{row("success", "Todas las acciones completadas")}));
}

// ---- the job on its own ----

class JobOnItsOwn : public Jobs {
protected:
    // Builds what the intake would hand over: a permit, an entry in the registry and the token.
    // The entry's id has to equal the job's, since the job removes itself by that id when it ends.
    RuleJob job(Rule rule) {
        auto slot = ctx.rule_slots.try_acquire();
        EXPECT_TRUE(slot);
        last = event();
        CancellationToken token;
        ctx.rule_jobs.add("job-1", token);
        // The permit moves into the job, so the slot is free again only once the job lets go of
        // it; the tests below check this through available().
        return RuleJob{std::move(rule), last, ctx, token, "job-1", std::move(*slot)};
    }
};

TEST_F(JobOnItsOwn, CancelledBeforeItsFirstActionRunsNothing) {
    Rule rule = rule_of({LogAction{"nunca"}});
    save_rule(rule);
    RuleJob j = job(rule);
    j.token.cancel();
    // Runs the job to its end before returning, so the checks need no waiting.
    block_on(shared_runtime(), run_rule_job(std::move(j)));
    // A job cancelled this early still writes its own row, and "nunca" is not logged.
    EXPECT_EQ(rows(), (std::vector<std::string>{row("cancelled", "Cancelada por el usuario")}));
    EXPECT_EQ(json::write(drain_of_type(bus::kExecution).at(0)), R"({"job_id":"job-1","status":"cancelled","type":"execution"})");
    EXPECT_EQ(active_job_count(ctx), 0u);
    EXPECT_EQ(ctx.rule_slots.available(), kRuleSlots);
}

TEST_F(JobOnItsOwn, AFailedFinalRowStillEndsTheJob) {
    Rule rule = rule_of({});
    // With the table gone the final insert must fail. The rule is not saved either: a job without
    // actions succeeds without finding its rule in the store.
    ASSERT_EQ(db.exec("DROP TABLE executions"), "");
    block_on(shared_runtime(), run_rule_job(job(rule)));
    // The failed row changes neither the status nor the clean-up: the message goes out, the entry
    // is removed and the slot returns.
    EXPECT_EQ(json::write(drain_of_type(bus::kExecution).at(0)), R"({"job_id":"job-1","status":"success","type":"execution"})");
    EXPECT_EQ(active_job_count(ctx), 0u);
    EXPECT_EQ(ctx.rule_slots.available(), kRuleSlots);
}

// ---- counters ----

TEST_F(Jobs, CounterAddsWithinTheLimits) {
    struct Case {
        const char* kind;
        double value;
        std::int64_t amount;
        double stored;
    };
    // The first two are plain sums. The third would be 1,000,000,003 and stops at 1,000,000,000;
    // the fourth would be -1,000,009,999.5 and stops at -1,000,000,000.
    const Case cases[] = {
        {"counter", 3, 2, 5},
        {"progress", 10, -4, 6},
        {"counter", 999'999'998, 5, 1'000'000'000},
        {"counter", -999'999'999.5, -10'000, -1'000'000'000},
    };
    for (const auto& c : cases) {
        save_overlay(counter_overlay(c.kind, c.value));
        // Drops whatever the save announced, so the check below sees only the message of the
        // counter change.
        drain();
        ASSERT_TRUE(apply_counter(ctx, kUuid1, kUuid2, c.amount));
        EXPECT_EQ(stored_value(), c.stored) << c.value << " + " << c.amount;
        EXPECT_EQ(drain(), (std::vector<std::string>{R"({"id":")" + std::string(kUuid1) + R"(","type":"overlay.updated"})"}));
    }
}

// Three ways to fail: a layer of a kind that cannot count, a layer id the overlay lacks, and an
// overlay that is not stored. None may write or announce anything.
TEST_F(Jobs, CounterFailuresLeaveTheOverlayAsItWas) {
    save_overlay(counter_overlay("text", 3));
    const std::string before = db.text("SELECT body FROM documents WHERE bucket='overlays'");
    drain();
    EXPECT_EQ(outcome(apply_counter(ctx, kUuid1, kUuid2, 1)), "La capa no admite incrementos");
    EXPECT_EQ(outcome(apply_counter(ctx, kUuid1, kUuid3, 1)), "Capa no encontrada");
    EXPECT_EQ(outcome(apply_counter(ctx, kUuid3, kUuid2, 1)), std::string(store::kNoRowsMessage));
    // Compares the whole body text, so even a rewrite with the same value but different formatting
    // would be noticed.
    EXPECT_EQ(db.text("SELECT body FROM documents WHERE bucket='overlays'"), before);
    EXPECT_TRUE(drain().empty());
    // The store's lock and connection are usable afterwards: no transaction was left open.
    EXPECT_TRUE(store->set_permission("automation.obs", true));
}

TEST_F(Jobs, CounterActionOfADeletedOverlayReportsTheMissingRow) {
    EXPECT_EQ(run(rule_of({CounterAction{kUuid3, kUuid2, 1}})), error(store::kNoRowsMessage));
}

TEST_F(Jobs, ConcurrentCounterJobsLoseNoChange) {
    save_overlay(counter_overlay("counter", 0));
    save_rule(rule_of({CounterAction{kUuid1, kUuid2, 1}}));
    // Four events fill the four slots without exceeding them, so no job is refused. The rule has
    // one action, adding 1, and two jobs that both read the same value would leave a total below
    // 4.
    for (int i = 0; i < 4; ++i) ingest(event());
    EXPECT_EQ(wait_jobs(4), (std::vector<std::string>(4, "success")));
    EXPECT_EQ(stored_value(), 4);
    // One message for each change: they are not merged, even when the jobs overlap.
    EXPECT_EQ(drain_of_type(bus::kOverlayUpdated).size(), 4u);
}

}  // namespace
}  // namespace vornalith::testing
