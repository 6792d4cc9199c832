/*
 * Lends prepared SQLite statements out of a small cache and takes them back when they go out of
 * scope. Connection::prepare removes a cached entry or compiles a new one; Statement binds and
 * steps the borrowed handle, then gives it back through a raw owner pointer, so it must end before
 * its Connection. Transaction holds the same kind of pointer and sends its BEGIN, COMMIT and
 * ROLLBACK through execute. Nothing here takes a lock, so callers must serialise their use of a
 * connection.
 */
#include "store/connection.hpp"

#include <sqlite3.h>

namespace vornalith::store {

namespace {

std::string_view storage_class_name(int type) {
    switch (type) {
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    case SQLITE_BLOB: return "Blob";
    default: return "Null";
    }
}

}  // namespace

// ---- Statement ----

Statement::Statement(Connection* owner, std::string sql, sqlite3_stmt* handle)
    : owner_(owner), sql_(std::move(sql)), handle_(handle) {}

// The source's handle becomes null, so its destructor returns nothing; otherwise the same handle
// would enter the cache twice.
Statement::Statement(Statement&& other) noexcept
    : owner_(other.owner_), sql_(std::move(other.sql_)), handle_(std::exchange(other.handle_, nullptr)),
      bind_error_(std::move(other.bind_error_)) {}

Statement::~Statement() {
    if (!handle_) return;
    // The return value repeats the failure of the last step, which step() has already reported.
    sqlite3_reset(handle_);
    // A reset keeps the bound values, so without this the next borrower would inherit them.
    sqlite3_clear_bindings(handle_);
    owner_->give_back(std::move(sql_), handle_);
}

Statement& Statement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes the engine copy the bytes, so the caller's text may go away before
    // the first step.
    int rc = sqlite3_bind_text64(handle_, index, text.data(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
    // The first failure is kept; later ones in a bind chain do not replace it.
    if (rc != SQLITE_OK && bind_error_.empty()) bind_error_ = sqlite3_errstr(rc);
    return *this;
}

Statement& Statement::bind(int index, std::int64_t number) {
    int rc = sqlite3_bind_int64(handle_, index, sqlite3_int64(number));
    if (rc != SQLITE_OK && bind_error_.empty()) bind_error_ = sqlite3_errstr(rc);
    return *this;
}

Statement& Statement::bind_blob(int index, const std::vector<std::uint8_t>& bytes) {
    // A zero-length blob must still be a blob, not null, so never pass a null pointer.
    static const std::uint8_t kEmpty = 0;
    const void* data = bytes.empty() ? &kEmpty : bytes.data();
    int rc = sqlite3_bind_blob64(handle_, index, data, sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK && bind_error_.empty()) bind_error_ = sqlite3_errstr(rc);
    return *this;
}

Result<bool> Statement::step() {
    // Keeps the engine from running a statement with a parameter missing. The error lasts as long
    // as this Statement, not the cached handle.
    if (!bind_error_.empty()) return fail(bind_error_);
    int rc = sqlite3_step(handle_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return owner_->last_error();
}

Status Statement::run() {
    while (true) {
        VORNALITH_TRY(bool row, step());
        if (!row) return {};
    }
}

Error Statement::type_error(int column) const {
    const char* name = sqlite3_column_name(handle_, column);
    return fail("Invalid column type " + std::string(storage_class_name(sqlite3_column_type(handle_, column))) +
                " at index: " + std::to_string(column) + ", name: " + (name ? name : ""));
}

Result<std::string> Statement::text(int column) const {
    // Tested before the read, because sqlite3_column_text would convert a number to text instead
    // of failing.
    if (sqlite3_column_type(handle_, column) != SQLITE_TEXT) return type_error(column);
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(handle_, column));
    // Asked for after sqlite3_column_text, so it is the size of the UTF-8 form; using it keeps
    // embedded zero bytes.
    int size = sqlite3_column_bytes(handle_, column);
    return std::string(data ? data : "", std::size_t(size));
}

Result<std::int64_t> Statement::integer(int column) const {
    if (sqlite3_column_type(handle_, column) != SQLITE_INTEGER) return type_error(column);
    return std::int64_t(sqlite3_column_int64(handle_, column));
}

bool Statement::is_integer(int column) const { return sqlite3_column_type(handle_, column) == SQLITE_INTEGER; }

Result<std::vector<std::uint8_t>> Statement::blob(int column) const {
    if (sqlite3_column_type(handle_, column) != SQLITE_BLOB) return type_error(column);
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(handle_, column));
    int size = sqlite3_column_bytes(handle_, column);
    // SQLite returns a null pointer for a zero-length blob.
    if (!data || size <= 0) return std::vector<std::uint8_t>{};
    return std::vector<std::uint8_t>(data, data + size);
}

// ---- Connection ----

Result<std::unique_ptr<Connection>> Connection::open(const std::string& path) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle, which holds the message and must be closed
        // after reading it. Closing a null handle does nothing.
        std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        return fail(message);
    }
    std::unique_ptr<Connection> connection(new Connection(db));
    sqlite3_extended_result_codes(db, 0);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // Debian's engine starts connections with enforcement off; the pragma only takes effect
    // outside a transaction, so it runs here, before anything else.
    VORNALITH_TRY_STATUS(connection->execute("PRAGMA foreign_keys = ON;"));
    return connection;
}

