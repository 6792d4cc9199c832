/*
 * Checks what opening a database file does at each schema version, what the tables accept, how the
 * connection is set up, and how the store's lock turns operations away after a fault. The version
 * is kept in SQLite's user_version: 0 leads to creation, 1 is used as it stands, a higher one is
 * refused and a negative one is left alone. Raw connections prepare files and read them back,
 * while tests of per-connection settings borrow the store's own connection through its lock. That
 * lock has to be given up before a store operation is called.
 */
#include "store/store_testing.hpp"
#include "store/schema.hpp"

#include "json/value.hpp"
#include "store/voice_config.hpp"
#include "store_fixture.hpp"

namespace vornalith::testing {

namespace {

// Leaves out names that begin with "sqlite_", such as the indexes SQLite makes by itself for
// primary keys and UNIQUE columns, so the result holds only what the schema names. Sorting by type
// puts indexes before tables.
std::string schema_listing(RawDb& raw) {
    return raw.text("SELECT group_concat(type || ':' || name, ',') FROM (SELECT type, name FROM sqlite_schema "
                    "WHERE name NOT LIKE 'sqlite_%' ORDER BY type, name)");
}

}  // namespace

using SchemaTest = StoreTest;

TEST_F(SchemaTest, NewFileGetsVersionOneWithTenTablesAndTwoIndexes) {
    RawDb raw(path());
    EXPECT_EQ(raw.number("PRAGMA user_version"), 1);
    EXPECT_EQ(schema_listing(raw),
              "index:events_at,index:executions_at,table:assets,table:ballots,table:documents,table:events,"
              "table:executions,table:interactions,table:overlay_keys,table:permissions,table:points,table:settings");
    EXPECT_EQ(raw.text("SELECT sql FROM sqlite_schema WHERE name='events'"),
              "CREATE TABLE events(id TEXT PRIMARY KEY, body TEXT NOT NULL CHECK(json_valid(body)), at INTEGER NOT NULL)");
    // WAL mode is recorded in the file itself, so a separate connection can see it.
    EXPECT_EQ(raw.text("PRAGMA journal_mode"), "wal");
}

TEST_F(SchemaTest, EveryTableAndIndexKeepsItsCreateTextVerbatim) {
    struct Case { const char* name; const char* sql; };
    // SQLite keeps the CREATE text as it was written, so even a changed space in the schema shows
    // up as a difference here.
    const Case cases[] = {
        {"documents",
         "CREATE TABLE documents(bucket TEXT NOT NULL, id TEXT NOT NULL, body TEXT NOT NULL CHECK(json_valid(body)), "
         "updated_at INTEGER NOT NULL, PRIMARY KEY(bucket,id))"},
        {"events", "CREATE TABLE events(id TEXT PRIMARY KEY, body TEXT NOT NULL CHECK(json_valid(body)), at INTEGER NOT NULL)"},
        {"events_at", "CREATE INDEX events_at ON events(at DESC)"},
        {"settings", "CREATE TABLE settings(key TEXT PRIMARY KEY, body TEXT NOT NULL CHECK(json_valid(body)))"},
        {"permissions",
         "CREATE TABLE permissions(capability TEXT PRIMARY KEY, granted INTEGER NOT NULL DEFAULT 0 CHECK(granted IN(0,1)))"},
        {"overlay_keys", "CREATE TABLE overlay_keys(overlay_id TEXT PRIMARY KEY, read_key TEXT NOT NULL UNIQUE)"},
        {"executions",
         "CREATE TABLE executions(id TEXT PRIMARY KEY, rule_id TEXT NOT NULL, event_id TEXT NOT NULL, status TEXT NOT NULL, "
         "detail TEXT NOT NULL, at INTEGER NOT NULL)"},
        {"executions_at", "CREATE INDEX executions_at ON executions(at DESC)"},
        {"assets", "CREATE TABLE assets(id TEXT PRIMARY KEY, mime TEXT NOT NULL, body BLOB NOT NULL, name TEXT NOT NULL)"},
        {"points",
         "CREATE TABLE points(user_id TEXT PRIMARY KEY, name TEXT NOT NULL, balance INTEGER NOT NULL DEFAULT 0 "
         "CHECK(balance>=0))"},
        {"interactions", "CREATE TABLE interactions(id TEXT PRIMARY KEY, body TEXT NOT NULL CHECK(json_valid(body)))"},
        {"ballots",
         "CREATE TABLE ballots(interaction_id TEXT NOT NULL, user_id TEXT NOT NULL, choice INTEGER NOT NULL, "
         "PRIMARY KEY(interaction_id,user_id), FOREIGN KEY(interaction_id) REFERENCES interactions(id))"},
    };
    RawDb raw(path());
    for (const auto& c : cases)
        EXPECT_EQ(raw.text("SELECT sql FROM sqlite_schema WHERE name=" + sql_text(c.name)), c.sql) << c.name;
    // The lookups above go by name and would miss extra objects, so triggers and views are ruled
    // out separately.
    EXPECT_EQ(raw.number("SELECT count(*) FROM sqlite_schema WHERE type IN ('trigger','view')"), 0);
    // Defaults of the columns that have one.
    EXPECT_EQ(raw.exec("INSERT INTO permissions(capability) VALUES('obs.write');"
                       "INSERT INTO points(user_id,name) VALUES('u','n');"),
              "");
    EXPECT_EQ(raw.number("SELECT granted FROM permissions"), 0);
    EXPECT_EQ(raw.number("SELECT balance FROM points"), 0);
}

TEST_F(SchemaTest, ConstraintsOfVersionOneRefuseWhatTheyMust) {
    struct Case { const char* sql; const char* error; };
    // The rows run in order on one database and build on each other; an empty error means the
    // statement must succeed. The id 'd' is refused twice in 'rules' but accepted in 'alerts',
    // since the key is the pair of bucket and id. The ballots for 'i' need the interaction
    // inserted just before them, and 'j' has none.
    const Case cases[] = {
        {"INSERT INTO documents VALUES('rules','a','{}',NULL)", "NOT NULL constraint failed: documents.updated_at"},
        {"INSERT INTO documents VALUES('rules','a','{',1)", "CHECK constraint failed: json_valid(body)"},
        {"INSERT INTO documents VALUES('rules','d','{}',1)", ""},
        {"INSERT INTO documents VALUES('rules','d','[]',2)", "UNIQUE constraint failed: documents.bucket, documents.id"},
        {"INSERT INTO documents VALUES('alerts','d','{}',1)", ""},
        {"INSERT INTO events VALUES('e','x',1)", "CHECK constraint failed: json_valid(body)"},
        {"INSERT INTO permissions VALUES('obs.write',2)", "CHECK constraint failed: granted IN(0,1)"},
        {"INSERT INTO overlay_keys VALUES('o1','k')", ""},
        {"INSERT INTO overlay_keys VALUES('o2','k')", "UNIQUE constraint failed: overlay_keys.read_key"},
        {"INSERT INTO assets VALUES('a','image/png',NULL,'n')", "NOT NULL constraint failed: assets.body"},
        {"INSERT INTO interactions VALUES('i','{}')", ""},
        {"INSERT INTO ballots VALUES('i','u',0)", ""},
        {"INSERT INTO ballots VALUES('i','u',1)", "UNIQUE constraint failed: ballots.interaction_id, ballots.user_id"},
        {"INSERT INTO ballots VALUES('j','u',0)", "FOREIGN KEY constraint failed"},
    };
    // The store's own connection is used because SQLite enforces foreign keys per connection, so a
    // raw one could accept the last row.
    auto lock = StoreTesting::lock(*store);
    ASSERT_TRUE(lock);
    for (const auto& c : cases) {
        auto status = lock->connection().execute(c.sql);
        EXPECT_EQ(status ? std::string() : status.error(), c.error) << c.sql;
    }
}

TEST_F(SchemaTest, ReopeningVersionOneRunsNoBatch) {
    // The store is closed first, so that the marker table is already there when the file is opened
    // again.
    store.reset();
    {
        RawDb raw(path());
        ASSERT_EQ(raw.exec("CREATE TABLE marker(x)"), "");
    }
    RawDb raw(path());
    // SQLite raises this counter whenever the schema changes, so an equal value after the reopen
    // means that no table or index was created or dropped.
    const auto before = raw.number("PRAGMA schema_version");
    reopen();
    EXPECT_EQ(raw.number("PRAGMA schema_version"), before);
    EXPECT_EQ(raw.number("SELECT count(*) FROM sqlite_schema WHERE name='marker'"), 1);
}

TEST_F(SchemaTest, NewerVersionIsRefusedAndTheFileLeftUntouched) {
    // A rollback-journal file: switching it to WAL before the check would already change it.
    const std::string newer = dir.file("newer.db");
    {
        RawDb raw(newer);
        // Version 2 is one above the version a new file gets, the smallest that has to be refused.
        ASSERT_EQ(raw.exec("PRAGMA journal_mode=DELETE; CREATE TABLE t(x); PRAGMA user_version=2;"), "");
    }
    // Comparing whole files catches changes that no query would show, such as a rewritten header.
    const std::string before = read_file_bytes(newer);
    auto opened = open_store(newer, options());
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "Base de datos de una versión posterior");
    EXPECT_EQ(read_file_bytes(newer), before);
    EXPECT_FALSE(std::filesystem::exists(newer + "-wal"));
}

