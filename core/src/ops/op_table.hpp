#pragma once
// The shape of the operation table. Every operation lives in the file of its category (store and
// documents, preferences and permissions, assets, overlays, templates, automation, OBS, voice, bot,
// interactions, Twitch, YouTube, TikTok, account), which holds its table lines and the bodies
// behind them. A table line takes the core, hands the body the narrow handles it needs (the store,
// the bus, one service) and returns the body's task; bodies never see the whole core:
//
//   {"document.save", sync_op<[](CoreRuntime& core, const Json& input) {
//        return save_document_operation(core.store(), core.events(), input); }>},
//   {"obs.connect", [](CoreRuntime& core, Json input) {
//        return obs_connect_operation(core.obs(), core.events(), std::move(input)); }},
//   {"voice.save", nullptr},  // not wired yet: answers "Operación no permitida" like an unknown name
//
// Bodies that wait (OBS replies, network requests, blocking jobs) are coroutines; bodies that only
// read the input and call the store are plain functions, wrapped by `sync_op`.
#include <span>
#include <string_view>

#include "common/result.hpp"
#include "json/value.hpp"
#include "runtime/runtime.hpp"

namespace vornalith {

struct CoreRuntime;

// The input belongs to the call: the handler takes it over. The core outlives the call.
using OpHandler = Task<Result<Json>> (*)(CoreRuntime& core, Json input);

struct OpEntry {
    std::string_view name;
    OpHandler handler;  // null until the op's subsystem is wired: it answers "Operación no permitida"
};

// A table handler around a plain body `Result<Json>(CoreRuntime&, const Json&)`.
template <auto body>
Task<Result<Json>> sync_op(CoreRuntime& core, Json input) {
    co_return body(core, input);
}

// Each category's table lines, in the order of its file.
std::span<const OpEntry> store_operations();
std::span<const OpEntry> preference_operations();
std::span<const OpEntry> asset_operations();
std::span<const OpEntry> overlay_operations();
std::span<const OpEntry> templates_operations();
std::span<const OpEntry> automation_operations();
std::span<const OpEntry> obs_operations();
std::span<const OpEntry> voice_operations();
std::span<const OpEntry> bot_operations();
std::span<const OpEntry> interaction_operations();
std::span<const OpEntry> twitch_operations();
std::span<const OpEntry> youtube_operations();
std::span<const OpEntry> tiktok_operations();
std::span<const OpEntry> account_operations();

}  // namespace vornalith
