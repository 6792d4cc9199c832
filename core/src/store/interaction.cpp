#include "store/interaction.hpp"

#include "json/reader.hpp"
#include "models/record_field_id.hpp"
#include "store/store.hpp"

namespace vornalith {

Result<Interaction> interaction_from_json(std::string_view text) { return json::decode_text<Interaction>(text); }
std::string interaction_to_json(const Interaction& interaction) { return json::encode_text(interaction); }
Json interaction_to_value(const Interaction& interaction) { return json::encode_value(interaction); }
Result<std::size_t> interaction_field_id(std::string_view key) { return record_field_id<Interaction>(key); }

Result<std::vector<Json>> list_interactions(Store& store) {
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
        value["votes"] = std::move(votes);
        out.push_back(std::move(value));
    }
    return out;
}

}  // namespace vornalith