TEST_F(SchemaTest, NegativeVersionIsUsedWithoutCreatingAnything) {
    const std::string odd = dir.file("odd.db");
    {
        RawDb raw(odd);
        ASSERT_EQ(raw.exec("CREATE TABLE t(x); PRAGMA user_version=-3;"), "");
    }
    auto opened = open_store(odd, options());
    ASSERT_TRUE(opened) << opened.error();
    RawDb raw(odd);
    // The table made by the test is still alone: -3 is neither the 0 that starts creation nor
    // above 1, so the file opens as it is.
    EXPECT_EQ(raw.number("SELECT count(*) FROM sqlite_schema"), 1);
    EXPECT_EQ(raw.number("PRAGMA user_version"), -3);
    // Every operation then fails visibly with the engine's own text.
    auto setting = (*opened)->get_setting("x");
    ASSERT_FALSE(setting);
    EXPECT_EQ(setting.error(), "no such table: settings");
}

TEST_F(SchemaTest, FailedCreationLeavesVersionZeroAndTheNextOpenTriesAgain) {
    const std::string file = dir.file("blocked.db");
    {
        RawDb raw(file);
        // A table with a clashing name makes the creation fail, while the file still has version
        // 0.
        ASSERT_EQ(raw.exec("CREATE TABLE events(x)"), "");
    }
    auto opened = open_store(file, options());
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "table events already exists");
    {
        RawDb raw(file);
        EXPECT_EQ(raw.number("PRAGMA user_version"), 0);
        // No table of the failed creation may remain, or the next attempt would stop at that table
        // instead.
        EXPECT_EQ(raw.number("SELECT count(*) FROM sqlite_schema WHERE name='documents'"), 0);
        ASSERT_EQ(raw.exec("DROP TABLE events"), "");
    }
    // With the clash gone and the version still 0, the same file goes through the whole creation
    // again.
    auto again = open_store(file, options());
    ASSERT_TRUE(again) << again.error();
    RawDb raw(file);
    EXPECT_EQ(raw.number("PRAGMA user_version"), 1);
}

