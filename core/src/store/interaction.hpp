#pragma once
// The stored record of one poll, wheel, raffle or challenge (table "interactions") and the
// newest-first listing with its vote counts. The codecs check JSON shape and types only; the
// limits of the record belong to the interactions service.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "json/decode.hpp"
#include "json/value.hpp"
#include "store/connection.hpp"

namespace vornalith {

class Store;

struct Interaction {
    std::string id;
    std::string name;
    std::string kind;  // "poll", "wheel", "raffle" or "challenge" once validated
    std::vector<std::string> options;
    bool open = true;
    std::optional<std::string> result;  // none while open
    std::int64_t created_at = 0;        // milliseconds since 1970

    bool operator==(const Interaction&) const = default;
};

// The stored text: object (any key order, "result" may be absent) or the seven-element
// positional form; messages carry the position.
Result<Interaction> interaction_from_json(std::string_view text);
// Compact text in declared order: the stored body.
std::string interaction_to_json(const Interaction& interaction);
// Generic value (keys sorted when written).
Json interaction_to_value(const Interaction& interaction);
Result<std::size_t> interaction_field_id(std::string_view key);

// A stored interaction row: its id and its body as stored.
struct StoredInteraction {
    std::string id;
    std::string body;
};

// One participant's ballot, with the name the points table holds for that participant (empty
// when it has no row there).
struct StoredBallot {
    std::string participant;
    std::int64_t choice = 0;
    std::string name;
};

// The statements on the interactions, ballots and points tables, valid only inside
// Store::change_interactions (which holds the lock and the transaction).
class InteractionRows {
public:
    Result<std::int64_t> count();
    Status insert(std::string_view id, std::string_view body);
    // Every row, newest first.
    Result<std::vector<StoredInteraction>> newest_first();
    // The body of one row, none when no row has the id.
    Result<std::optional<std::string>> body(std::string_view id);
    Status replace_body(std::string_view id, std::string_view body);
    // Records the participant's ballot, replacing the one it had in that interaction.
    Status put_ballot(std::string_view id, std::string_view participant, std::int64_t choice);
    // In the order they were first cast.
    Result<std::vector<StoredBallot>> ballots(std::string_view id);
    // One point more for the participant (its row made at 1 when missing, the balance saturating),
    // and its name as given.
    Status add_point(std::string_view participant, std::string_view name);

private:
    friend class Store;
    explicit InteractionRows(store::Connection& connection) : connection_(connection) {}
    store::Connection& connection_;
};

// At most 100 stored interactions, newest first, each body with the key "votes" added: a list
// of {"choice", "count"}. A body that is not a JSON object fails the whole listing.
Result<std::vector<Json>> list_interactions(Store& store);

}  // namespace vornalith

template <>
struct vornalith::json::Record<vornalith::Interaction> {
    static constexpr std::string_view name = "Interaction";
    static constexpr std::string_view null_found = "unit value";  // how its reader reports a null
    static auto fields() {
        using I = vornalith::Interaction;
        return std::make_tuple(required("id", &I::id), required("name", &I::name), required("kind", &I::kind),
                               required("options", &I::options), required("open", &I::open),
                               optional("result", &I::result), required("created_at", &I::created_at));
    }
};
