// The viewers' points balances, read as a leaderboard (the interactions write them).
#include "store/store.hpp"

namespace vornalith {

// The query sorts by balance alone, so viewers with equal balances come in no fixed order, also at
// the cut after 100 rows.
Result<std::vector<Json>> Store::points_leaderboard() {
    return with_connection([&](store::Connection& c) -> Result<std::vector<Json>> {
        VORNALITH_TRY(auto rows, c.prepare("SELECT user_id,name,balance FROM points ORDER BY balance DESC LIMIT 100"));
        std::vector<Json> out;
        while (true) {
            VORNALITH_TRY(bool row, rows.step());
            // An empty table returns an empty vector here; a failing step or column read drops the
            // rows gathered so far.
            if (!row) return out;
            VORNALITH_TRY(std::string id, rows.text(0));
            VORNALITH_TRY(std::string name, rows.text(1));
            VORNALITH_TRY(std::int64_t balance, rows.integer(2));
            out.push_back(Json{{"id", id}, {"name", name}, {"balance", balance}});
        }
    });
}

}  // namespace vornalith
