// A process killed in the middle of a write, and many threads on one store.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "store/store_testing.hpp"
#include "json/checks.hpp"
#include "models/event.hpp"
#include "store_fixture.hpp"

namespace vornalith::testing {

namespace {

// Kills the process from inside the engine once the nth row change of `op` on `table` happens,
// that is, after the operation's earlier statements ran and before it could finish.
struct KillSwitch {
    // An SQLite action code as the update hook reports it; the tests here use SQLITE_DELETE and
    // SQLITE_INSERT.
    int op;
    const char* table;
    // Matching changes still to come, counting the fatal one, so it has to start at 1 or more:
    // with 3, two matching rows pass and the third kills.
    int remaining;
};

// SQLite calls this while the statement that changes the row is still running, so its transaction
// is not yet committed. SIGKILL cannot be caught: no destructor and no rollback runs, and the
// files stay as they are at that moment.
void kill_on_change(void* arg, int op, const char*, const char* table, sqlite3_int64) {
    auto* k = static_cast<KillSwitch*>(arg);
    if (op == k->op && std::string_view(table) == k->table && --k->remaining == 0) ::raise(SIGKILL);
}

}  // namespace

class KilledWriteTest : public StoreTest {
protected:
    // Runs `write` on a fresh store in a child process that dies by SIGKILL mid-operation.
    void run_killed(KillSwitch kill, const std::function<void(Store&)>& write) {
        // An SQLite connection must not be carried across a fork, so the parent closes its store
        // first and the child opens its own.
        store.reset();
        pid_t pid = ::fork();
        ASSERT_NE(pid, -1);
        if (pid == 0) {
            auto child = open_store(path(), options());
            // The child reports through its exit status, 2 standing for a failed setup. `_exit`
            // skips the exit handlers and the buffered output inherited from the parent.
            if (!child) ::_exit(2);
            {
                // The lock ends with this block because `write` calls store operations that take
                // it themselves. The hook stays on the connection, and `kill` lives in the child's
                // own memory until the process dies.
                auto lock = StoreTesting::lock(**child);
                if (!lock) ::_exit(2);
                sqlite3_update_hook(lock->connection().handle(), kill_on_change, &kill);
            }
            write(**child);
            ::_exit(3);  // the write finished: the kill switch never fired
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child exit " << WEXITSTATUS(status);
        // Reopening makes SQLite recover the log the dead child left, so the checks that follow
        // see what a restarted program would see.
        reopen();
    }
};

TEST_F(KilledWriteTest, AnEventIsNeverLeftStoredWithoutItsTrim) {
    {
        // The table is filled to its limit of 5000, so the next insert has to delete a row, and
        // that first delete is where the child dies. The block closes this connection before the
        // fork.
        RawDb raw(path());
        ASSERT_EQ(raw.exec(fill_events_sql(5000, 1000, "follow")), "");
    }
    run_killed({SQLITE_DELETE, "events", 1}, [](Store& s) { (void)s.record_event(make_event("newest", 999'999)); });

    RawDb raw(path());
    EXPECT_EQ(raw.text("PRAGMA integrity_check"), "ok");
    // An insert committed apart from its trim would leave 5001 rows here.
    EXPECT_EQ(raw.number("SELECT count(*) FROM events"), 5000);
    EXPECT_EQ(raw.number("SELECT count(*) FROM events WHERE id='newest'"), 0);
    EXPECT_EQ(raw.number("SELECT count(*) FROM events WHERE id='bulk-0'"), 1);
    // The event can be recorded again: it was not taken for a duplicate.
    EXPECT_TRUE(*store->record_event(make_event("newest", 999'999)));
}

TEST_F(KilledWriteTest, AnExecutionIsNeverLeftStoredWithoutItsTrim) {
    {
        RawDb raw(path());
        ASSERT_EQ(raw.exec(fill_executions_sql(2000, 100)), "");
    }
    // Set before the fork, so that the child's copy of the clock already holds it.
    clock->set_wall_ms(1'000'000);
    run_killed({SQLITE_DELETE, "executions", 1}, [](Store& s) { (void)s.record_execution("r", "e", "ok", "late"); });
    RawDb raw(path());
    EXPECT_EQ(raw.number("SELECT count(*) FROM executions"), 2000);
    EXPECT_EQ(raw.number("SELECT count(*) FROM executions WHERE detail='late'"), 0);
}

TEST_F(KilledWriteTest, AnImportKilledHalfwayLeavesNothing) {
    ASSERT_TRUE(store->set_setting("kept", 1));
    std::vector<ImportEntry> entries;
    for (int i = 0; i < 5; ++i) {
        auto id = new_uuid_v4();
        ASSERT_TRUE(id);
        entries.push_back({*id, "overlays", Json{{"id", *id}, {"name", "o"}, {"width", 1920}, {"height", 1080},
                                                  {"elements", Json::array()}}});
    }
    // Two documents are already in when the third insert kills the child, so a commit per document
    // would leave rows behind. The setting written earlier shows that the loss stops at the
    // import.
    run_killed({SQLITE_INSERT, "documents", 3}, [&](Store& s) { (void)s.import_documents(entries); });
    RawDb raw(path());
    EXPECT_EQ(raw.text("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(raw.number("SELECT count(*) FROM documents"), 0);
    EXPECT_EQ(raw.number("SELECT count(*) FROM overlay_keys"), 0);
    EXPECT_EQ(raw.text("SELECT body FROM settings WHERE key='kept'"), "1");
    EXPECT_TRUE(store->import_documents(entries));
    EXPECT_EQ(raw.number("SELECT count(*) FROM documents"), 5);
}

// ---- threads ----

using ConcurrencyTest = StoreTest;

TEST_F(ConcurrencyTest, WritersAndListersOnOneStoreNeverMeetALock) {
    constexpr int kWriters = 8;
    constexpr int kPerWriter = 60;
    std::atomic<int> writers_left{kWriters};
    std::atomic<int> failures{0};
    std::mutex errors_mutex;
    std::vector<std::string> errors;
    auto note = [&](const std::string& error) {
        ++failures;
        std::lock_guard<std::mutex> lock(errors_mutex);
        errors.push_back(error);
    };

    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&, w] {
            for (int i = 0; i < kPerWriter; ++i) {
                const std::string id = "w" + std::to_string(w) + "-" + std::to_string(i);
                // Both the id and `at` are unique across threads (writer 3, step 7 gives "w3-7" at
                // 3007), so a duplicate verdict is a real failure.
                auto recorded = store->record_event(make_event(id, w * 1000 + i));
                if (!recorded) note(recorded.error());
                else if (!*recorded) note("duplicate " + id);
                auto executed = store->record_execution("rule", id, "ok", "");
                if (!executed) note(executed.error());
            }
            // The listers loop until this reaches zero, so it is lowered even by a writer that
            // noted errors.
            --writers_left;
        });
    }
    for (int r = 0; r < 3; ++r) {
        threads.emplace_back([&] {
            std::size_t last_events = 0, last_executions = 0;
            while (writers_left > 0) {
                auto events = store->recent_events();
                auto chat = store->chat_history();
                auto executions = store->list_executions();
                if (!events) { note(events.error()); continue; }
                if (!chat) { note(chat.error()); continue; }
                if (!executions) { note(executions.error()); continue; }
                // Only insertions happen, so a listing never shrinks.
                if (events->size() < last_events || executions->size() < last_executions) note("listing shrank");
                last_events = events->size();
                last_executions = executions->size();
            }
        });
    }
    for (auto& t : threads) t.join();

    EXPECT_EQ(failures.load(), 0) << (errors.empty() ? "" : errors.front());
    RawDb raw(path());
    // 8 x 60 = 480 rows stays below the limits of 5000 events and 2000 executions, so no trim
    // blurs the totals. The listings still stop at their own caps of 200 and 100.
    EXPECT_EQ(raw.number("SELECT count(*) FROM events"), kWriters * kPerWriter);
    EXPECT_EQ(raw.number("SELECT count(*) FROM executions"), kWriters * kPerWriter);
    EXPECT_EQ(store->recent_events()->size(), 200u);
    EXPECT_EQ(store->list_executions()->size(), 100u);
    EXPECT_FALSE(store->poisoned());
}

}  // namespace vornalith::testing
