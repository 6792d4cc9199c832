#pragma once
// Real database files in a fresh temporary directory, a second raw connection to look at or
// tamper with them, and a store whose clock and id source the test controls.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "temp_dir.hpp"
#include "store/store_testing.hpp"
#include "models/event.hpp"
#include "runtime/clock.hpp"
#include "store/store.hpp"

namespace vornalith::testing {


// A second connection straight to the file, for arranging and inspecting rows.
class RawDb {
public:
    explicit RawDb(const std::string& path) { sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr); }
    ~RawDb() { sqlite3_close_v2(db_); }
    RawDb(const RawDb&) = delete;

    // Runs a batch; returns the engine's error text, empty on success.
    std::string exec(const std::string& sql) {
        char* message = nullptr;
        int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
        std::string out = rc == SQLITE_OK ? "" : (message ? message : "error");
        sqlite3_free(message);
        return out;
    }
    // The first column of the first row as text ("" when there is no row).
    std::string text(const std::string& sql) {
        sqlite3_stmt* stmt = nullptr;
        std::string out;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
            const auto* t = sqlite3_column_text(stmt, 0);
            if (t) out = reinterpret_cast<const char*>(t);
        }
        sqlite3_finalize(stmt);
        return out;
    }
    long long number(const std::string& sql) {
        sqlite3_stmt* stmt = nullptr;
        long long out = -1;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            out = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        return out;
    }

private:
    sqlite3* db_ = nullptr;
};

// A text as an SQL string literal, for arranging rows in tests.
inline std::string sql_text(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

inline std::string read_file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline Event make_event(std::string id, std::int64_t at, std::string kind = "chat") {
    return Event{std::move(id), "twitch", std::move(kind), "ana", "hola", 0, at, false, false, "", ""};
}

// `count` events "bulk-0"... with "at" from first_at on, written in one transaction.
inline std::string fill_events_sql(int count, std::int64_t first_at, const std::string& kind) {
    std::string sql = "BEGIN;";
    for (int i = 0; i < count; ++i) {
        Event e = make_event("bulk-" + std::to_string(i), first_at + i, kind);
        sql += "INSERT INTO events VALUES(" + sql_text(e.id) + "," + sql_text(event_to_json(e)) + "," +
               std::to_string(e.at) + ");";
    }
    return sql + "COMMIT;";
}

// `count` executions "x0"... with "at" from first_at on.
inline std::string fill_executions_sql(int count, std::int64_t first_at) {
    std::string sql = "BEGIN;";
    for (int i = 0; i < count; ++i)
        sql += "INSERT INTO executions VALUES('x" + std::to_string(i) + "','r','e','ok','', " +
               std::to_string(first_at + i) + ");";
    return sql + "COMMIT;";
}

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override { reopen(); }

    StoreOptions options() {
        StoreOptions o;
        o.clock = clock;
        return o;
    }
    void reopen() { reopen_with(options()); }
    void reopen_with(StoreOptions o) {
        store.reset();
        auto opened = open_store(path(), std::move(o));
        ASSERT_TRUE(opened) << opened.error();
        store = *opened;
    }
    std::string path() const { return dir.file("vornalith.db"); }

    // Marks the lock poisoned the way a faulting operation would: by unwinding through it.
    void poison() {
        try {
            auto lock = StoreTesting::lock(*store);
            ASSERT_TRUE(lock);
            throw std::runtime_error("fault while holding the store");
        } catch (const std::runtime_error&) {
        }
        ASSERT_TRUE(store->poisoned());
    }

    TempDir dir;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1'700'000'000'000);
    std::shared_ptr<Store> store;
};

}  // namespace vornalith::testing