Connection::~Connection() {
    for (auto& [sql, handle] : cache_) sqlite3_finalize(handle);
    sqlite3_close_v2(db_);
}

Result<Statement> Connection::prepare(std::string_view sql) {
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
        if (it->first == sql) {
            // The entry leaves the cache while it is borrowed, so preparing the same text again
            // meanwhile compiles a second handle instead of sharing one cursor.
            Statement statement(this, std::move(it->first), it->second);
            cache_.erase(it);
            return statement;
        }
    }
    sqlite3_stmt* handle = nullptr;
    // With no tail pointer, text after the first statement is silently left out; batches belong in
    // execute.
    int rc = sqlite3_prepare_v3(db_, sql.data(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &handle, nullptr);
    if (rc != SQLITE_OK) return last_error();
    if (!handle) return fail("not an SQL statement");  // empty text or only a comment
    return Statement(this, std::string(sql), handle);
}

// Returned handles go to the front and the back is evicted: with 16 cached, a 17th finalizes the
// one returned longest ago.
void Connection::give_back(std::string sql, sqlite3_stmt* handle) {
    cache_.emplace_front(std::move(sql), handle);
    while (cache_.size() > kStatementCacheSize) {
        sqlite3_finalize(cache_.back().second);
        cache_.pop_back();
    }
}

Status Connection::execute(std::string_view sql) {
    // sqlite3_exec needs a terminated string, which a string_view does not promise.
    std::string text(sql);
    char* message = nullptr;
    int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
    if (rc == SQLITE_OK) return {};
    std::string out = message ? message : sqlite3_errstr(rc);
    // The message belongs to SQLite's allocator, so it is copied first and released here; null is
    // accepted.
    sqlite3_free(message);
    return fail(out);
}

std::int64_t Connection::changes() const { return sqlite3_changes64(db_); }

bool Connection::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

Error Connection::last_error() const { return fail(sqlite3_errmsg(db_)); }

// ---- Transaction ----

Result<Transaction> Transaction::begin(Connection& connection) {
    // A deferred transaction takes no lock until its first read or write, so a busy database may
    // show up at a later step, not here.
    VORNALITH_TRY_STATUS(connection.execute("BEGIN DEFERRED"));
    return Transaction(connection);
}

Transaction::~Transaction() {
    // The pointer is null after a commit, a rollback or a move, and then nothing is left to undo.
    if (connection_) rollback();
}

void Transaction::rollback() {
    // A failed rollback leaves nothing to do: the engine has already ended the transaction.
    if (connection_->in_transaction()) (void)connection_->execute("ROLLBACK");
    connection_ = nullptr;
}

// Call at most once: success and failure both clear connection_, which this line dereferences.
Status Transaction::commit() {
    Status status = connection_->execute("COMMIT");
    if (!status) {
        // A COMMIT refused as busy leaves the transaction open. The status already holds that
        // error's text, so the ROLLBACK cannot replace it.
        rollback();
        return status;
    }
    connection_ = nullptr;
    return {};
}

}  // namespace vornalith::store
