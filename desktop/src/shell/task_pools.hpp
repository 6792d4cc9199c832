#pragma once
// Where work runs off the GUI thread: command tasks on one pool, blocking jobs (file writes,
// network waits of the updater) on another, so a slow job never holds up a command. And the
// one way back onto the GUI thread.
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <exception>
#include <functional>

#include <QCoreApplication>
#include <QMetaObject>

namespace vornalith {

class TaskPools {
public:
    TaskPools() : commands_(4), blocking_(2) {}

    // Every job catches at its root: a failing task never ends the program.
    void spawn(std::function<void()> job) { boost::asio::post(commands_, guarded(std::move(job))); }
    void spawn_blocking(std::function<void()> job) { boost::asio::post(blocking_, guarded(std::move(job))); }

    static void on_gui(std::function<void()> job) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), guarded(std::move(job)), Qt::QueuedConnection);
    }

    void stop() {
        commands_.stop();
        blocking_.stop();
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

    boost::asio::thread_pool commands_;
    boost::asio::thread_pool blocking_;
};

}  // namespace vornalith
