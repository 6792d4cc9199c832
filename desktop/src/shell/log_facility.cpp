#include "shell/log_facility.hpp"

#include <QString>
#include <QtGlobal>
#include <memory>

#include "logging/log_sink.hpp"
#include "net/net_log.hpp"
#include "runtime/runtime.hpp"

namespace vornalith {

namespace {

LogSink* sink = nullptr;

void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    LogLevel level = LogLevel::debug;
    switch (type) {
        case QtDebugMsg: level = LogLevel::debug; break;
        case QtInfoMsg: level = LogLevel::info; break;
        case QtWarningMsg: level = LogLevel::warning; break;
        case QtCriticalMsg: level = LogLevel::error; break;
        case QtFatalMsg: level = LogLevel::fatal; break;
    }
    sink->write(level, context.category ? context.category : "", message.toStdString());
}

}  // namespace

void install_log_facility(const std::filesystem::path& log_file) {
    // Lives for the whole process; records can arrive until the very end.
    sink = new LogSink(LogSink::Options{log_file});
    qInstallMessageHandler(handle);
    // A core task that failed unexpectedly is a bug worth a warning in the same log.
    set_task_error_hook([](std::string_view task, std::string_view what) {
        sink->write(LogLevel::warning, "task", std::string(task) + ": " + std::string(what));
    });
    // The network client's lines name a method, a host and an outcome, never a target or a header.
    set_net_log_hook([](std::string_view line) { sink->write(LogLevel::info, "net", std::string(line)); });
}

}  // namespace vornalith
