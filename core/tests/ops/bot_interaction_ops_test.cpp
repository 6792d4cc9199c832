/*
 * Runs the bot and interaction operations by name against a started core and checks three things
 * after a call: the reply or error text, the messages on the bus, and what the store then holds.
 * The interaction tests first make a poll or raffle through the fixture, then enter participants
 * and finish it with the id they got back. Reading the bus also empties it, so a test reads it
 * once to discard earlier messages before the step whose messages it checks.
 */
#include <gtest/gtest.h>

#include "command_harness.hpp"
#include "json/writer.hpp"
#include "store/store_testing.hpp"

namespace vornalith::testing {
namespace {

class BotAndInteractionOpsTest : public CommandTest {
protected:
    // The id of a new interaction made through the operation.
    std::string create(std::string_view input) {
        // A failed creation is recorded but does not stop the test: the empty id returned here
        // keeps the failed result from being dereferenced, and the calls that use the id then fail
        // by themselves.
        auto made = call("interaction.create", input);
        EXPECT_TRUE(made) << outcome(made);
        return made ? (*made)["id"].get<std::string>() : std::string();
    }
    // "participant=choice" of the interaction's ballots, in the order first cast.
    std::string ballots(const std::string& id) {
        // The lock owns access to the connection the statement runs on. It is declared before the
        // statement, so it is released only after the statement is gone.
        auto lock = StoreTesting::lock(store());
        EXPECT_TRUE(lock);
        // Ordering by rowid shows whether a replaced ballot keeps its row: deleting and inserting
        // it again would move that participant to the end of the text.
        auto rows = lock->connection().prepare(
            "SELECT user_id,choice FROM ballots WHERE interaction_id=? ORDER BY rowid");
        EXPECT_TRUE(rows);
        // Parameters are bound from 1, while the result columns below are read from 0.
        rows->bind(1, id);
        std::string out;
        while (*rows->step()) out += (out.empty() ? "" : " ") + *rows->text(0) + "=" + std::to_string(*rows->integer(1));
        return out;
    }
};

// Refused configurations come first, while nothing is stored yet, so the empty store and silent
// bus prove that none of them got through. The accepted one is then followed into the stored text
// and the snapshot.
TEST_F(BotAndInteractionOpsTest, BotSaveDecodesChecksAndStores) {
    struct Case { const char* input; const char* outcome; };
    // The first five inputs fail while decoding, and the last three decode but break a rule of the
    // bot. Commands may be written by position, as in ["!hola","Hola",30], or by field name.
    // Triggers are compared without regard to case, so !hola and !HOLA clash, and a cooldown of 4
    // is refused where 30 is accepted.
    const Case cases[] = {
        {"{}", "missing field `enabled`"},
        {R"({"enabled":true})", "missing field `commands`"},
        {"[true]", "invalid length 1, expected struct BotConfig with 2 elements"},
        {R"({"enabled":true,"commands":{}})", "invalid type: map, expected a sequence"},
        {R"({"enabled":true,"commands":[{"trigger":"!hola","response":"hola"}]})", "missing field `cooldown_secs`"},
        {R"({"enabled":true,"commands":[["hola","Hola",30]]})", "Los comandos deben comenzar con ! y usar letras, números o _"},
        {R"({"enabled":true,"commands":[["!hola","Hola",30],["!HOLA","Otra",30]]})", "Comando duplicado"},
        {R"({"enabled":true,"commands":[["!hola","Hola",4]]})", "Respuesta o cooldown no válido"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(call("bot.save", c.input)), c.outcome) << c.input;
    EXPECT_TRUE(published().empty());
    EXPECT_FALSE(*store().load_bot_config());

    EXPECT_EQ(outcome(call("bot.save", R"({"enabled":true,"commands":[["!hola","Hola {user}",30]]})")),
              R"(ok: {"ok":true})");
    EXPECT_EQ(published_texts(), kDataChangedOnly);
    // The command went in as a list by position but is stored with its field names, in the order
    // trigger, response, cooldown_secs. The snapshot below carries the same values with the keys
    // sorted, so the two expected texts differ only in key order.
    EXPECT_EQ(*store().get_setting_text("bot.config"),
              R"({"enabled":true,"commands":[{"trigger":"!hola","response":"Hola {user}","cooldown_secs":30}]})");
    auto snapshot = call("snapshot");
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(json::write((*snapshot)["bot"]),
              R"({"commands":[{"cooldown_secs":30,"response":"Hola {user}","trigger":"!hola"}],"enabled":true})");
}

// Checks the whole reply of a creation, then that refused inputs leave nothing behind it in the
// snapshot.
TEST_F(BotAndInteractionOpsTest, CreateRepliesWithTheNewInteraction) {
    auto made = call("interaction.create", R"({"name":"La comunidad decide","kind":"poll","options":["Juego","Charla"]})");
    ASSERT_TRUE(made) << made.error();
    const std::string id = (*made)["id"];
    // The id and creation time differ on each run, so they are taken from the reply and put back
    // into the expected text. All other fields, including the null result and the open flag, are
    // compared literally.
    EXPECT_EQ(json::write(*made), R"({"created_at":)" + std::to_string((*made)["created_at"].get<std::int64_t>()) +
                                      R"(,"id":")" + id +
                                      R"(","kind":"poll","name":"La comunidad decide","open":true,"options":["Juego","Charla"],"result":null})");
    // Creating an interaction announces nothing, unlike entering one, which publishes
    // data.changed.
    EXPECT_TRUE(published().empty());

