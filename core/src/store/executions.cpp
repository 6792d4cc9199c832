// The execution log of the automation engine and the chat bot.
#include "store/store.hpp"

namespace vornalith {

namespace {

constexpr std::string_view kInsertExecutionSql = "INSERT INTO executions VALUES(?,?,?,?,?,?)";
// Keeps the newest rows up to the bound limit: with a limit of 2 and times 5, 6 and 7, the
// subquery skips 7 and 6, and 5 is deleted.
constexpr std::string_view kTrimExecutionsSql =
    "DELETE FROM executions WHERE id IN(SELECT id FROM executions ORDER BY at DESC LIMIT -1 OFFSET ?)";
constexpr std::string_view kListExecutionsSql =
    "SELECT id,rule_id,event_id,status,detail,at FROM executions ORDER BY at DESC LIMIT 100";

// Reads columns by position, so the names here must follow the order of kListExecutionsSql: five
// texts at 0 to 4, then the integer time at 5. A row that cannot be read fails the whole list.
Result<std::vector<Json>> read_execution_rows(store::Statement& rows) {
    static constexpr std::string_view kTextColumns[] = {"id", "rule_id", "event_id", "status", "detail"};
    std::vector<Json> out;
    while (true) {
        VORNALITH_TRY(bool row, rows.step());
        if (!row) return out;
        Json record = Json::object();
        for (int i = 0; i < 5; ++i) {
            VORNALITH_TRY(std::string text, rows.text(i));
            record[std::string(kTextColumns[i])] = std::move(text);
        }
        VORNALITH_TRY(std::int64_t at, rows.integer(5));
        record["at"] = at;
        out.push_back(std::move(record));
    }
}

}  // namespace

// Adds one log row and trims the log in the same transaction, so a failed trim also undoes the
// insertion. The id and time are made here, not by the caller.
Status Store::record_execution(std::string_view rule_id, std::string_view event_id, std::string_view status,
                               std::string_view detail) {
    return with_connection([&](store::Connection& c) -> Status {
        VORNALITH_TRY(std::string id, options_.new_uuid());
        const std::int64_t at = options_.clock->now_ms();
        VORNALITH_TRY(auto transaction, store::Transaction::begin(c));
        {
            VORNALITH_TRY(auto insert, c.prepare(kInsertExecutionSql));
            insert.bind(1, id).bind(2, rule_id).bind(3, event_id).bind(4, status).bind(5, detail).bind(6, at);
            VORNALITH_TRY_STATUS(insert.run());
        }
        {
            VORNALITH_TRY(auto trim, c.prepare(kTrimExecutionsSql));
            trim.bind(1, options_.execution_limit);
            VORNALITH_TRY_STATUS(trim.run());
        }
        // The commit's own status is the result, so success means the row was committed.
        return transaction.commit();
    });
}

// Returns at most 100 records, however many the execution limit keeps.
Result<std::vector<Json>> Store::list_executions() {
    return with_connection([&](store::Connection& c) -> Result<std::vector<Json>> {
        VORNALITH_TRY(auto rows, c.prepare(kListExecutionsSql));
        return read_execution_rows(rows);
    });
}

}  // namespace vornalith