TEST_F(SchemaTest, OpenFailuresCarryTheEngineText) {
    // SQLite creates an absent file but not an absent directory.
    auto missing_dir = open_store(dir.file("absent/vornalith.db"), options());
    ASSERT_FALSE(missing_dir);
    EXPECT_EQ(missing_dir.error(), "unable to open database file");

    const std::string junk = dir.file("junk.db");
    // The temporary stream is closed at the end of this statement, so the bytes are on file before
    // the open. They lack the header that SQLite looks for.
    std::ofstream(junk) << std::string(4096, 'x');
    auto not_db = open_store(junk, options());
    ASSERT_FALSE(not_db);
    EXPECT_EQ(not_db.error(), "file is not a database");
}

TEST_F(SchemaTest, ForeignKeysAndChecksAreEnforcedOnTheStoreConnection) {
    auto lock = StoreTesting::lock(*store);
    ASSERT_TRUE(lock);
    // These three go through the store's connection and cover one foreign key and two CHECK rules;
    // the engine's message has to arrive unchanged.
    EXPECT_EQ(lock->connection().execute("INSERT INTO ballots VALUES('nope','u',0)").error(),
              "FOREIGN KEY constraint failed");
    EXPECT_EQ(lock->connection().execute("INSERT INTO settings VALUES('k','{not json')").error(),
              "CHECK constraint failed: json_valid(body)");
    EXPECT_EQ(lock->connection().execute("INSERT INTO points VALUES('u','n',-1)").error(),
              "CHECK constraint failed: balance>=0");
}

TEST_F(SchemaTest, TheConnectionWaitsForOtherWritersAndEnforcesForeignKeys) {
    auto lock = StoreTesting::lock(*store);
    ASSERT_TRUE(lock);
    auto pragma = [&](const char* sql) {
        auto statement = lock->connection().prepare(sql);
        EXPECT_TRUE(statement && *statement->step());
        return *statement->integer(0);
    };
    // In milliseconds: a statement that meets another connection's lock retries for up to three
    // seconds before it reports busy.
    EXPECT_EQ(pragma("PRAGMA busy_timeout"), 3000);
    EXPECT_EQ(pragma("PRAGMA foreign_keys"), 1);
}

