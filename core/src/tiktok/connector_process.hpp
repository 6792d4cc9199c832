#pragma once
// One run of the connector: a child process started without a shell (posix_spawn, the arguments
// as a vector), leader of its own process group, its standard input, output and error on pipes.
// The output and error are read on the runtime's executor; the end of the process is awaited
// without blocking a thread, and the process is always reaped.
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/posix/stream_descriptor.hpp>

#include "common/result.hpp"
#include "runtime/runtime.hpp"

namespace vornalith {

class ConnectorProcess {
public:
    // Starts `program` with `args` (argv[1...]); the environment is the program's own.
    static Result<std::unique_ptr<ConnectorProcess>> start(Executor executor, const std::filesystem::path& program,
                                                           const std::vector<std::string>& args);
    ~ConnectorProcess();  // ends the group and reaps the child if that has not happened yet
    ConnectorProcess(const ConnectorProcess&) = delete;
    ConnectorProcess& operator=(const ConnectorProcess&) = delete;

    pid_t pid() const { return pid_; }  // also the process group's id
    asio::posix::stream_descriptor& output() { return output_; }
    asio::posix::stream_descriptor& errors() { return errors_; }

    // Sends `signal` to the whole process group, while the leader is not reaped yet.
    void signal_group(int signal) const;
    // Waits until the leader has ended, ends what is left of its group, reaps the leader and gives
    // its wait status.
    Task<int> wait_exit();

private:
    ConnectorProcess(Executor executor, pid_t pid, int input, int output, int errors);
    void reap_now();

    Executor executor_;
    pid_t pid_;
    int input_;  // the write end of the child's standard input, closed when this ends
    asio::posix::stream_descriptor output_;
    asio::posix::stream_descriptor errors_;
    bool reaped_ = false;
};

}  // namespace vornalith
