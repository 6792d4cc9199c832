/*
 * Drives creation, entry, finishing and listing of interactions, plus the chat hook, against the
 * fixture's store, and compares the returned outcomes with the rows left in the tables. Direct
 * calls cover manual participants, while chat messages travel through ingest and end up as ballots
 * and points. The fixture clock is moved by hand, so point intervals are exact and nothing waits
 * for real time. An interaction takes entries only while it is open, so the tests enter first and
 * finish afterwards.
 */
#include <atomic>
#include <set>
#include <thread>

#include "automation/automation_fixture.hpp"
#include "interactions/interactions.hpp"
#include "json/checks.hpp"
#include "json/unicode_case.hpp"

namespace vornalith::testing {

namespace {

namespace text = interaction_text;

class InteractionsTest : public AutomationTest {
protected:
    // A refusal is recorded as a test failure and an empty Interaction is returned, so the caller
    // carries on with an empty id. The streamed error() is evaluated only when the check fails,
    // which keeps it from being read on a success.
    Interaction create(std::string_view kind, std::vector<std::string> options = {}, std::string_view name = "Ronda") {
        auto made = create_interaction(*store, name, kind, std::move(options), *clock);
        EXPECT_TRUE(made) << made.error();
        return made ? *made : Interaction{};
    }
    // With the three default options the valid choices are 0, 1 and 2.
    Interaction poll(std::vector<std::string> options = {"Juego", "Charla", "Reto"}) { return create("poll", options); }

    // The choice counts from zero, unlike the number a viewer types in chat. It can be left out
    // for raffles and challenges.
    void enter(const Interaction& interaction, std::string_view participant, std::int64_t choice = 0) {
        auto entered = enter_interaction(*store, interaction.id, participant, choice);
        EXPECT_TRUE(entered) << participant << ": " << entered.error();
    }

    // "participant=choice" rows of one interaction, in the order first cast.
    std::string ballots(const Interaction& interaction) {
        // Ordering by rowid rather than by participant lets a test see whether a changed vote kept
        // its row. With no ballots the result is the empty string.
        return db.text("SELECT group_concat(user_id||'='||choice,' ') FROM (SELECT user_id,choice FROM ballots WHERE "
                       "interaction_id=" + sql_text(interaction.id) + " ORDER BY rowid)");
    }
    // The inner SELECT fixes the order by user id, so expected strings do not depend on who spoke
    // first.
    std::string points() {
        return db.text("SELECT group_concat(user_id||'|'||name||'|'||balance,' ') FROM (SELECT * FROM points ORDER BY user_id)");
    }

