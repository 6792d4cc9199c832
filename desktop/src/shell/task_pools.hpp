#pragma once
// Where work runs off the GUI thread: command tasks on one pool, blocking jobs (file writes,
// network waits of the updater) on another, so a slow job never holds up a command. And the
// one way back onto the GUI thread.
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <exception>
#include <functional>
#include <memory>

#include <QCoreApplication>
#include <QMetaObject>

#include "shell/app_backend.hpp"

namespace vornalith {

class TaskPools {
public:
    // Pools of its own: four threads for commands, two for blocking jobs.
    TaskPools() : own_(std::make_unique<OwnPools>()) {
        tasks_ = [pool = &own_->commands](std::function<void()> job) { boost::asio::post(*pool, std::move(job)); };
        blocking_ = [pool = &own_->blocking](std::function<void()> job) { boost::asio::post(*pool, std::move(job)); };
    }
    // The threads of another owner (the core's workers and its blocking pool).
    TaskPools(JobPost tasks, JobPost blocking) : tasks_(std::move(tasks)), blocking_(std::move(blocking)) {}

    // Every job catches at its root: a failing task never ends the program.
    void spawn(std::function<void()> job) { tasks_(guarded(std::move(job))); }
    void spawn_blocking(std::function<void()> job) { blocking_(guarded(std::move(job))); }

    static void on_gui(std::function<void()> job) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), guarded(std::move(job)), Qt::QueuedConnection);
    }

    // Stops the pools of its own; another owner's threads are its own to stop.
    void stop() {
        if (!own_) return;
        own_->commands.stop();
        own_->blocking.stop();
    }

private:
    static std::function<void()> guarded(std::function<void()> job) {
        return [job = std::move(job)] {
            try {
                job();
            } catch (const std::exception& e) {
                qWarning("task failed: %s", e.what());
            } catch (...) {
                qWarning("task failed");
            }
        };
    }

    struct OwnPools {
        boost::asio::thread_pool commands{4};
        boost::asio::thread_pool blocking{2};
    };
    std::unique_ptr<OwnPools> own_;
    JobPost tasks_;
    JobPost blocking_;
};

}  // namespace vornalith
