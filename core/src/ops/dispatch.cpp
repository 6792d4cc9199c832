// The dispatcher: the category tables joined once into one table, indexed by name length.
#include "ops/dispatch.hpp"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ops/inputs.hpp"

namespace vornalith {

namespace {

// A longer name in any category table aborts the process when the index is built, so raise this
// before adding one.
constexpr std::size_t kMaxNameLength = 23;

using Category = std::span<const OpEntry> (*)();

// A category is reachable only if it is listed here; the order is also the order of
// `operation_table`.
constexpr Category kCategories[] = {
    store_operations,       preference_operations, asset_operations, overlay_operations, templates_operations,
    automation_operations,  obs_operations,        voice_operations, bot_operations,     interaction_operations,
    twitch_operations,      youtube_operations,    tiktok_operations, account_operations,
};

// The joined table, with its entries grouped by name length: the entries of length n are
// entries[order[begin[n]]] ... entries[order[begin[n + 1] - 1]].
struct OperationIndex {
    std::vector<OpEntry> entries;
    // Two slots more than the longest length: lengths run from 0 to 23, and begin[24] closes the
    // group of length 23.
    std::array<std::size_t, kMaxNameLength + 2> begin{};
    std::vector<std::size_t> order;
};

// A malformed table is a programming error that every test of the dispatcher meets at once.
[[noreturn]] void bad_table() { std::abort(); }

// A counting sort by name length. With names of lengths 8, 13 and 8, begin[8] is 0, begin[9] to
// begin[13] are 2, begin[14] onwards is 3, and order becomes 0, 2, 1.
OperationIndex build_index() {
    OperationIndex index;
    for (Category category : kCategories)
        for (const OpEntry& entry : category()) index.entries.push_back(entry);
    std::array<std::size_t, kMaxNameLength + 2> count{};
    for (std::size_t i = 0; i < index.entries.size(); ++i) {
        const std::string_view name = index.entries[i].name;
        if (name.empty() || name.size() > kMaxNameLength) bad_table();
        // Compares each name with all earlier ones; the quadratic cost is paid once per process.
        for (std::size_t j = 0; j < i; ++j)
            if (index.entries[j].name == name) bad_table();
        ++count[name.size()];
    }
    for (std::size_t n = 1; n < index.begin.size(); ++n) index.begin[n] = index.begin[n - 1] + count[n - 1];
    // A copy to advance while placing entries; `begin` itself must keep the group starts for the
    // lookups.
    auto next = index.begin;
    index.order.resize(index.entries.size());
    for (std::size_t i = 0; i < index.entries.size(); ++i) index.order[next[index.entries[i].name.size()]++] = i;
    return index;
}

const OperationIndex& operation_index() {
    // Built on the first call, once even if threads race, and constant afterwards, so pointers and
    // spans into it stay valid.
    static const OperationIndex index = build_index();
    return index;
}

Task<Result<Json>> refuse_operation() { co_return fail(std::string(kOperationNotAllowed)); }

}  // namespace

std::span<const OpEntry> operation_table() { return operation_index().entries; }

const OpEntry* find_operation(std::string_view op) {
    // Also keeps begin[op.size() + 1] inside the array.
    if (op.empty() || op.size() > kMaxNameLength) return nullptr;
    const OperationIndex& index = operation_index();
    for (std::size_t i = index.begin[op.size()]; i < index.begin[op.size() + 1]; ++i) {
        const OpEntry& entry = index.entries[index.order[i]];
        if (entry.name == op) return &entry;
    }
    return nullptr;
}

Task<Result<Json>> dispatch_app_command(CoreRuntime& core, std::string_view op, Json input) {
    const OpEntry* entry = find_operation(op);
    if (!entry || !entry->handler) return refuse_operation();
    // The handler gets the input but not `op`, which is why the name need not outlive this call.
    return entry->handler(core, std::move(input));
}

}  // namespace vornalith