    // The actor is stored with its platform in front, so the default "42" shows up as "twitch:42"
    // in ballots and points. Every accepted message may also earn a point, which is how a viewer's
    // name reaches the points table.
    void say(std::string message, std::string actor = "42", std::string user = "Ana") {
        ingest(chat(std::move(message), std::move(actor), std::move(user)));
    }
};

}  // namespace

TEST(InteractionText, TrimLowerAndWords) {
    EXPECT_EQ(trim_white_space("\u3000 Ana López\t\n"), "Ana López");
    EXPECT_EQ(trim_white_space(" \u00A0 "), "");
    // Lowering can change the length and depends on position: İ becomes i plus a combining dot,
    // and the sigma that ends ΟΔΟΣ becomes ς while the lone Σ becomes σ.
    EXPECT_EQ(to_lower_unicode("ÁLVARO İstanbul ΟΔΟΣ Σ"), "álvaro i\u0307stanbul οδος σ");
    // The Kelvin sign U+212A lowers to a plain ASCII k, so a comparison made after lowering treats
    // the two as equal.
    EXPECT_EQ(to_lower_unicode("\u212A!VOTE"), "k!vote");
    // Trimming and lowering come before the prefix is added, so different spellings of one typed
    // name give one participant. The inner space stays.
    EXPECT_EQ(manual_participant("  María JOSÉ "), "manual:maría josé");
    // The position is carried from call to call: the first call skips the leading spaces and stops
    // after "!vote", and the second goes on from there. A no-break space separates words just like
    // a plain one.
    std::size_t at = 0;
    EXPECT_EQ(next_word("  !vote\u00A02 tres", at), "!vote");
    EXPECT_EQ(next_word("  !vote\u00A02 tres", at), "2");
}

// Rows with two faults fix the order of the checks. A name that is too long wins over an unknown
// kind, and an unknown kind wins over missing options.
TEST_F(InteractionsTest, CreationChecksInOrder) {
    const std::string long_name(161, 'n');
    const std::vector<std::string> two = {"a", "b"};
    struct Case { std::string name; std::string kind; std::vector<std::string> options; std::string_view outcome; };
    // The limits are met from both sides: a name of 160 passes and 161 fails, 100 options pass and
    // 101 fail. Polls and wheels need two options, whereas raffles and challenges may have none.
    // Kinds are case-sensitive, and repeated options are accepted.
    const Case cases[] = {
        {"", "poll", two, kNameMessage},
        {" \t", "poll", two, kNameMessage},
        {long_name, "quiz", two, kNameMessage},
        {std::string(160, 'x'), "poll", two, "ok"},
        {"Ronda", "quiz", {}, text::kUnsupported},
        {"Ronda", "Poll", two, text::kUnsupported},
        {"Ronda", "poll", std::vector<std::string>(101, "x"), text::kTooManyOptions},
        {"Ronda", "wheel", std::vector<std::string>(101, "x"), text::kTooManyOptions},
        {"Ronda", "wheel", {"solo"}, text::kTooFewOptions},
        {"Ronda", "poll", {}, text::kTooFewOptions},
        {"Ronda", "poll", {"a", " "}, text::kBadOption},
        {"Ronda", "wheel", {"a", std::string(161, 'o')}, text::kBadOption},
        {"Ronda", "raffle", {}, "ok"},
        {"Ronda", "challenge", {}, "ok"},
        {"Ronda", "raffle", {"de la ruleta", "se guardan"}, "ok"},
        {"Ronda", "poll", std::vector<std::string>(100, "x"), "ok"},
    };
    for (const auto& c : cases) {
        auto made = create_interaction(*store, c.name, c.kind, c.options, *clock);
        EXPECT_EQ(outcome(made), c.outcome) << c.kind << " " << c.name.size() << " " << c.options.size();
    }
    // Five rows above expect "ok", so five stored interactions show that no refused creation left
    // anything behind.
    EXPECT_EQ(db.number("SELECT count(*) FROM interactions"), 5);
}

TEST_F(InteractionsTest, ANewInteractionIsStoredOpenInItsDeclaredForm) {
    const Interaction made = create("poll", {"Juego", "Charla"}, "¿Qué hacemos?");
    EXPECT_TRUE(is_uuid_text(made.id));
    EXPECT_TRUE(made.open);
    EXPECT_FALSE(made.result);
    EXPECT_EQ(made.created_at, clock->now_ms());
    // The body column must hold exactly the text the serializer gives, since other tests read it
    // back with interaction_from_json.
    EXPECT_EQ(db.text("SELECT body FROM interactions WHERE id=" + sql_text(made.id)), interaction_to_json(made));
    auto listed = list_interactions(*store);
    ASSERT_TRUE(listed);
    // Listed entries have their keys in alphabetical order and carry a votes array, which is empty
    // until someone votes. An open interaction shows its result as null.
    EXPECT_EQ(json::write(listed->front()),
              R"({"created_at":1700000000000,"id":")" + made.id +
                  R"(","kind":"poll","name":"¿Qué hacemos?","open":true,"options":["Juego","Charla"],"result":null,"votes":[]})");
}

TEST_F(InteractionsTest, TwoHundredInteractionsAreTheLimit) {
    // The 199 planted rows have bare `{}` bodies, which creation has to tolerate. One more
    // creation reaches 200 and succeeds, and the next is refused.
    std::string sql = "BEGIN;";
    for (int i = 0; i < 199; ++i) sql += "INSERT INTO interactions VALUES('i" + std::to_string(i) + "','{}');";
    ASSERT_EQ(db.exec(sql + "COMMIT;"), "");
    create("raffle");
    EXPECT_EQ(outcome(create_interaction(*store, "Una más", "raffle", {}, *clock)), text::kLimitReached);
    EXPECT_EQ(db.number("SELECT count(*) FROM interactions"), 200);
}

