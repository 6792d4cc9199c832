#pragma once
// The seam between the desktop shell and the core: everything the shell needs from the core,
// and nothing of Qt. The shell holds one AppBackend for the life of the process.
//
// The core's implementation runs start_core in start(), hands app_command to
// dispatch_app_command on the core's runtime, and feeds the two listeners from one bus
// receiver and one OBS status watch receiver, each drained by its own task.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "common/result.hpp"

namespace vornalith {

// Runs a job on a thread of some pool.
using JobPost = std::function<void(std::function<void()>)>;

// Where a backend lets the shell run its own jobs: short tasks that never block, and blocking
// jobs (file writes, the updater's downloads).
struct JobThreads {
    JobPost tasks;
    JobPost blocking;
};

struct BackendStartup {
    std::filesystem::path data_dir;       // $XDG_DATA_HOME/app.vornalith.desktop
    std::filesystem::path connector_dir;  // <resources>/connector: the TikTok connector and its runtime
};

class AppBackend {
public:
    // An operation's outcome: its JSON value as text, or its error text (outermost message only).
    using Reply = std::function<void(Result<std::string>)>;
    // One message as compact JSON text.
    using Listener = std::function<void(std::string)>;

    virtual ~AppBackend() = default;

    // Starts the core (store, secret store, bus, services, overlay server) and returns when it
    // runs; its error text ends the start-up.
    virtual Status start(const BackendStartup& startup) = 0;

    // Runs one operation of the operation table. May be called from any thread; `reply` is
    // called exactly once, from any thread.
    virtual void app_command(std::string op, std::string input_json, Reply reply) = 0;

    // Every bus message, in the order it was published, exactly as published; messages the
    // listener fell behind on are skipped. Calls come from one thread at a time.
    virtual void subscribe_events(Listener listener) = 0;
    // Every observed change of the OBS status, as {"state","error","live","recording","scene","stats"}.
    virtual void subscribe_obs_status(Listener listener) = 0;

    // The stored preferences as JSON text, nothing when none are stored, or the read error.
    virtual Result<std::optional<std::string>> load_preferences() = 0;

    // The backend's own threads for the shell's jobs once `start` has succeeded, so the process
    // keeps one set of them; nothing: the shell keeps pools of its own.
    virtual std::optional<JobThreads> job_threads() { return std::nullopt; }
};

}  // namespace vornalith