    struct Case { const char* input; const char* outcome; };
    // Each input breaks one rule. Missing options are read as null and so give the decoder's
    // message, not the one for a missing field. A wheel with the single option "a" is refused
    // because it needs two.
    const Case cases[] = {
        {R"({"kind":"poll","options":[]})", "Falta el campo name"},
        {R"({"name":"n","options":[]})", "Falta el campo kind"},
        {R"({"name":"n","kind":"raffle"})", "invalid type: null, expected a sequence"},
        {R"({"name":"n","kind":"raffle","options":[1]})", "invalid type: integer `1`, expected a string"},
        {R"({"name":"","kind":"raffle","options":[]})", "El nombre debe tener entre 1 y 160 caracteres"},
        {R"({"name":"n","kind":"quiz","options":[]})", "Interacción no admitida"},
        {R"({"name":"n","kind":"wheel","options":["a"]})", "Añade al menos dos opciones"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(call("interaction.create", c.input)), c.outcome) << c.input;
    auto snapshot = call("snapshot");
    ASSERT_TRUE(snapshot);
    // Only the first creation succeeded, so a count of one shows that no refused input was stored.
    // Its votes are an empty array, not null, before anyone enters.
    ASSERT_EQ((*snapshot)["interactions"].size(), 1u);
    EXPECT_EQ((*snapshot)["interactions"][0]["votes"], Json::array());
}

// Follows one participant through several spellings and choices to show which entries count as the
// same person and which choices are refused.
TEST_F(BotAndInteractionOpsTest, ManualEntriesAreTrimmedLowerCasedAndReplaceable) {
    const std::string poll = create(R"({"name":"Votación","kind":"poll","options":["a","b","c"]})");
    published();
    // Blanks and the tab are cut from both ends and the capital Ó is lowered too, so "  Ana
    // LÓPEZ\t" is stored as manual:ana lópez.
    EXPECT_EQ(outcome(call("interaction.enter", R"({"id":")" + poll + R"(","user":"  Ana LÓPEZ\t","choice":2})")),
              R"(ok: {"ok":true})");
    EXPECT_EQ(published_texts(), kDataChangedOnly);
    // A choice that is not a signed 64-bit integer counts as 0; a later entry replaces the earlier.
    for (const char* choice : {"1.5", R"("2")", "null", "18446744073709551615"}) {
        // The last value, 18446744073709551615, is the largest unsigned 64-bit number and does not
        // fit a signed one, so it becomes 0 like the fraction, the quoted number and null.
        EXPECT_EQ(outcome(call("interaction.enter", R"({"id":")" + poll + R"(","user":"bea","choice":)" + choice + "}")),
                  R"(ok: {"ok":true})");
        EXPECT_EQ(ballots(poll), "manual:ana lópez=2 manual:bea=0") << choice;
    }
    // Leaving the choice out has the same effect as an unusable one: bea stays at 0.
    EXPECT_EQ(outcome(call("interaction.enter", R"({"id":")" + poll + R"(","user":"bea"})")), R"(ok: {"ok":true})");
    // This spelling reduces to the same name as the first entry, so the ballot changes from 2 to 1
    // and still comes first in the list.
    EXPECT_EQ(outcome(call("interaction.enter", R"({"id":")" + poll + R"(","user":"ANA lópez","choice":1})")),
              R"(ok: {"ok":true})");
    EXPECT_EQ(ballots(poll), "manual:ana lópez=1 manual:bea=0");

    // Drops the announcements of the accepted entries above, so the check at the end covers only
    // the refused ones.
    published();
    // A name of blanks is empty once trimmed and is refused.
    EXPECT_EQ(outcome(call("interaction.enter", R"({"id":")" + poll + R"(","user":"   ","choice":0})")), "Usuario no válido");
    // -1 is a proper signed integer, so it is not turned into 0 but checked against the options
    // and refused.
    EXPECT_EQ(outcome(call("interaction.enter", R"({"id":")" + poll + R"(","user":"caro","choice":-1})")), "Opción inválida");
    EXPECT_EQ(outcome(call("interaction.enter", R"({"id":")" + poll + R"(","choice":0})")), "Falta el campo user");
    EXPECT_EQ(outcome(call("interaction.enter", R"({"user":"caro"})")), "Falta el campo id");
    EXPECT_TRUE(published().empty());
}

TEST_F(BotAndInteractionOpsTest, FinishRepliesWithTheResultText) {
    const std::string poll = create(R"({"name":"Votación","kind":"poll","options":["Juego","Charla","Reto"]})");
    // The options are given to show that a raffle's result is a participant and not one of them.
    const std::string raffle = create(R"({"name":"Sorteo","kind":"raffle","options":["de","antes"]})");
    // Finishing without ballots fails and leaves the interaction open, which the successful
    // entries below depend on.
    EXPECT_EQ(outcome(call("interaction.finish", R"({"id":")" + poll + R"("})")), "No hay votos");
    EXPECT_EQ(outcome(call("interaction.finish", R"({"id":")" + raffle + R"("})")), "No hay participantes");
    for (auto [user, choice] : {std::pair{"ana", 0}, {"bea", 2}})
        ASSERT_TRUE(call("interaction.enter", R"({"id":")" + poll + R"(","user":")" + user + R"(","choice":)" +
                                                  std::to_string(choice) + "}"));
    ASSERT_TRUE(call("interaction.enter", R"({"id":")" + raffle + R"(","user":"Ana"})"));
    published();
    // Options 0 and 2 have one vote each, so the result names both, with the word for a tie
    // between them.
    EXPECT_EQ(outcome(call("interaction.finish", R"({"id":")" + poll + R"("})")), R"(ok: "Juego · empate · Reto")");
    // With a single participant the draw can have only one outcome. The result is the lowered name
    // without the manual: prefix of the stored ballot.
    EXPECT_EQ(outcome(call("interaction.finish", R"({"id":")" + raffle + R"("})")), R"(ok: "ana")");
    EXPECT_TRUE(published().empty());
    EXPECT_EQ(outcome(call("interaction.finish", R"({"id":")" + poll + R"("})")), "La interacción ya está cerrada");
    EXPECT_EQ(outcome(call("interaction.enter", R"({"id":")" + poll + R"(","user":"caro","choice":0})")),
              "La interacción ha terminado");
    EXPECT_EQ(outcome(call("interaction.finish", "{}")), "Falta el campo id");

    auto snapshot = call("snapshot");
    ASSERT_TRUE(snapshot);
    // This refers into the snapshot, which must stay alive while the list is used.
    const Json& listed = (*snapshot)["interactions"];
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0]["result"], "ana");  // newest first
    EXPECT_EQ(listed[0]["open"], false);
    // Votes are counted per option index, and option 1, which nobody chose, has no entry at all
    // instead of a count of 0.
    EXPECT_EQ(json::write(listed[1]["votes"]), R"([{"choice":0,"count":1},{"choice":2,"count":1}])");
}

}  // namespace
}  // namespace vornalith::testing
