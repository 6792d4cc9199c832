#pragma once
// The templates file operations: export of every stored document and import of a file.
#include "common/result.hpp"
#include "json/value.hpp"

namespace vornalith {

struct CoreRuntime;

// Input ignored; the templates document of everything stored. No bus message.
Result<Json> op_templates_export(CoreRuntime& runtime, const Json& input);
// The whole input is a templates document; all or nothing, in one store transaction.
Result<Json> op_templates_import(CoreRuntime& runtime, const Json& input);

}  // namespace vornalith