TEST_F(InteractionsTest, EntriesAreCheckedInOrder) {
    const Interaction open_poll = poll({"a", "b"});
    const Interaction wheel = create("wheel", {"a", "b"});
    const Interaction raffle = create("raffle");
    // A poll without votes refuses to finish, so this one needs a ballot before it can be closed.
    Interaction closed = poll({"a", "b"});
    enter(closed, "manual:ana", 0);
    ASSERT_TRUE(finish_interaction(*store, closed.id));

    struct Case { std::string id; std::string participant; std::int64_t choice; std::string_view outcome; };
    // The prefix "manual:" takes 7 characters, so 193 more make 200, which is accepted as a
    // participant, and 194 make 201, which is not. Choice 5 on the closed poll reports that it has
    // ended, so that check comes before the option range. With two options, -1 and 2 are the
    // nearest choices outside the range.
    const Case cases[] = {
        {open_poll.id, "manual:", 0, text::kBadParticipant},
        {open_poll.id, "", 0, text::kBadParticipant},
        {open_poll.id, "ana", 0, text::kBadParticipant},
        {open_poll.id, ":ana", 0, text::kBadParticipant},
        {open_poll.id, "manual:a\nb", 0, text::kBadParticipant},
        {open_poll.id, "manual:" + std::string(194, 'x'), 0, text::kBadParticipant},
        {closed.id, "manual:" + std::string(193, 'x'), 0, text::kEnded},
        {closed.id, "manual:bea", 5, text::kEnded},
        {"no-such-id", "manual:bea", 0, text::kNotFound},
        {open_poll.id, "manual:bea", -1, text::kBadOption},
        {open_poll.id, "manual:bea", 2, text::kBadOption},
        {wheel.id, "manual:bea", 0, text::kNoParticipants},
        {open_poll.id, "manual:bea", 1, "ok"},
        {raffle.id, "manual:bea", 7, "ok"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcome(enter_interaction(*store, c.id, c.participant, c.choice)), c.outcome)
            << c.participant << " " << c.choice;
    // Bea's two refused choices wrote nothing; only her valid entry is there.
    EXPECT_EQ(ballots(open_poll), "manual:bea=1");
    EXPECT_EQ(ballots(raffle), "manual:bea=0");  // raffle entries carry no option
    EXPECT_EQ(ballots(wheel), "");
}

TEST_F(InteractionsTest, ALaterVoteReplacesTheEarlierOne) {
    const Interaction p = poll();
    enter(p, "manual:ana", 0);
    enter(p, "manual:bea", 2);
    enter(p, "manual:ana", 1);
    // Ana still comes first although her last vote is the newest, so the change updates her row in
    // place instead of deleting and inserting it.
    EXPECT_EQ(ballots(p), "manual:ana=1 manual:bea=2");
    auto listed = list_interactions(*store);
    ASSERT_TRUE(listed);
    // Ana's move leaves option 0 without ballots, and the tally drops it instead of listing a
    // count of zero. The remaining entries are ordered by choice.
    EXPECT_EQ(json::write(listed->front()["votes"]), R"([{"choice":1,"count":1},{"choice":2,"count":1}])");
}

TEST_F(InteractionsTest, FinishingGivesEachKindItsResult) {
    struct Vote { std::string participant; std::int64_t choice; };
    struct Case { std::string kind; std::vector<std::string> options; std::vector<Vote> votes; std::string_view outcome; };
    const std::vector<std::string> three = {"Juego", "Charla", "Reto"};
    // Tied options are joined in the order they were declared, not the order of voting: votes for
    // 2 and then 0 give "Juego · empate · Reto". A manual raffle winner is named without the
    // "manual:" prefix. The wheel's expected text stays empty because its result is drawn at
    // random and checked separately.
    const Case cases[] = {
        {"poll", three, {}, text::kNoVotes},
        {"poll", three, {{"manual:a", 1}}, "Charla"},
        {"poll", three, {{"manual:a", 1}, {"manual:b", 1}, {"manual:c", 0}}, "Charla"},
        {"poll", three, {{"manual:a", 2}, {"manual:b", 0}}, "Juego · empate · Reto"},
        {"poll", three, {{"manual:a", 0}, {"manual:b", 1}, {"manual:c", 2}}, "Juego · empate · Charla · empate · Reto"},
        // Ana's second vote replaces her first: one each.
        {"poll", three, {{"manual:ana", 0}, {"manual:bea", 1}, {"manual:ana", 1}}, "Charla"},
        {"raffle", {}, {}, text::kNobodyEntered},
        {"raffle", {}, {{"manual:ana lópez", 0}}, "ana lópez"},
        {"challenge", {}, {}, text::kChallengeDone},
        {"challenge", {}, {{"manual:ana", 0}}, text::kChallengeDone},
        {"wheel", {"solo una", "otra"}, {}, ""},
    };
    for (const auto& c : cases) {
        const Interaction made = create(c.kind, c.options);
        for (const auto& v : c.votes) enter(made, v.participant, v.choice);
        auto finished = finish_interaction(*store, made.id);
        if (c.kind == "wheel") {
            ASSERT_TRUE(finished) << finished.error();
            EXPECT_TRUE(*finished == "solo una" || *finished == "otra") << *finished;
        } else {
            // The outcome column holds either a result or a refusal, so whichever one came back is
            // compared with it.
            EXPECT_EQ(finished ? *finished : finished.error(), c.outcome) << c.kind << " " << c.votes.size();
        }
        // A refusal leaves the interaction open; a result closes it and is stored.
        auto body = interaction_from_json(db.text("SELECT body FROM interactions WHERE id=" + sql_text(made.id)));
        ASSERT_TRUE(body);
        EXPECT_EQ(body->open, !finished);
        EXPECT_EQ(body->result, finished ? std::optional<std::string>(*finished) : std::nullopt);
        if (finished) {
            // Once closed, an interaction can be neither finished again nor entered. A closed
            // wheel also answers that it has ended rather than that it takes no participants, so
            // the open check comes before the one on the kind.
            EXPECT_EQ(outcome(finish_interaction(*store, made.id)), text::kAlreadyClosed);
            EXPECT_EQ(outcome(enter_interaction(*store, made.id, "manual:late", 0)), text::kEnded);
        }
    }
    EXPECT_EQ(outcome(finish_interaction(*store, "no-such-id")), text::kNotFound);
}

TEST_F(InteractionsTest, DrawsComeFromEveryOptionAndEveryParticipant) {
    // A planted wheel without options, which creation never makes.
    ASSERT_EQ(db.exec(R"(INSERT INTO interactions VALUES('w','{"id":"w","name":"n","kind":"wheel","options":[],"open":true,"created_at":1}'))"), "");
    EXPECT_EQ(outcome(finish_interaction(*store, "w")), text::kNoOptions);

    // Sixty rounds make a false failure very unlikely: if the draws are even, the chance that one
    // of three values never appears is about 3 × (2/3)^60, below one in ten billion.
    std::set<std::string> wheel_results, raffle_results;
    for (int round = 0; round < 60; ++round) {
        wheel_results.insert(*finish_interaction(*store, create("wheel", {"a", "b", "c"}).id));
        const Interaction raffle = create("raffle");
        for (std::string who : {"ana", "bea", "caro"}) enter(raffle, "manual:" + who);
        raffle_results.insert(*finish_interaction(*store, raffle.id));
        // The planted wheel "w" is spared, while the ballots and interactions of this round are
        // cleared.
        ASSERT_EQ(db.exec("DELETE FROM ballots; DELETE FROM interactions WHERE id<>'w';"), "");
    }
    EXPECT_EQ(wheel_results, (std::set<std::string>{"a", "b", "c"}));
    EXPECT_EQ(raffle_results, (std::set<std::string>{"ana", "bea", "caro"}));
}

// Four threads vote for option A while the main thread finishes the poll. Whatever the timing, the
// ballots stored, the entries reported as accepted and the result must agree.
TEST_F(InteractionsTest, AFinishRacingVotesCountsExactlyTheVotesBeforeIt) {
    for (int round = 0; round < 5; ++round) {
        const Interaction p = poll({"A", "B"});
        // One vote for B lets the poll finish even if no voter gets in first, and gives A's votes
        // something to beat.
        enter(p, "manual:first", 1);
        // The voters spin on this flag, so they start voting close together instead of one by one
        // as they are created. The counters are atomic because all four threads add to them.
        std::atomic<bool> go{false};
        std::atomic<int> accepted{0};
        std::atomic<int> other_failures{0};
        std::vector<std::thread> voters;
        for (int t = 0; t < 4; ++t)
            voters.emplace_back([&, t] {
                while (!go) std::this_thread::yield();
                for (int i = 0; i < 25; ++i) {
                    // Each of the 100 names is used once, so an accepted entry adds a row and
                    // never replaces one.
                    auto entered = enter_interaction(*store, p.id, "manual:v" + std::to_string(t) + "-" + std::to_string(i), 0);
                    if (entered) ++accepted;
                    else if (entered.error() != text::kEnded) ++other_failures;
                }
            });
        go = true;
        // The delay grows from 0 to 800 microseconds over the five rounds, moving the finish to
        // different points among the votes.
        std::this_thread::sleep_for(std::chrono::microseconds(200 * round));
        auto finished = finish_interaction(*store, p.id);
        // Joining has to come before the ASSERT below, which returns from the test on failure:
        // destroying a thread that was not joined ends the process, and the voters use locals of
        // this round by reference.
        for (auto& v : voters) v.join();
        ASSERT_TRUE(finished) << finished.error();
        // Having ended is the only refusal a voter may meet, so an error caused by two threads
        // using the store at once would show here.
        EXPECT_EQ(other_failures, 0);
        // No ballot landed after the finish, and the result counted every one before it.
        const long long a_votes = db.number("SELECT count(*) FROM ballots WHERE interaction_id=" + sql_text(p.id) + " AND choice=0");
        EXPECT_EQ(a_votes, accepted.load());
        // B has exactly one vote, so no A votes give "B", one gives the tie, and two or more give
        // "A".
        EXPECT_EQ(*finished, a_votes > 1 ? "A" : a_votes == 1 ? "A · empate · B" : "B") << a_votes;
        EXPECT_EQ(outcome(enter_interaction(*store, p.id, "manual:late", 0)), text::kEnded);
    }
}

TEST_F(InteractionsTest, ChatVotesGoToTheNewestOpenPoll) {
    const Interaction older = poll({"x", "y", "z"});
    const Interaction newest = poll({"Juego", "Charla"});
    // Created after the other two polls and then closed, so the search for the newest poll has to
    // skip it. The clock is not advanced between the creations, so their order cannot rest on
    // created_at alone.
    const Interaction closed = poll({"a", "b"});
    enter(closed, "manual:ana", 0);
    ASSERT_TRUE(finish_interaction(*store, closed.id));
    create("raffle");  // a newer open raffle takes no votes

    // Viewers count options from one, so "!vote 2" is stored as choice 1.
    say("!vote 2");
    // Leading spaces, capitals, a tab as separator and words after the number are all accepted.
    say("  !VOTE\t1 porque sí", "43", "Bea");
    say("!vote 3", "44");   // out of range of the newest poll: nothing, not the older poll
    // None of the following messages may cast a vote: zero, a word, no number, a number too large
    // for 64 bits, and a command that is not the exact first word.
    say("!vote 0", "45");
    say("!vote dos", "46");
    say("!vote", "47");
    say("!vote 99999999999999999999999", "48");
    say("vote 1", "49");
    say("hola !vote 1", "50");
    EXPECT_EQ(ballots(newest), "twitch:42=1 twitch:43=0");
    say("!vote 1");  // Ana changes her vote
    EXPECT_EQ(ballots(newest), "twitch:42=0 twitch:43=0");
    EXPECT_EQ(ballots(older), "");
    EXPECT_EQ(ballots(closed), "manual:ana=0");
}

TEST_F(InteractionsTest, ChatJoinsTheNewestOpenRaffleOrChallengeOnce) {
    const Interaction raffle = create("raffle");
    const Interaction challenge = create("challenge");
    poll({"a", "b"});  // newest, but a poll takes no entries
    // Both a raffle and a challenge are open, and the join goes to the challenge because it was
    // created later. Ana's second join adds no row.
    say("!join");
    say("!JOIN ya");
    say("!join", "43", "Bea");
    EXPECT_EQ(ballots(challenge), "twitch:42=0 twitch:43=0");
    EXPECT_EQ(ballots(raffle), "");
    // Closing the challenge leaves the raffle as the newest one that can be joined, so Caro's
    // entry goes there.
    ASSERT_EQ(*finish_interaction(*store, challenge.id), text::kChallengeDone);
    say("!join", "44", "Caro");
    EXPECT_EQ(ballots(raffle), "twitch:44=0");
    // The raffle's winner is named as the viewer is named in the points table.
    EXPECT_EQ(*finish_interaction(*store, raffle.id), "Caro");
    say("!join", "45");  // nothing open any more
    EXPECT_EQ(db.number("SELECT count(*) FROM ballots WHERE user_id='twitch:45'"), 0);
}

TEST_F(InteractionsTest, ChatThatIsNotLiveOrHasNoActorChangesNothing) {
    const Interaction raffle = create("raffle");
    // Every event here has one property that rules it out; the last has an actor id too long for a
    // participant. The hook is called directly to show that it ignores them with success rather
    // than an error, and that they earn no points either.
    Event simulated = chat("!join");
    simulated.simulated = true;
    Event historical = chat("!join", "43");
    historical.historical = true;
    Event anonymous = chat("!join", "");
    Event follow = chat("!join", "44");
    follow.kind = "follow";
    Event huge_actor = chat("!join", std::string(300, '9'));
    for (const Event& e : {simulated, historical, anonymous, follow, huge_actor}) {
        auto applied = interactions_on_chat_event(ctx, e);
        EXPECT_TRUE(applied) << applied.error();
    }
    EXPECT_EQ(ballots(raffle), "");
    EXPECT_EQ(points(), "");
}

TEST_F(InteractionsTest, ViewersEarnOnePointAMinuteOfChat) {
    // A viewer's first message earns a point at once, without waiting for a full minute.
    say("hola");
    say("hola", "43", "Bea");
    EXPECT_EQ(points(), "twitch:42|Ana|1 twitch:43|Bea|1");
    clock->advance(std::chrono::seconds(30));
    say("¿qué tal?");
    EXPECT_EQ(points(), "twitch:42|Ana|1 twitch:43|Bea|1");
    // The total is now 59,999 ms, one short of a minute. The millisecond added next makes the
    // point due, which also shows that the messages in between did not restart the minute.
    clock->advance(std::chrono::milliseconds(29'999));
    say("sigo aquí");
    EXPECT_EQ(points(), "twitch:42|Ana|1 twitch:43|Bea|1");
    clock->advance(std::chrono::milliseconds(1));
    // The points row takes the viewer's current name along with the new point, while the id keeps
    // it the same row.
    say("un minuto", "42", "AnaRenamed");
    EXPECT_EQ(points(), "twitch:42|AnaRenamed|2 twitch:43|Bea|1");
    // The same id on another platform is another viewer.
    Event youtube = chat("hola");
    youtube.source = "youtube";
    ingest(youtube);
    EXPECT_EQ(points(), "twitch:42|AnaRenamed|2 twitch:43|Bea|1 youtube:42|Ana|1");
    auto board = store->points_leaderboard();
    ASSERT_TRUE(board);
    EXPECT_EQ(json::write(board->front()), R"({"balance":2,"id":"twitch:42","name":"AnaRenamed"})");
    // A balance at the top of its range stays there.
    ASSERT_EQ(db.exec("UPDATE points SET balance=9223372036854775807 WHERE user_id='twitch:43'"), "");
    // 9223372036854775807 is the largest signed 64-bit value. A full minute has to pass so that a
    // point is really due and the addition is attempted.
    clock->advance(std::chrono::seconds(60));
    say("hola", "43", "Bea");
    EXPECT_EQ(db.number("SELECT balance FROM points WHERE user_id='twitch:43'"), 9223372036854775807LL);
}

TEST_F(InteractionsTest, AFailedTransactionGivesThePointBack) {
    say("hola");
    clock->advance(std::chrono::seconds(60));
    // Without its table the point cannot be written: the message's transaction fails.
    const std::string saved = db.text("SELECT group_concat(user_id||','||name||','||balance) FROM points");
    ASSERT_EQ(db.exec("DROP TABLE points;"), "");
    // Called directly because the test needs the returned failure. A minute has passed, so this
    // message is due a point and has to write to the missing table.
    auto failed = interactions_on_chat_event(ctx, chat("hola"));
    EXPECT_FALSE(failed);
    ASSERT_EQ(db.exec("CREATE TABLE points(user_id TEXT PRIMARY KEY, name TEXT NOT NULL, balance INTEGER NOT NULL "
                      "DEFAULT 0 CHECK(balance>=0)); INSERT INTO points VALUES('twitch:42','Ana',1);"),
              "");
    EXPECT_EQ(saved, "twitch:42,Ana,1");
    // The clock has not moved since the failure, so a second point can come only if the failed
    // attempt did not use up the minute. Otherwise the balance would stay at 1.
    ASSERT_TRUE(interactions_on_chat_event(ctx, chat("otra vez")));
    EXPECT_EQ(points(), "twitch:42|Ana|2");
}

}  // namespace vornalith::testing
