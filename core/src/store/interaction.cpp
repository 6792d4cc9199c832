/*
 * Stores interactions as JSON bodies and keeps the ballots and points that go with them in tables
 * of their own. Changes run through Store::change_interactions, which lends an InteractionRows to
 * a callback and commits only if the callback succeeds. The row methods therefore open no
 * transactions and leave atomicity to that caller. Listing takes the store's lock directly and
 * merges counted ballots into each body, so the tallies are computed at reading time and not
 * written back.
 */
#include "store/interaction.hpp"

#include <limits>

#include "json/reader.hpp"
#include "models/record_field_id.hpp"
#include "store/store.hpp"

namespace vornalith {

Result<Interaction> interaction_from_json(std::string_view text) { return json::decode_text<Interaction>(text); }
std::string interaction_to_json(const Interaction& interaction) { return json::encode_text(interaction); }
Json interaction_to_value(const Interaction& interaction) { return json::encode_value(interaction); }
Result<std::size_t> interaction_field_id(std::string_view key) { return record_field_id<Interaction>(key); }

// An aggregate without GROUP BY yields one row even for an empty table, so zero interactions gives
// 0 and a missing row is treated as a failure.
Result<std::int64_t> InteractionRows::count() {
    VORNALITH_TRY(auto rows, connection_.prepare("SELECT count(*) FROM interactions"));
    VORNALITH_TRY(bool row, rows.step());
    if (!row) return fail(std::string(store::kNoRowsMessage));
    return rows.integer(0);
}

Status InteractionRows::insert(std::string_view id, std::string_view body) {
    VORNALITH_TRY(auto insert, connection_.prepare("INSERT INTO interactions(id,body) VALUES(?,?)"));
    insert.bind(1, id).bind(2, body);
    return insert.run();
}

// Ordered by rowid, which replace_body leaves alone, so changing an interaction does not move it
// to the front.
Result<std::vector<StoredInteraction>> InteractionRows::newest_first() {
    VORNALITH_TRY(auto rows, connection_.prepare("SELECT id,body FROM interactions ORDER BY rowid DESC"));
    std::vector<StoredInteraction> out;
    while (true) {
        VORNALITH_TRY(bool row, rows.step());
        if (!row) return out;
        VORNALITH_TRY(std::string id, rows.text(0));
        VORNALITH_TRY(std::string body, rows.text(1));
        out.push_back({std::move(id), std::move(body)});
    }
}

Result<std::optional<std::string>> InteractionRows::body(std::string_view id) {
    VORNALITH_TRY(auto rows, connection_.prepare("SELECT body FROM interactions WHERE id=?"));
    rows.bind(1, id);
    VORNALITH_TRY(bool row, rows.step());
    if (!row) return std::optional<std::string>();
    VORNALITH_TRY(std::string body, rows.text(0));
    return std::optional<std::string>(std::move(body));
}

Status InteractionRows::replace_body(std::string_view id, std::string_view body) {
    VORNALITH_TRY(auto update, connection_.prepare("UPDATE interactions SET body=? WHERE id=?"));
    update.bind(1, body).bind(2, id);
    VORNALITH_TRY_STATUS(update.run());
    // The count covers matched rows, even when the new body equals the old one, so zero means that
    // no row has the id. It must be read right after the update.
    if (connection_.changes() == 0) return fail(std::string(store::kNoRowsMessage));
    return {};
}

// The conflict branch updates the existing row instead of replacing it, so its rowid stays and
// ballots() still lists a participant who changes their choice in the original place. Whether the
// choice fits the interaction's options is not checked here.
Status InteractionRows::put_ballot(std::string_view id, std::string_view participant, std::int64_t choice) {
    VORNALITH_TRY(auto put, connection_.prepare(
                                "INSERT INTO ballots(interaction_id,user_id,choice) VALUES(?,?,?) "
                                "ON CONFLICT(interaction_id,user_id) DO UPDATE SET choice=excluded.choice"));
    put.bind(1, id).bind(2, participant).bind(3, choice);
    return put.run();
}

// The left join keeps ballots of participants who have no points row; coalesce gives them an empty
// name, so the text read below never meets a null from the join.
Result<std::vector<StoredBallot>> InteractionRows::ballots(std::string_view id) {
    VORNALITH_TRY(auto rows, connection_.prepare(
                                 "SELECT b.user_id,b.choice,coalesce(p.name,'') FROM ballots b LEFT JOIN points p "
                                 "ON p.user_id=b.user_id WHERE b.interaction_id=? ORDER BY b.rowid"));
    rows.bind(1, id);
    std::vector<StoredBallot> out;
    while (true) {
        VORNALITH_TRY(bool row, rows.step());
        if (!row) return out;
        StoredBallot ballot;
        VORNALITH_TRY(ballot.participant, rows.text(0));
        VORNALITH_TRY(ballot.choice, rows.integer(1));
        VORNALITH_TRY(ballot.name, rows.text(2));
        out.push_back(std::move(ballot));
    }
}

// The third parameter is the largest 64-bit integer. A balance of 4 becomes 5, but one already at
// 9223372036854775807 stays there, since SQLite would turn the overflowing sum into a
// floating-point number. The name is refreshed in either case.
Status InteractionRows::add_point(std::string_view participant, std::string_view name) {
    VORNALITH_TRY(auto add, connection_.prepare(
                                "INSERT INTO points(user_id,name,balance) VALUES(?,?,1) ON CONFLICT(user_id) DO UPDATE "
                                "SET name=excluded.name,balance=CASE WHEN balance<? THEN balance+1 ELSE balance END"));
    add.bind(1, participant).bind(2, name).bind(3, std::numeric_limits<std::int64_t>::max());
    return add.run();
}

// Several row operations made in one callback succeed or fail together. The InteractionRows lives
// only for this call and refers to the borrowed connection, so the callback must not keep it.
Status Store::change_interactions(const std::function<Status(InteractionRows& rows)>& work) {
    return with_connection([&](store::Connection& c) -> Status {
        VORNALITH_TRY(auto transaction, store::Transaction::begin(c));
        InteractionRows rows(c);
        VORNALITH_TRY_STATUS(work(rows));
        return transaction.commit();
    });
}

Result<std::vector<Json>> list_interactions(Store& store) {
    // Held until the list is complete, because each interaction needs a second query on the same
    // connection while the outer statement is still being stepped.
    VORNALITH_TRY(auto lock, store.lock_store());
    auto& connection = lock.connection();
    VORNALITH_TRY(auto rows, connection.prepare("SELECT id,body FROM interactions ORDER BY rowid DESC LIMIT 100"));
    std::vector<Json> out;
    while (true) {
        VORNALITH_TRY(bool row, rows.step());
        if (!row) break;
        VORNALITH_TRY(std::string id, rows.text(0));
        VORNALITH_TRY(std::string body, rows.text(1));
        VORNALITH_TRY(Json value, json::parse_json(body));
        // Adding "votes" needs an object: a null body becomes one holding only the votes; any other
        // value that is not an object is refused rather than rewritten.
        if (value.is_null()) value = Json::object();
        if (!value.is_object())
            return fail("invalid type: " + json::describe_found(json::node_from_value(value)) + ", expected a map");

        // Run once per listed interaction. Ballots for choices 0, 0 and 2 give two entries, choice
        // 0 with count 2 and choice 2 with count 1; choice 1 gets no entry rather than a zero. No
        // ordering of the entries is requested.
        VORNALITH_TRY(auto ballots,
                      connection.prepare("SELECT choice,count(*) FROM ballots WHERE interaction_id=? GROUP BY choice"));
        ballots.bind(1, id);
        Json votes = Json::array();
        while (true) {
            VORNALITH_TRY(bool ballot, ballots.step());
            if (!ballot) break;
            VORNALITH_TRY(std::int64_t choice, ballots.integer(0));
            VORNALITH_TRY(std::int64_t count, ballots.integer(1));
            votes.push_back(Json{{"choice", choice}, {"count", count}});
        }
        // Replaces any "votes" key the stored body may hold. With no ballots it is an empty list,
        // so the key is present in each returned object.
        value["votes"] = std::move(votes);
        out.push_back(std::move(value));
    }
    return out;
}

}  // namespace vornalith
