#pragma once
// Schema version 1 of vornalith.db: ten tables and two indexes, created in one transaction on a
// new file. The CREATE texts are kept verbatim by the engine and are part of the file format.
#include <cstdint>
#include <string_view>

#include "common/result.hpp"
#include "store/connection.hpp"

namespace vornalith::store {

inline constexpr std::int32_t kSchemaVersion = 1;
inline constexpr std::string_view kNewerVersionMessage = "Base de datos de una versión posterior";

// The batch that creates version 1, each statement followed by a line break.
extern const std::string_view kSchemaBatch;

// The file's user_version.
Result<std::int32_t> read_schema_version(Connection& connection);

// Runs the batch inside BEGIN DEFERRED ... COMMIT; on any error the transaction is rolled back
// and the file keeps version 0.
Status create_schema(Connection& connection);

}  // namespace vornalith::store
