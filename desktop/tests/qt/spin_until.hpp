#pragma once
// Runs the Qt event loop until a condition holds, for the shell's Qt tests.
#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <functional>

namespace vornalith {

// Runs the event loop until `done` holds; false when it never does.
inline bool spin_until(const std::function<bool()>& done, int max_ms = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(max_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

}  // namespace vornalith
