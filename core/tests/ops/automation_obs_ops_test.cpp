/*
 * Runs the alert, event, rule and OBS operations through the command layer with JSON input, and
 * checks both the reply and the messages each call publishes. Reading the published messages also
 * empties the list, so each check covers what happened since the previous one and the order of
 * calls matters. Failed operations are expected to publish nothing, while a successful OBS connect
 * or disconnect announces a data change even though no OBS is running. The last test follows the
 * OBS password into the secret store and looks for it in the database files and the snapshot.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "command_harness.hpp"
#include "json/writer.hpp"
#include "obs/obs_types.hpp"

namespace vornalith::testing {
namespace {

class AutomationAndObsOpsTest : public CommandTest {};

TEST_F(AutomationAndObsOpsTest, TestAlertPlaysOnceAWithinItsMinimumCooldown) {
    // The alert has to be saved first, because alert.test is given only its id.
    ASSERT_EQ(outcome(call("document.save", R"({"bucket":"alerts","document":)" + alert_json(kUuid1) + "}")),
              R"(ok: {"ok":true})");
    // Drops the messages from saving, so that the count below covers the two alert tests alone.
    published();
    const std::string input = std::string(R"({"id":")") + kUuid1 + R"("})";
    EXPECT_EQ(outcome(call("alert.test", input)), R"(ok: {"played":true})");
    // A second call inside the cooldown is not an error: it succeeds with played false and
    // publishes nothing, which leaves one message for two calls.
    EXPECT_EQ(outcome(call("alert.test", input)), R"(ok: {"played":false})");
    auto messages = published();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["type"], "alert");
    EXPECT_EQ(outcome(call("alert.test", "{}")), "Falta el campo id");
}

// One simulated event publishes the event first and the data change second. A missing user is
// filled with a default name, and the kind is matched exactly, so "Follow" is refused.
TEST_F(AutomationAndObsOpsTest, SimulatedEventsAreStoredAndAnnounced) {
    EXPECT_EQ(outcome(call("event.simulate", R"({"kind":"follow"})")), R"(ok: {"ok":true})");
    auto messages = published();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0]["type"], "event");
    EXPECT_EQ(messages[0]["event"]["user"], "Usuario de prueba");
    EXPECT_EQ(messages[1]["type"], "data.changed");
    EXPECT_EQ(outcome(call("event.simulate", R"({"kind":"Follow"})")), "Tipo de evento no soportado");
    EXPECT_TRUE(published().empty());
}

TEST_F(AutomationAndObsOpsTest, RuleSimulationAndCancellation) {
    const std::string event = R"({"id":"e1","source":"manual","kind":"chat","user":"Ana","message":"hola",)"
                              R"("value":1,"at":0,"simulated":true})";
    auto simulated = call("rule.simulate", R"({"rule":)" + rule_json(kUuid2) + R"(,"event":)" + event + "}");
    ASSERT_TRUE(simulated) << simulated.error();
    // A missing rule is read as null and left to the rule decoder, whose text comes back as the
    // error.
    EXPECT_EQ(outcome(call("rule.simulate", R"({"event":)" + event + "}")),
              "invalid type: null, expected struct Rule");
    EXPECT_EQ(outcome(call("rule.cancel")), R"(ok: {"ok":true})");
}

TEST_F(AutomationAndObsOpsTest, ObsOperationsWhileDisconnected) {
    EXPECT_EQ(outcome(call("obs.request", R"({"request":"GetStats"})")), "OBS no está conectado");
    EXPECT_EQ(outcome(call("obs.connect", R"({"config":{"host":"example.com","port":4455}})")),
              "OBS solo admite localhost y un puerto válido");
    EXPECT_EQ(outcome(call("obs.disconnect")), R"(ok: {"ok":true})");
    // Covers all three calls above: only the disconnect announces a change, and it succeeds
    // although nothing was connected.
    EXPECT_EQ(published_texts(), kDataChangedOnly);
}

TEST_F(AutomationAndObsOpsTest, ObsInputsAreReadFirstAndAFailureAnnouncesNothing) {
    const std::string too_long(1025, 'p');
    const std::pair<std::string, std::string> cases[] = {
        // the request text comes before the connection state
        {R"({"op":"obs.request"})", "Falta el campo request"},
        {R"({"op":"obs.request","input":{"request":5}})", "Falta el campo request"},
        {R"({"op":"obs.request","input":{"request":null,"data":{}}})", "Falta el campo request"},
        {R"({"op":"obs.request","input":["GetStats"]})", "Falta el campo request"},
        {R"({"op":"obs.request","input":{"request":"GetVersion"}})", "OBS no está conectado"},
        // a missing config is null, refused by its decoder
        {R"({"op":"obs.connect","input":{"password":"x"}})", obs_config_from_value(Json()).error()},
        {R"({"op":"obs.connect","input":{"config":{"host":"localhost"}}})",
         obs_config_from_value(parse(R"({"host":"localhost"})")).error()},
        {R"({"op":"obs.connect","input":{"config":["localhost",0]}})", "OBS solo admite localhost y un puerto válido"},
        {R"({"op":"obs.connect","input":{"config":["localhost",4455],"password":")" + too_long + R"("}})",
         "Contraseña muy larga"},
    };
    for (const auto& [call_text, error] : cases) {
        Json c = parse(call_text);
        // A case without "input" is called with null, so a missing input takes the same path as
        // one that lacks the field.
        EXPECT_EQ(outcome(call_value(c["op"].get<std::string>(), c.value("input", Json()))), error) << call_text;
    }
    // Checked once after the loop, so a message from any of the refused calls would show up here.
    EXPECT_TRUE(published().empty());
    // The cases include passwords sent with a missing config and one that is too long, and none
    // may be kept. The outer result tells whether the store could be read, the inner optional
    // whether a password is there.
    EXPECT_FALSE(core_->secrets->get_secret("obs.password")->has_value());

    // The positional config is read too; a password that is not a JSON string is no password.
    EXPECT_EQ(outcome(call("obs.connect", R"({"config":["::1",1],"password":5})")), R"(ok: {"ok":true})");
    EXPECT_EQ(published_texts(), kDataChangedOnly);
    EXPECT_FALSE(core_->secrets->get_secret("obs.password")->has_value());
    EXPECT_EQ(outcome(call("obs.disconnect", "null")), R"(ok: {"ok":true})");
    EXPECT_EQ(published_texts(), kDataChangedOnly);
}

}  // namespace
}  // namespace vornalith::testing

namespace vornalith::testing {
namespace {

// Opened in binary mode so the bytes are compared as they stand. A file that cannot be opened
// gives an empty string, in which no search finds anything, so the caller checks that it exists
// first.
std::string file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(AutomationAndObsOpsTest, TheObsPasswordGoesToTheSecretStoreOnly) {
    // A long and unusual text, so that a match in the files could not come about by chance.
    const std::string password = "s3cr3t-Pa55-for-the-test";
    EXPECT_EQ(outcome(call("obs.connect", R"({"config":{"host":"127.0.0.1","port":1},"password":")" + password + R"("})")),
              R"(ok: {"ok":true})");
    auto stored = core_->secrets->get_secret("obs.password");
    ASSERT_TRUE(stored && stored->has_value());
    EXPECT_EQ((*stored)->view(), password);
    EXPECT_EQ(outcome(call("obs.disconnect")), R"(ok: {"ok":true})");
    // Neither the database nor its write-ahead log holds the password.
    for (const char* name : {"vornalith.db", "vornalith.db-wal"}) {
        auto path = dir_.path() / name;
        // The log may not exist at this moment. When it does, it has to be searched too, since
        // recent writes can sit there before they reach the main database file.
        if (std::filesystem::exists(path)) {
            EXPECT_EQ(file_bytes(path).find(password), std::string::npos) << name;
        }
    }
    auto snapshot = call("snapshot");
    ASSERT_TRUE(snapshot);
    // Searching the serialised snapshot covers every field at any depth, including ones added
    // later.
    EXPECT_EQ(json::write(*snapshot).find(password), std::string::npos);
}

}  // namespace
}  // namespace vornalith::testing
