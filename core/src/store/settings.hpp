#pragma once
// Settings rows written on a connection whose lock (and transaction) the caller already holds.
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "store/connection.hpp"

namespace vornalith::store {

inline constexpr std::string_view kReadSettingSql = "SELECT body FROM settings WHERE key=?";
inline constexpr std::string_view kUpsertSettingSql =
    "INSERT INTO settings VALUES(?,?) ON CONFLICT(key) DO UPDATE SET body=excluded.body";

// The body text of a key, or none when the key has no row.
Result<std::optional<std::string>> read_setting_row(Connection& connection, std::string_view key);
Status upsert_setting_row(Connection& connection, std::string_view key, std::string_view body);

}  // namespace vornalith::store

namespace vornalith::store {

// Moves the chat-history cursor ("chat.history.cursor") to an events rowid given in decimal.
Status write_chat_history_cursor(Connection& connection, std::string_view cursor);

}  // namespace vornalith::store
