// record_event into a store that already holds 5000 events (so every call inserts and trims one)
// against a raw SQLite loop doing the same insert-and-trim transaction on the same schema.
// Prints the ratio of the two rates measured in this run.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "store/store_testing.hpp"
#include "rate_ratios.hpp"
#include "models/event.hpp"
#include "store/store.hpp"

namespace {

using vornalith::Event;

constexpr int kStoredEvents = 5000;
std::atomic<long> next_event{0};

Event make_event(long n) {
    return Event{"bench:" + std::to_string(n), "twitch", "chat", "viewer", "hola a todos", 0, 1'000'000 + n,
                 false, false, "", ""};
}

class BenchDir {
public:
    BenchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vornalith-bench-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~BenchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string db() const { return (path_ / "vornalith.db").string(); }

private:
    std::filesystem::path path_;
};

// A new database file with the store's schema and 5000 events, the newest ones below every
// event the benchmark will record.
void prepare(const std::string& path) {
    auto store = vornalith::open_store(path);
    if (!store) std::abort();
    auto lock = vornalith::StoreTesting::lock(**store);
    auto& c = lock->connection();
    if (!c.execute("BEGIN")) std::abort();
    for (int i = 0; i < kStoredEvents; ++i) {
        Event e = make_event(next_event++);
        auto insert = c.prepare("INSERT INTO events VALUES(?,?,?)");
        insert->bind(1, e.id).bind(2, vornalith::event_to_json(e)).bind(3, e.at);
        if (!insert->run()) std::abort();
    }
    if (!c.execute("COMMIT")) std::abort();
}

void BM_StoreRecordEvent(benchmark::State& state) {
    BenchDir dir;
    prepare(dir.db());
    auto store = vornalith::open_store(dir.db());
    if (!store) std::abort();
    for (auto _ : state) {
        auto recorded = (*store)->record_event(make_event(next_event++));
        if (!recorded || !*recorded) state.SkipWithError("record_event failed");
    }
    state.SetItemsProcessed(state.iterations());
}

// The same work straight on the engine: the same connection settings, prepared statements kept
// across iterations, one transaction holding the insert and the trim.
void BM_RawInsertAndTrim(benchmark::State& state) {
    BenchDir dir;
    prepare(dir.db());
    sqlite3* db = nullptr;
    sqlite3_open_v2(dir.db().c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_busy_timeout(db, 3000);
    sqlite3_exec(db, "PRAGMA foreign_keys = ON; PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* trim = nullptr;
    sqlite3_prepare_v3(db, "INSERT OR IGNORE INTO events VALUES(?,?,?)", -1, SQLITE_PREPARE_PERSISTENT, &insert, nullptr);
    sqlite3_prepare_v3(db, "DELETE FROM events WHERE id IN(SELECT id FROM events ORDER BY at DESC LIMIT -1 OFFSET ?)",
                       -1, SQLITE_PREPARE_PERSISTENT, &trim, nullptr);
    for (auto _ : state) {
        const Event e = make_event(next_event++);
        const std::string body = vornalith::event_to_json(e);
        sqlite3_exec(db, "BEGIN DEFERRED", nullptr, nullptr, nullptr);
        sqlite3_bind_text(insert, 1, e.id.data(), int(e.id.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 2, body.data(), int(body.size()), SQLITE_STATIC);
        sqlite3_bind_int64(insert, 3, e.at);
        if (sqlite3_step(insert) != SQLITE_DONE) state.SkipWithError("insert failed");
        sqlite3_reset(insert);
        if (sqlite3_changes(db) > 0) {
            sqlite3_bind_int64(trim, 1, kStoredEvents);
            if (sqlite3_step(trim) != SQLITE_DONE) state.SkipWithError("trim failed");
            sqlite3_reset(trim);
        }
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) state.SkipWithError("commit failed");
    }
    state.SetItemsProcessed(state.iterations());
    sqlite3_finalize(insert);
    sqlite3_finalize(trim);
    sqlite3_close_v2(db);
}

BENCHMARK(BM_StoreRecordEvent)->UseRealTime()->Repetitions(8)->ReportAggregatesOnly(true);
BENCHMARK(BM_RawInsertAndTrim)->UseRealTime()->Repetitions(8)->ReportAggregatesOnly(true);


}  // namespace

int main(int argc, char** argv) {
    return vornalith::bench::run_rate_ratio(argc, argv, "BM_StoreRecordEvent", "BM_RawInsertAndTrim",
                                            "record_event / raw insert-and-trim", 0.70);
}
