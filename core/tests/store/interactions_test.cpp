/*
 * Checks how a stored interaction is read from and written to JSON text, and how interactions are
 * listed with their votes. The first group works on text alone and compares exact error messages,
 * columns included. The second group seeds rows through a raw connection, because the listing
 * takes any JSON body that can hold a key and adds the ballot counts under "votes". One body that
 * cannot take that key makes the whole listing fail.
 */
#include "json/writer.hpp"
#include "store/interaction.hpp"
#include "store_fixture.hpp"

namespace vornalith::testing {

TEST(InteractionRecord, ReadingTheStoredText) {
    struct Case { const char* text; const char* outcome; };
    // A record may be an object with its keys in any order or an array of exactly seven values.
    // `result` may be absent from the object but not from the array. Error columns point at the
    // last character read: in {"id":null} the null ends at column 10, and the second "name" key is
    // refused at its closing quote, column 18, before its value is read. The two long integers
    // test the 64-bit range: the lowest value is accepted, and one above the highest is not.
    const Case cases[] = {
        {R"({"created_at":-5,"open":true,"options":["a","b"],"kind":"poll","name":"¿Cuál?","id":"x"})", "ok"},
        {R"(["x","n","poll",["a"],false,"a",1])", "ok"},
        {R"(["x","n","poll",["a"],false,null,1])", "ok"},
        {R"({"id":"x","name":"n","kind":"poll","options":[],"open":true})", "missing field `created_at` at line 1 column 60"},
        {R"({"id":"x","name":"n","kind":"k","options":[],"open":true,"created_at":1,"extra":1})",
         "unknown field `extra`, expected one of `id`, `name`, `kind`, `options`, `open`, `result`, `created_at` at line 1 column 79"},
        {R"({"name":"n","name":"n"})", "duplicate field `name` at line 1 column 18"},
        {R"({"result":null,"result":null})", "duplicate field `result` at line 1 column 23"},
        {R"(["x","n","poll",["a"],false,null])", "invalid length 6, expected struct Interaction with 7 elements at line 1 column 33"},
        {R"(["x","n","poll",["a"],false,null,1,2])", "trailing characters at line 1 column 36"},
        {R"({"id":"x","name":"n","kind":"k","options":[],"open":true,"created_at":1.0})",
         "invalid type: floating point `1.0`, expected i64 at line 1 column 73"},
        {R"({"id":"x","name":"n","kind":"k","options":[],"open":true,"created_at":"1"})",
         "invalid type: string \"1\", expected i64 at line 1 column 73"},
        {"  ", "EOF while parsing a value at line 1 column 2"},
        {R"({"id":null})", "invalid type: unit value, expected a string at line 1 column 10"},
        {R"({"id":"x","name":"n","kind":"k","options":[],"open":true,"created_at":1} {})",
         "trailing characters at line 1 column 74"},
        {R"({"id":"x","name":"n","kind":"k","options":[],"open":true,"created_at":9223372036854775808})",
         "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 89"},
        {R"({"id":"x","name":"n","kind":"k","options":[],"open":true,"created_at":-9223372036854775808})", "ok"},
        {R"({"id":"x","name":"n","kind":"k","options":[1],"open":true,"created_at":1})",
         "invalid type: integer `1`, expected a string at line 1 column 44"},
        {R"({"id":"x","name":"n","kind":"k","options":{},"open":true,"created_at":1})",
         "invalid type: map, expected a sequence at line 1 column 43"},
        {R"({"id":"x","name":"n","kind":"k","options":[],"open":"yes","created_at":1})",
         "invalid type: string \"yes\", expected a boolean at line 1 column 57"},
        {R"({"id":"x","name":"n","kind":"k","options":[],"open":true,"result":5,"created_at":1})",
         "invalid type: integer `5`, expected a string at line 1 column 67"},
        {"true", "invalid type: boolean `true`, expected struct Interaction at line 1 column 4"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {R"({"id":"x","name":"n","kind":"k","options":[],"open":true,"created_at":1)",
         "EOF while parsing an object at line 1 column 71"},
    };
    for (const auto& c : cases) {
        auto read = interaction_from_json(c.text);
        // A successful read is turned into the word "ok", so one column of the table serves both
        // outcomes.
        EXPECT_EQ(read ? std::string("ok") : read.error(), c.outcome) << c.text;
    }
    // An absent `result` reads as no value, the same as an explicit null.
    EXPECT_FALSE(interaction_from_json(R"({"id":"x","name":"n","kind":"k","options":[],"open":true,"created_at":1})")->result);
}

TEST(InteractionRecord, WritingInBothKeyOrders) {
    Interaction fresh{"id-1", "Encuesta", "poll", {"sí", "no"}, true, std::nullopt, 1700};
    // The direct writer keeps the declared field order. The route through a JSON value sorts the
    // keys, and both have to carry an empty `result` as null.
    EXPECT_EQ(interaction_to_json(fresh),
              R"({"id":"id-1","name":"Encuesta","kind":"poll","options":["sí","no"],"open":true,"result":null,"created_at":1700})");
    const std::string sorted = json::write(interaction_to_value(fresh));
    EXPECT_EQ(sorted,
              R"({"created_at":1700,"id":"id-1","kind":"poll","name":"Encuesta","open":true,"options":["sí","no"],"result":null})");
    // Text in sorted order reads back as an equal record, so either form can be stored.
    EXPECT_EQ(*interaction_from_json(sorted), fresh);
    // Field ids count from zero in declared order, so the last of the seven is 6. The names are
    // case-sensitive.
    EXPECT_EQ(*interaction_field_id("created_at"), 6u);
    EXPECT_FALSE(interaction_field_id("Id"));
}

using InteractionListTest = StoreTest;

TEST_F(InteractionListTest, NewestFirstWithTheirVotes) {
    EXPECT_TRUE(list_interactions(*store)->empty());
    RawDb raw(path());
    std::string sql = "BEGIN;";
    // Newest means last inserted, not highest id: as text, "i99" would sort after "i101". With 102
    // rows and a cap of 100, the listing runs from n=101 down to n=2.
    for (int i = 0; i < 102; ++i)
        sql += "INSERT INTO interactions VALUES('i" + std::to_string(i) + "','{\"n\":" + std::to_string(i) + "}');";
    sql += "INSERT INTO ballots VALUES('i101','u1',0),('i101','u2',1),('i101','u3',1),('i5','u1',2);";
    ASSERT_EQ(raw.exec(sql + "COMMIT;"), "");

    auto listed = list_interactions(*store);
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_EQ(listed->size(), 100u);
    // Three ballots fold into one entry per choice: one vote for 0 and two for 1. An interaction
    // without ballots still gets an empty list, so a reader can rely on the key.
    EXPECT_EQ(json::write(listed->front()), R"({"n":101,"votes":[{"choice":0,"count":1},{"choice":1,"count":2}]})");
    EXPECT_EQ(json::write((*listed)[1]), R"({"n":100,"votes":[]})");
    EXPECT_EQ(listed->back()["n"], 2);
}

TEST_F(InteractionListTest, EveryJsonBodyThatCanHoldAKeyGetsItsVotes) {
    struct Case { const char* body; const char* listed; };
    // A null body is treated as an empty object, and a body with spaces and unsorted keys comes
    // out compact and sorted, with "votes" in its sorted place.
    const Case cases[] = {
        {"{}", R"({"votes":[{"choice":3,"count":1}]})"},
        {"null", R"({"votes":[{"choice":3,"count":1}]})"},
        {R"( {"b":1,"a":[true]} )", R"({"a":[true],"b":1,"votes":[{"choice":3,"count":1}]})"},
    };
    for (const auto& c : cases) {
        // A database of its own per case keeps the listing at one row. It is declared before the
        // store, so the store is destroyed first.
        TempDir own;
        auto opened = open_store(own.file("vornalith.db"));
        ASSERT_TRUE(opened) << opened.error();
        {
            RawDb raw(own.file("vornalith.db"));
            ASSERT_EQ(raw.exec("INSERT INTO interactions VALUES('i'," + sql_text(c.body) +
                               "); INSERT INTO ballots VALUES('i','u',3);"),
                      "");
        }
        auto listed = list_interactions(**opened);
        ASSERT_TRUE(listed) << c.body << ": " << listed.error();
        ASSERT_EQ(listed->size(), 1u) << c.body;
        EXPECT_EQ(json::write(listed->front()), c.listed) << c.body;
    }
}

TEST_F(InteractionListTest, ABodyThatCannotTakeVotesFailsTheListing) {
    RawDb raw(path());
    // Both bodies pass the table's JSON check, but an array has no place for a "votes" key. The
    // good row 'a' is not returned on its own.
    ASSERT_EQ(raw.exec("INSERT INTO interactions VALUES('a','{}'),('b','[1]');"), "");
    EXPECT_EQ(list_interactions(*store).error(), "invalid type: sequence, expected a map");
    poison();
    // The same bad row is still there, so the busy message shows that the lock is tried before
    // bodies are read.
    EXPECT_EQ(list_interactions(*store).error(), "Base de datos ocupada");
}

}  // namespace vornalith::testing
