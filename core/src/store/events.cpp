// Events, the chat history with its cursor, and the chat identity of each source.
#include <array>

#include "json/writer.hpp"
#include "models/event.hpp"
#include "store/settings.hpp"
#include "store/store.hpp"

namespace vornalith {

namespace {

// An id that is already stored leaves the table unchanged, which record_event detects by the count
// of changed rows.
constexpr std::string_view kInsertEventSql = "INSERT OR IGNORE INTO events VALUES(?,?,?)";
// In SQLite, LIMIT -1 means no limit, so the subquery yields everything after the newest rows
// skipped by OFFSET. With a limit of 3 and times 10, 20, 30 and 40, the row at 10 is deleted.
constexpr std::string_view kTrimEventsSql =
    "DELETE FROM events WHERE id IN(SELECT id FROM events ORDER BY at DESC LIMIT -1 OFFSET ?)";
constexpr std::string_view kRecentEventsSql = "SELECT body FROM events ORDER BY at DESC LIMIT 200";
// Rows up to the cursor are hidden, not deleted. A missing cursor counts as 0 and hides nothing,
// and rowid settles the order of messages with equal times.
constexpr std::string_view kChatHistorySql =
    "SELECT body FROM events WHERE rowid > COALESCE((SELECT CAST(body AS INTEGER) FROM settings WHERE "
    "key='chat.history.cursor'),0) AND json_extract(body,'$.kind')='chat' ORDER BY at DESC,rowid DESC LIMIT 200";
constexpr std::string_view kHighestEventRowSql = "SELECT COALESCE(MAX(rowid),0) FROM events";
constexpr std::string_view kWriteCursorSql =
    "INSERT INTO settings VALUES('chat.history.cursor',?) ON CONFLICT(key) DO UPDATE SET body=excluded.body";

constexpr std::array<std::string_view, 3> kChatSources = {"twitch", "tiktok", "youtube"};
// Counted in bytes, not characters: 256 bytes pass and 257 are refused, so accented letters in
// UTF-8 use up the limit faster.
constexpr std::size_t kMaxIdentityBytes = 256;

// Every row decoded, or the first failure: no partial lists.
Result<std::vector<Event>> read_event_rows(store::Statement& rows) {
    std::vector<Event> out;
    while (true) {
        VORNALITH_TRY(bool row, rows.step());
        if (!row) return out;
        VORNALITH_TRY(std::string body, rows.text(0));
        VORNALITH_TRY(Event event, event_from_json(body));
        out.push_back(std::move(event));
    }
}

Result<std::vector<Event>> list_events(store::Connection& connection, std::string_view sql) {
    VORNALITH_TRY(auto rows, connection.prepare(sql));
    return read_event_rows(rows);
}

}  // namespace

namespace store {

// The cursor is bound as text; the CHECK on the body accepts its digits as a JSON number.
Status write_chat_history_cursor(Connection& connection, std::string_view cursor) {
    VORNALITH_TRY(Statement statement, connection.prepare(kWriteCursorSql));
    statement.bind(1, cursor);
    return statement.run();
}

}  // namespace store

// Returns true when the event was inserted and false when its id was already stored. Insertion and
// trimming share one transaction, so the table is not left above its limit by a failure between
// them.
Result<bool> Store::record_event(const Event& event) {
    VORNALITH_TRY_STATUS(validate_event(event));
    const std::string body = event_to_json(event);
    return with_connection([&](store::Connection& c) -> Result<bool> {
        VORNALITH_TRY(auto transaction, store::Transaction::begin(c));
        {
            VORNALITH_TRY(auto insert, c.prepare(kInsertEventSql));
            insert.bind(1, event.id).bind(2, body).bind(3, event.at);
            VORNALITH_TRY_STATUS(insert.run());
        }
        // Has to be read before the trim runs, as that statement would replace the count with its
        // own.
        if (c.changes() == 0) return false;  // already stored; the empty transaction rolls back
        {
            VORNALITH_TRY(auto trim, c.prepare(kTrimEventsSql));
            trim.bind(1, options_.event_limit);
            VORNALITH_TRY_STATUS(trim.run());
        }
        VORNALITH_TRY_STATUS(transaction.commit());
        return true;
    });
}

Result<std::vector<Event>> Store::recent_events() {
    return with_connection([&](store::Connection& c) { return list_events(c, kRecentEventsSql); });
}

Result<std::vector<Event>> Store::chat_history() {
    return with_connection([&](store::Connection& c) { return list_events(c, kChatHistorySql); });
}

// Starts the chat history afresh when a source's identity differs from the stored one, when none
// is stored yet, or when forced. Returns false if nothing had to change.
Result<bool> Store::reset_chat_for_identity(std::string_view source, std::string_view identity, bool force) {
    bool known = false;
    for (auto s : kChatSources) known = known || s == source;
    if (!known) return fail("Origen de chat inválido");
    if (identity.empty() || identity.size() > kMaxIdentityBytes) return fail("Identidad de chat inválida");
    const std::string key = "chat.identity." + std::string(source);
    // Stored and compared in its quoted JSON form, so both sides of the later comparison have the
    // same shape.
    const std::string new_body = json::quote(identity);

    return with_connection([&](store::Connection& c) -> Result<bool> {
        VORNALITH_TRY(auto transaction, store::Transaction::begin(c));
        VORNALITH_TRY(auto stored, store::read_setting_row(c, key));
        if (!force && stored && *stored == new_body) return false;
        std::int64_t highest = 0;
        {
            VORNALITH_TRY(auto query, c.prepare(kHighestEventRowSql));
            VORNALITH_TRY(bool row, query.step());
            if (!row) return fail(std::string(store::kNoRowsMessage));
            VORNALITH_TRY(highest, query.integer(0));
        }
        // If the highest rowid is 57, chat_history shows rows from 58 on. The cursor is shared, so
        // a reset for one source hides the earlier chat of all three; recent_events does not
        // consult it. Cursor and identity are committed together, otherwise a new identity could
        // be recorded without its reset.
        VORNALITH_TRY_STATUS(store::write_chat_history_cursor(c, std::to_string(highest)));
        VORNALITH_TRY_STATUS(store::upsert_setting_row(c, key, new_body));
        VORNALITH_TRY_STATUS(transaction.commit());
        return true;
    });
}

}  // namespace vornalith
