// The operation table: every op name the page may send, with its handler. Wiring an op is giving
// its line a handler; a null handler answers "Operación no permitida" like an unknown name.
#include <array>
#include <cstdint>
#include <iterator>

#include "commands/asset_ops.hpp"
#include "commands/automation_ops.hpp"
#include "commands/dispatch.hpp"
#include "ops/inputs.hpp"
#include "commands/obs_ops.hpp"
#include "commands/overlay_ops.hpp"
#include "commands/store_ops.hpp"
#include "commands/templates_ops.hpp"
#include "overlay/overlay_ops.hpp"

namespace vornalith {

namespace {

// Entries may stand in any order, because lookup goes through kByLength, which is built from this
// array at compile time. A new name must be unique and keep to the length limit, or the build
// stops at the assertions below.
constexpr OpEntry kOperations[] = {
    // Store, documents, assets, preferences, permissions and overlay keys
    {"snapshot", sync_op<op_snapshot>},
    {"document.save", sync_op<op_document_save>},
    {"document.delete", sync_op<op_document_delete>},
    {"permission.set", sync_op<op_permission_set>},
    {"asset.import", sync_op<op_asset_import>},
    {"asset.preview", sync_op<op_asset_preview>},
    {"preferences.save", sync_op<op_preferences_save>},
    {"overlay.url", sync_op<overlay_url_operation>},
    {"overlay.open", sync_op<op_overlay_open>},
    {"overlay.rotate", sync_op<overlay_rotate_operation>},
    // Templates file
    {"templates.export", sync_op<op_templates_export>},
    {"templates.import", sync_op<op_templates_import>},
    // Automation and OBS
    {"alert.test", sync_op<op_alert_test>},
    {"event.simulate", sync_op<op_event_simulate>},
    {"rule.simulate", sync_op<op_rule_simulate>},
    {"rule.cancel", sync_op<op_rule_cancel>},
    {"obs.connect", op_obs_connect},
    {"obs.disconnect", sync_op<op_obs_disconnect>},
    {"obs.request", op_obs_request},
    // Voice, chat bot and interactions
    {"voice.save", nullptr},
    {"voice.render", nullptr},
    {"voice.catalog", nullptr},
    {"bot.save", nullptr},
    {"interaction.create", nullptr},
    {"interaction.enter", nullptr},
    {"interaction.finish", nullptr},
    // Twitch
    {"twitch.authorize", nullptr},
    {"twitch.resume", nullptr},
    {"twitch.disconnect", nullptr},
    {"twitch.send", nullptr},
    {"twitch.query", nullptr},
    // YouTube and TikTok
    {"youtube.authorize", nullptr},
    {"youtube.broadcasts", nullptr},
    {"youtube.messages", nullptr},
    {"youtube.disconnect", nullptr},
    {"tiktok.connect", nullptr},
    {"tiktok.disconnect", nullptr},
    // Account and profile
    {"account.login", nullptr},
    {"account.register", nullptr},
    {"account.logout", nullptr},
    {"account.status", nullptr},
    {"account.verify", nullptr},
    {"account.config", nullptr},
    {"account.orders", nullptr},
    {"account.billing", nullptr},
    {"account.backups", nullptr},
    {"account.backup", nullptr},
    {"account.backup.delete", nullptr},
    {"account.backup.download", nullptr},
    {"profile.get", nullptr},
    {"profile.save", nullptr},
};

constexpr std::size_t kOperationCount = std::size(kOperations);
// Reached exactly by "account.backup.download". A longer name needs this raised, along with the
// text of the assertion that quotes it.
constexpr std::size_t kMaxNameLength = 23;

// The table's entries grouped by name length: the entries of length n are
// kOperations[order[begin[n]]] ... kOperations[order[begin[n + 1] - 1]].
struct LengthIndex {
    // Lookup reads begin[n + 1] as the end of group n, so the longest length needs one slot more,
    // and length 0 takes another.
    std::array<std::uint8_t, kMaxNameLength + 2> begin{};
    // Positions are kept in one byte, which limits the table to 255 entries.
    std::array<std::uint8_t, kOperationCount> order{};
};

// A counting sort by name length. The shortest names have 8 bytes, "snapshot" (entry 0) and
// "bot.save" (entry 22), so begin[8] is 0, begin[9] is 2, and order starts with 0, 22. No name has
// 9 bytes, so begin[10] is 2 as well and that group is empty.
constexpr LengthIndex make_length_index() {
    LengthIndex index;
    std::array<std::uint8_t, kMaxNameLength + 2> count{};
    for (const auto& entry : kOperations) ++count[entry.name.size()];
    for (std::size_t n = 1; n < index.begin.size(); ++n) index.begin[n] = std::uint8_t(index.begin[n - 1] + count[n - 1]);
    // A copy serves as the write cursors, since begin itself must keep the start of each group.
    auto next = index.begin;
    for (std::size_t i = 0; i < kOperationCount; ++i) index.order[next[kOperations[i].name.size()]++] = std::uint8_t(i);
    return index;
}

constexpr bool names_fit() {
    for (const auto& entry : kOperations)
        if (entry.name.empty() || entry.name.size() > kMaxNameLength) return false;
    return true;
}

constexpr bool names_unique() {
    for (std::size_t i = 0; i < kOperationCount; ++i)
        for (std::size_t j = i + 1; j < kOperationCount; ++j)
            if (kOperations[i].name == kOperations[j].name) return false;
    return true;
}

// make_length_index uses the name's length as an array index, and find_operation turns away the
// lengths refused here.
static_assert(names_fit(), "op names have 1 to 23 bytes");
// With a duplicate, lookup would stop at the earlier entry and the later handler would never run.
static_assert(names_unique(), "op names are all different");

constexpr LengthIndex kByLength = make_length_index();

// A coroutine, so that a refusal reaches the caller as the same kind of task a handler gives.
Task<Result<Json>> refuse_operation() { co_return fail(std::string(kOperationNotAllowed)); }

}  // namespace

std::span<const OpEntry> operation_table() { return kOperations; }

// Compares op with the names of its own length only: "bot.save" is checked against two entries.
// The result points into the static table and stays valid; it may be an entry whose handler is
// null, which the caller has to check.
const OpEntry* find_operation(std::string_view op) {
    // Keeps op.size() + 1 within begin.
    if (op.empty() || op.size() > kMaxNameLength) return nullptr;
    for (std::size_t i = kByLength.begin[op.size()]; i < kByLength.begin[op.size() + 1]; ++i) {
        const OpEntry& entry = kOperations[kByLength.order[i]];
        if (entry.name == op) return &entry;
    }
    return nullptr;
}

// Not a coroutine itself: op is used up by the lookup before the task is returned, so its text
// need not outlive this call. The runtime is passed on by reference and must outlive the task.
Task<Result<Json>> dispatch_app_command(CoreRuntime& runtime, std::string_view op, Json input) {
    const OpEntry* entry = find_operation(op);
    if (!entry || !entry->handler) return refuse_operation();
    return entry->handler(runtime, std::move(input));
}

}  // namespace vornalith
