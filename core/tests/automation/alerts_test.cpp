// Alert firing, its message, the cooldown map, and the test alert and simulated event operations.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "automation/alerts.hpp"
#include "automation/test_events.hpp"
#include "automation_fixture.hpp"

namespace vornalith::testing {
namespace {

using std::chrono::milliseconds;

// Fires alert templates against the fixture's store, bus and manual clock, and judges each firing
// by the message that reaches the bus. Cases that must succeed go through the class's own helper,
// which ties the returned flag to the number of messages; cases that must fail call fire_alert
// directly and compare the error text. Time moves only when a test or a save advances the clock,
// so cooldown limits are checked to the millisecond. The later cases enter through test_alert and
// simulate_event, which work on saved templates.
class Alerts : public AutomationTest {
protected:
    // Returns the published alert, or null when the cooldown refused it. A refusal is a successful
    // result holding false, so only an error fails the first check. Reading the bus here also
    // discards messages of other types, so a test that needs those must call fire_alert itself.
    Json fire(const AlertTemplate& alert, const Event& e, std::uint8_t min_cooldown = 0) {
        auto fired = fire_alert(ctx, alert, e, min_cooldown);
        EXPECT_TRUE(fired) << fired.error();
        auto alerts = drain_of_type(bus::kAlert);
        EXPECT_EQ(alerts.size(), fired && *fired ? 1u : 0u);
        return alerts.empty() ? Json(nullptr) : alerts[0]["alert"];
    }
};

TEST_F(Alerts, MessageCarriesTheTemplateWithTheTextFilled) {
    AlertTemplate alert = valid_alert();
    alert.text = "{user} dio {value}: {message}";
    alert.sound_id = kUuid2;
    Event e = event("follow");
    Json shown = fire(alert, e);
    ASSERT_TRUE(shown.is_object());
    std::string id = shown["id"].get<std::string>();
    EXPECT_TRUE(is_uuid_text(id) && id.size() == 36 && id != alert.id) << id;
    // The id differs on each firing, so it is checked apart and removed; the rest can then be
    // compared as one exact text, which also fixes the key order and the null image.
    shown.erase("id");
    EXPECT_EQ(json::write(shown), R"({"color":"#A393E8","duration_ms":5000,"image_id":null,"priority":5,)"
                                  R"("sound_id":")" + std::string(kUuid2) + R"(","text":"Ana dio 5: hola","volume":0.8})");
    // A second firing is another alert.
    EXPECT_NE(fire(alert, e)["id"].get<std::string>(), id);
}

// The user pass runs before the other two: a user named "{value}{message}" is expanded in turn to
// 7 and m, while a message of "{user}" arrives too late to be replaced.
TEST_F(Alerts, PlaceholdersAreFilledInTheirOrder) {
    struct Case {
        const char* text;
        const char* user;
        std::int64_t value;
        const char* message;
        const char* shown;
    };
    const Case cases[] = {
        {"{user} y {value}", "Ana", 1, "", "Ana y 1"},
        {"{value}", "Ana", -5, "", "-5"},
        {"Gracias", "Ana", 1, "", "Gracias"},
        {"{user}{user}", "Ana", 1, "", "AnaAna"},
        {"{user}", "{value}{message}", 7, "m", "7m"},          // later passes fill what earlier ones put in
        {"{message}", "Ana", 7, "{user}", "{user}"},           // but earlier passes do not run again
        {"{User} {valor}", "Ana", 1, "", "{User} {valor}"},  // no other placeholder
        {"{value}", "Ana", std::numeric_limits<std::int64_t>::min(), "", "-9223372036854775808"},
    };
    for (const auto& c : cases) {
        AlertTemplate alert = valid_alert();
        alert.text = c.text;
        Event e = event("follow");
        e.user = c.user;
        e.value = c.value;
        e.message = c.message;
        // All the cases share one template id and the clock stands still, so they can fire in a
        // row only because the template has no cooldown.
        EXPECT_EQ(fire(alert, e)["text"], c.shown) << c.text;
    }
}

TEST_F(Alerts, NonFiniteVolumeNeverReachesTheBus) {
    // Such a template fails its validation, so the null form of the volume is never published.
    for (double volume : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        AlertTemplate alert = valid_alert();
        alert.volume = volume;
        EXPECT_EQ(outcome(fire_alert(ctx, alert, event("follow"), 0)), "Diseño inválido");
    }
    // Reads messages of every type, so the failed firings are shown to have published nothing at
    // all.
    EXPECT_TRUE(drain().empty());
}

TEST_F(Alerts, InvalidTemplateFailsWithoutTouchingTheCooldown) {
    AlertTemplate alert = valid_alert();
    // Long enough that an entry left by the failed firing would refuse the valid one below, since
    // the clock does not move between them.
    alert.cooldown_secs = 60;
    alert.name = "";
    EXPECT_EQ(outcome(fire_alert(ctx, alert, event("follow"), 0)), std::string(kNameMessage));
    EXPECT_TRUE(drain().empty());
    alert.name = "Seguidor";
    EXPECT_TRUE(fire(alert, event("follow")).is_object());  // its cooldown had not started
}

TEST_F(Alerts, CooldownComparesWholeSecondsAndARefusalKeepsTheOldInstant) {
    AlertTemplate alert = valid_alert();
    alert.cooldown_secs = 5;
    EXPECT_TRUE(fire(alert, event("follow")).is_object());
    // 4990 ms counts as 4 whole seconds, below 5, so the alert is refused; rounding to the nearest
    // second would let it fire.
    clock->advance(milliseconds(4'990));
    EXPECT_TRUE(fire(alert, event("follow")).is_null());
    clock->advance(milliseconds(10));  // 5.0 s after the first firing, not after the refusal
    EXPECT_TRUE(fire(alert, event("follow")).is_object());
}

TEST_F(Alerts, ZeroCooldownNeverRefuses) {
    AlertTemplate alert = valid_alert();
    EXPECT_TRUE(fire(alert, event("follow")).is_object());
    EXPECT_TRUE(fire(alert, event("follow")).is_object());
}

TEST_F(Alerts, CooldownEntriesAreForgottenAfterADay) {
    // Longer than the day for which entries are kept, so only the purge, not an elapsed cooldown,
    // can make rule:a ready again.
    const std::uint64_t long_cooldown = 200'000;
    EXPECT_TRUE(cooldown_ready(ctx, "rule:a", long_cooldown));
    clock->advance(milliseconds(86'400'900));  // 86400.9 s: still remembered
    EXPECT_FALSE(cooldown_ready(ctx, "rule:a", long_cooldown));
    clock->advance(milliseconds(100));  // 86401 s: purged by any check
    EXPECT_TRUE(cooldown_ready(ctx, "rule:b", 0));
    EXPECT_TRUE(cooldown_ready(ctx, "rule:a", long_cooldown));
    // rule:b holds an entry although its cooldown is zero, and rule:a was entered anew after its
    // purge.
    EXPECT_EQ(ctx.cooldowns.copy().size(), 2u);
}

TEST_F(Alerts, AlertAndRuleKeysDoNotCollide) {
    AlertTemplate alert = valid_alert();
    alert.cooldown_secs = 10;
    // Takes the rule key built on the template's own id. With one shared key, the firing below
    // would fall within these 10 seconds and be refused.
    EXPECT_TRUE(cooldown_ready(ctx, std::string(kRuleCooldownPrefix) + alert.id, 10));
    EXPECT_TRUE(fire(alert, event("follow")).is_object());
}

// ---- the test alert ----

TEST_F(Alerts, TestAlertHasACooldownOfAtLeastOneSecond) {
    save_alert(valid_alert());
    auto played = [&] {
        // A refusal by cooldown is still a successful reply, with played set to false; an error is
        // kept for cases such as a missing template.
        auto reply = test_alert(ctx, kUuid1);
        EXPECT_TRUE(reply) << reply.error();
        return reply ? json::write(*reply) : std::string();
    };
    EXPECT_EQ(played(), R"({"played":true})");
    clock->advance(milliseconds(999));
    EXPECT_EQ(played(), R"({"played":false})");
    clock->advance(milliseconds(1));
    EXPECT_EQ(played(), R"({"played":true})");
    // The test event was neither stored nor published; the alert names the streamer.
    EXPECT_EQ(db.number("SELECT count(*) FROM events"), 0);
    auto alerts = drain_of_type(bus::kAlert);
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0]["alert"]["text"], "¡Gracias Streamer!");
    EXPECT_TRUE(drain_of_type(bus::kEvent).empty());
}

TEST_F(Alerts, TestAlertKeepsALongerTemplateCooldown) {
    AlertTemplate alert = valid_alert();
    alert.cooldown_secs = 10;
    save_alert(alert);
    EXPECT_EQ(json::write(*test_alert(ctx, kUuid1)), R"({"played":true})");
    // 9999 ms is 9 whole seconds: past the one-second minimum but short of the template's 10, so
    // the longer of the two decides.
    clock->advance(milliseconds(9'999));
    EXPECT_EQ(json::write(*test_alert(ctx, kUuid1)), R"({"played":false})");
}

TEST_F(Alerts, TestAlertOfAMissingTemplate) {
    EXPECT_EQ(outcome(test_alert(ctx, kUuid3)), "Documento no encontrado");
}

// ---- the simulated event ----

TEST_F(Alerts, SimulatedEventFiresTheTemplatesItReaches) {
    AlertTemplate reached = valid_alert();
    // The simulated event has value 1, so this minimum is just reached and the other template's
    // minimum of 2 is not.
    reached.min_value = 1;
    AlertTemplate too_high = valid_alert();
    too_high.id = kUuid2;
    too_high.min_value = 2;
    save_alert(reached);
    save_alert(too_high);
    ASSERT_TRUE(simulate_event(ctx, "follow"));
    auto published = drain();
    // One event and one alert, in that order: the event is published before the templates it
    // fires.
    ASSERT_EQ(published.size(), 2u);
    Json sent = *json::parse_json(published[0]);
    EXPECT_EQ(sent["event"]["source"], "manual");
    EXPECT_EQ(sent["event"]["user"], "Usuario de prueba");
    EXPECT_EQ(sent["event"]["message"], "Prueba manual");
    EXPECT_EQ(sent["event"]["value"], 1);
    EXPECT_EQ(sent["event"]["at"], clock->now_ms());
    EXPECT_EQ(sent["event"]["simulated"], true);
    EXPECT_EQ((*json::parse_json(published[1]))["alert"]["text"], "¡Gracias Usuario de prueba!");
    // SQLite's json_extract gives a JSON true as the integer 1, hence the comparison with 1.
    EXPECT_EQ(db.number("SELECT count(*) FROM events WHERE json_extract(body,'$.simulated')=1"), 1);
}

TEST_F(Alerts, SimulatedEventOfAnUnknownKindPublishesNothing) {
    EXPECT_EQ(outcome(simulate_event(ctx, "raid")), "Tipo de evento no soportado");
    EXPECT_TRUE(drain().empty());
}

}  // namespace
}  // namespace vornalith::testing
