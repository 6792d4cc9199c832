// Interactions (polls, wheels, raffles, challenges): "interaction.create", "interaction.enter",
// "interaction.finish".
#include <limits>

#include "app/core_runtime.hpp"
#include "interactions/interactions.hpp"
#include "ops/inputs.hpp"
#include "ops/op_table.hpp"
#include "store/store.hpp"

namespace vornalith {

namespace {

Result<Json> create_interaction_operation(Store& store, const Clock& clock, const Json& input) {
    VORNALITH_TRY(std::string_view name, input_text(input, "name"));
    VORNALITH_TRY(std::string_view kind, input_text(input, "kind"));
    // Missing options reach the decoder as null, and any error is the decoder's own, not "Falta el
    // campo".
    VORNALITH_TRY(auto options, input_record<std::vector<std::string>>(input, "options"));
    // The options are moved in; the name and kind are still views into the input, which outlives
    // this call.
    VORNALITH_TRY(Interaction created, create_interaction(store, name, kind, std::move(options), clock));
    return interaction_to_value(created);
}

// A JSON integer in the signed 64-bit range, else 0 (a fraction, a text, a missing value).
std::int64_t manual_choice(const Json& value) {
    // Tested before the signed case because an unsigned number also counts as an integer there,
    // and one above the signed maximum would not fit. 9223372036854775807 is kept,
    // 9223372036854775808 gives 0.
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max())
                   ? std::int64_t(value.get<std::uint64_t>())
                   : 0;
    // Reached by integers held as signed, such as -3, which pass through unchanged; no range is
    // checked here against the interaction's options.
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return 0;
}

// The id and the user are required, but the choice is not: a missing or malformed one is passed on
// as 0 instead of ending the call.
Result<Json> enter_interaction_operation(Store& store, const EventBus& events, const Json& input) {
    VORNALITH_TRY(std::string_view id, input_text(input, "id"));
    VORNALITH_TRY(std::string_view user, input_text(input, "user"));
    VORNALITH_TRY_STATUS(
        enter_interaction(store, id, manual_participant(user), manual_choice(input_field(input, "choice"))));
    return common_ending(events);
}

// The reply is the result text itself. Like the creation, this body publishes no "data.changed";
// only entering does.
Result<Json> finish_interaction_operation(Store& store, const Json& input) {
    VORNALITH_TRY(std::string_view id, input_text(input, "id"));
    VORNALITH_TRY(std::string result, finish_interaction(store, id));
    return Json(std::move(result));
}

}  // namespace

std::span<const OpEntry> interaction_operations() {
    static constexpr OpEntry entries[] = {
        {"interaction.create", sync_op<[](CoreRuntime& core, const Json& input) {
             // The clock is dereferenced without a check, so the context must hold one before this
             // operation runs.
             return create_interaction_operation(core.store(), *core.ctx.clock, input);
         }>},
        {"interaction.enter", sync_op<[](CoreRuntime& core, const Json& input) {
             return enter_interaction_operation(core.store(), core.events(), input);
         }>},
        {"interaction.finish", sync_op<[](CoreRuntime& core, const Json& input) {
             return finish_interaction_operation(core.store(), input);
         }>},
    };
    return entries;
}

}  // namespace vornalith
