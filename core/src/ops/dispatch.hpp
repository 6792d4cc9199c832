#pragma once
// The operation dispatcher behind the page's `app_command` ({op, input} in, a JSON value or one
// error text out) and behind the templates file export.
#include <span>
#include <string_view>

#include "common/result.hpp"
#include "json/value.hpp"
#include "ops/op_table.hpp"
#include "runtime/runtime.hpp"

namespace vornalith {

// Matches `op` exactly (byte for byte) against the operation table and returns the handler's task;
// an unknown op, or one whose subsystem is not wired yet, answers "Operación no permitida" and
// does nothing else. The name is only read before this returns; the core must outlive the task.
Task<Result<Json>> dispatch_app_command(CoreRuntime& core, std::string_view op, Json input);

// Every operation name with its handler: the categories one after the other.
std::span<const OpEntry> operation_table();
// The entry of `op`: one selection by name length, then a few fixed comparisons; no allocation.
const OpEntry* find_operation(std::string_view op);

}  // namespace vornalith