TEST_F(SchemaTest, TheStatementCacheKeepsTheSixteenLatestStatements) {
    auto lock = StoreTesting::lock(*store);
    ASSERT_TRUE(lock);
    auto& c = lock->connection();
    auto prepared = [&] {
        int n = 0;
        // Walks the statements SQLite holds open on this connection, which includes idle ones in
        // the cache, so the cache size can be read from outside.
        for (sqlite3_stmt* s = sqlite3_next_stmt(c.handle(), nullptr); s; s = sqlite3_next_stmt(c.handle(), s)) ++n;
        return n;
    };
    // Twenty different texts go through, each handed back at the end of its turn, so four of them
    // have to be finalized to leave 16.
    for (int i = 0; i < 20; ++i) {
        auto statement = c.prepare("SELECT " + std::to_string(i));
        ASSERT_TRUE(statement && *statement->step());
        EXPECT_EQ(*statement->integer(0), i);
    }
    EXPECT_EQ(prepared(), 16);
    {
        // The same text borrowed twice at once gets two statements; both go back.
        auto first = c.prepare("SELECT 19");
        // The first borrower still has its statement in use, and sharing it would mix up their
        // rows and positions.
        auto second = c.prepare("SELECT 19");
        ASSERT_TRUE(first && second);
        EXPECT_TRUE(*first->step() && *second->step());
    }
    // Handing back both must not grow the cache past its limit: 16 - 1 + 2 would be 17, so one
    // statement has to go.
    EXPECT_EQ(prepared(), 16);
}

TEST_F(SchemaTest, ForeignKeysStayOnAfterReopen) {
    // Foreign key enforcement is not stored in the file, so each open has to switch it on again.
    reopen();
    auto lock = StoreTesting::lock(*store);
    ASSERT_TRUE(lock);
    EXPECT_FALSE(lock->connection().execute("INSERT INTO ballots VALUES('nope','u',0)"));
}

// ---- the lock ----

using StoreLockTest = StoreTest;

TEST_F(StoreLockTest, AFaultWhileHoldingTheLockPoisonsEveryLaterOperation) {
    // Written before the fault, so the last check can tell a refused write from one that went
    // through.
    ASSERT_TRUE(store->set_setting("a", 1));
    poison();
    EXPECT_EQ(StoreTesting::lock(*store).error(), "Base de datos ocupada");
    EXPECT_EQ(store->get_setting("a").error(), "Base de datos ocupada");
    EXPECT_EQ(store->set_setting("a", 2).error(), "Base de datos ocupada");
    EXPECT_EQ(store->recent_events().error(), "Base de datos ocupada");
    EXPECT_EQ(store->chat_history().error(), "Base de datos ocupada");
    EXPECT_EQ(store->list_executions().error(), "Base de datos ocupada");
    EXPECT_EQ(store->record_execution("r", "e", "ok", "d").error(), "Base de datos ocupada");
    EXPECT_EQ(store->reset_chat_for_identity("twitch", "me", true).error(), "Base de datos ocupada");
    EXPECT_EQ(store->list_assets().error(), "Base de datos ocupada");
    EXPECT_EQ(store->points_leaderboard().error(), "Base de datos ocupada");
    EXPECT_EQ(store->set_permission("obs.write", true).error(), "Base de datos ocupada");
    EXPECT_EQ(store->list_alerts().error(), "Base de datos ocupada");
    EXPECT_EQ(store->load_voice_config().error(), "Base de datos ocupada");
    EXPECT_EQ(store->overlay_read_key("x").error(), "Base de datos ocupada");
    // Even an empty import has to take the lock; it does not succeed early for want of work.
    EXPECT_EQ(store->import_documents({}).error(), "Base de datos ocupada");
    // Permission reads never fail: a busy store grants nothing.
    EXPECT_FALSE(store->permission_granted("obs.write"));
    EXPECT_EQ(store->permissions_map()["obs.write"], false);
    // Nothing was written by the refused operations.
    RawDb raw(path());
    // Read through a separate connection, because the store itself no longer answers. The value is
    // still 1, so the refused write of 2 left no trace.
    EXPECT_EQ(raw.text("SELECT body FROM settings WHERE key='a'"), "1");
}


TEST_F(StoreLockTest, AnOrdinaryFailureDoesNotPoison) {
    {
        // The block lets go of the lock before the store is used again. The failed statement comes
        // back as an ordinary error value, and the lock is released in the normal way, so the
        // later write still works.
        auto lock = StoreTesting::lock(*store);
        ASSERT_TRUE(lock);
        EXPECT_FALSE(lock->connection().execute("SELECT * FROM nowhere"));
    }
    EXPECT_FALSE(store->poisoned());
    EXPECT_TRUE(store->set_setting("a", 1));
}

}  // namespace vornalith::testing
