#pragma once
// Operations that read the whole state or edit what the store keeps: the snapshot, the three
// kinds of document, overlay read keys, capability permissions and the preferences.
#include "common/result.hpp"
#include "json/value.hpp"

namespace vornalith {

struct CoreRuntime;

Result<Json> op_snapshot(CoreRuntime& runtime, const Json& input);
Result<Json> op_document_save(CoreRuntime& runtime, const Json& input);
Result<Json> op_document_delete(CoreRuntime& runtime, const Json& input);
Result<Json> op_permission_set(CoreRuntime& runtime, const Json& input);
Result<Json> op_preferences_save(CoreRuntime& runtime, const Json& input);

}  // namespace vornalith
