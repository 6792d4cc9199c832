#pragma once
// The shape of an operation handler. Every handler receives the core and the call's input and
// answers one JSON value or one error text. Handlers that wait (OBS replies, network requests,
// blocking jobs) are coroutines of type OpHandler; handlers that only read the input and call the
// store are plain functions, wrapped by `sync_op` for the table.
#include "common/result.hpp"
#include "json/value.hpp"
#include "runtime/runtime.hpp"

namespace vornalith {

struct CoreRuntime;

// The input belongs to the call: the handler takes it over. The runtime outlives the call.
using OpHandler = Task<Result<Json>> (*)(CoreRuntime& runtime, Json input);
using SyncOpHandler = Result<Json> (*)(CoreRuntime& runtime, const Json& input);

template <SyncOpHandler handler>
Task<Result<Json>> sync_op(CoreRuntime& runtime, Json input) {
    co_return handler(runtime, input);
}

}  // namespace vornalith
