/*
 * Creates the tables of a new database and reads the version number that tells whether they are
 * there. open_store reads the version first and runs create_schema only when it is 0, because the
 * CREATE statements have no IF NOT EXISTS and fail on a file that already holds the tables.
 */
#include "store/schema.hpp"

namespace vornalith::store {

// The CHECK clauses make the engine itself refuse malformed JSON bodies, a negative balance and a
// granted value other than 0 or 1. The two-column key of ballots allows one row per user in each
// interaction.
const std::string_view kSchemaBatch =
    "PRAGMA foreign_keys = ON;\n"
    "CREATE TABLE documents(bucket TEXT NOT NULL, id TEXT NOT NULL, body TEXT NOT NULL CHECK(json_valid(body)), "
    "updated_at INTEGER NOT NULL, PRIMARY KEY(bucket,id));\n"
    "CREATE TABLE events(id TEXT PRIMARY KEY, body TEXT NOT NULL CHECK(json_valid(body)), at INTEGER NOT NULL);\n"
    "CREATE INDEX events_at ON events(at DESC);\n"
    "CREATE TABLE settings(key TEXT PRIMARY KEY, body TEXT NOT NULL CHECK(json_valid(body)));\n"
    "CREATE TABLE permissions(capability TEXT PRIMARY KEY, granted INTEGER NOT NULL DEFAULT 0 CHECK(granted IN(0,1)));\n"
    "CREATE TABLE overlay_keys(overlay_id TEXT PRIMARY KEY, read_key TEXT NOT NULL UNIQUE);\n"
    "CREATE TABLE executions(id TEXT PRIMARY KEY, rule_id TEXT NOT NULL, event_id TEXT NOT NULL, status TEXT NOT NULL, "
    "detail TEXT NOT NULL, at INTEGER NOT NULL);\n"
    "CREATE INDEX executions_at ON executions(at DESC);\n"
    "CREATE TABLE assets(id TEXT PRIMARY KEY, mime TEXT NOT NULL, body BLOB NOT NULL, name TEXT NOT NULL);\n"
    "CREATE TABLE points(user_id TEXT PRIMARY KEY, name TEXT NOT NULL, balance INTEGER NOT NULL DEFAULT 0 "
    "CHECK(balance>=0));\n"
    "CREATE TABLE interactions(id TEXT PRIMARY KEY, body TEXT NOT NULL CHECK(json_valid(body)));\n"
    "CREATE TABLE ballots(interaction_id TEXT NOT NULL, user_id TEXT NOT NULL, choice INTEGER NOT NULL, "
    "PRIMARY KEY(interaction_id,user_id), FOREIGN KEY(interaction_id) REFERENCES interactions(id));\n"
    "PRAGMA user_version=1;\n";

Result<std::int32_t> read_schema_version(Connection& connection) {
    VORNALITH_TRY(Statement statement, connection.prepare("PRAGMA user_version"));
    VORNALITH_TRY(bool row, statement.step());
    if (!row) return fail(std::string(kNoRowsMessage));
    VORNALITH_TRY(std::int64_t version, statement.integer(0));
    // SQLite keeps user_version as a signed 32-bit number, so the narrowing loses nothing.
    return std::int32_t(version);
}

Status create_schema(Connection& connection) {
    VORNALITH_TRY(Transaction transaction, Transaction::begin(connection));
    // The batch sets user_version inside the same transaction, so the tables and version 1 appear
    // together or not at all.
    VORNALITH_TRY_STATUS(connection.execute(kSchemaBatch));
    return transaction.commit();
}

}  // namespace vornalith::store
