#pragma once
// The store's thin layer over SQLite: one owned connection, statements borrowed from a cache of
// prepared statements, and transactions that roll back unless committed. Every error carries the
// engine's own text.
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace vornalith::store {

// The failure of a one-row query that found no row.
inline constexpr std::string_view kNoRowsMessage = "Query returned no rows";

class Connection;

// A prepared statement borrowed from the connection's cache. Binding errors are kept and
// reported by the first step. When it goes out of scope it is reset and handed back, so no
// finished or abandoned query keeps a read transaction open.
class Statement {
public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    Statement(const Statement&) = delete;
    ~Statement();

    // Parameters count from 1.
    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, std::int64_t number);
    Statement& bind_blob(int index, const std::vector<std::uint8_t>& bytes);

    // One step: true when a row is ready, false when the statement is done.
    Result<bool> step();
    // Steps until done, ignoring any rows.
    Status run();

    // Column readers of the current row; a value of another storage class is a type error
    // ("Invalid column type Integer at index: 0, name: body").
    Result<std::string> text(int column) const;
    Result<std::int64_t> integer(int column) const;
    Result<std::vector<std::uint8_t>> blob(int column) const;
    bool is_integer(int column) const;

private:
    friend class Connection;
    Statement(Connection* owner, std::string sql, sqlite3_stmt* handle);
    Error type_error(int column) const;

    Connection* owner_;
    std::string sql_;
    sqlite3_stmt* handle_;
    std::string bind_error_;
};

class Connection {
public:
    static constexpr std::size_t kStatementCacheSize = 16;
    static constexpr int kBusyTimeoutMs = 3000;

    // Opens read-write, creating the file when missing, URI names accepted, without the engine's
    // own mutex (the store's lock serialises every use); busy timeout and foreign keys on.
    static Result<std::unique_ptr<Connection>> open(const std::string& path);

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    // A statement from the cache, or freshly prepared when it is not there.
    Result<Statement> prepare(std::string_view sql);
    // Runs a batch of statements without binding (transaction control, the schema).
    Status execute(std::string_view sql);

    std::int64_t changes() const;
    bool in_transaction() const;
    // The engine's text of its latest error on this connection.
    Error last_error() const;
    // The raw handle, for callers of lock_store that need the engine directly.
    sqlite3* handle() const { return db_; }

private:
    friend class Statement;
    explicit Connection(sqlite3* db) : db_(db) {}
    void give_back(std::string sql, sqlite3_stmt* handle);

    sqlite3* db_;
    // Most recently used first.
    std::list<std::pair<std::string, sqlite3_stmt*>> cache_;
};

// "BEGIN DEFERRED" ... "COMMIT"; a transaction that is not committed is rolled back when it goes
// out of scope (also while an exception unwinds).
class Transaction {
public:
    static Result<Transaction> begin(Connection& connection);
    Transaction(Transaction&& other) noexcept : connection_(std::exchange(other.connection_, nullptr)) {}
    Transaction& operator=(Transaction&&) = delete;
    ~Transaction();

    // On failure the transaction is rolled back when still open and the COMMIT error returned.
    Status commit();

private:
    explicit Transaction(Connection& connection) : connection_(&connection) {}
    void rollback();

    Connection* connection_;
};

}  // namespace vornalith::store
