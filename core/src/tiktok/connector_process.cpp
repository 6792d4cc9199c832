/*
 * Starts the connector with three pipes as the leader of its own process group, and sees that the
 * group is ended and the leader reaped. start gives either an object that owns the child and this
 * side's pipe ends, or a failure with every descriptor closed. Afterwards wait_exit is the normal
 * way out and the destructor covers a run that did not get that far. Both set reaped_, which stops
 * later signals to a process id that may belong to someone else.
 */
#include "tiktok/connector_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <cerrno>
#include <chrono>

#include "runtime/timer.hpp"

extern char** environ;

namespace vornalith {

namespace {

// An end that is not open holds -1, so close_all also works on a pipe whose open failed or was
// never tried.
struct Pipe {
    int read = -1;
    int write = -1;
    bool open() {
        int fds[2];
        // O_CLOEXEC keeps these ends out of other programs this process starts. The copies that
        // dup2 makes in the child lack the flag, so descriptors 0, 1 and 2 stay open there.
        if (::pipe2(fds, O_CLOEXEC) != 0) return false;
        read = fds[0];
        write = fds[1];
        return true;
    }
    void close_all() {
        if (read >= 0) ::close(read);
        if (write >= 0) ::close(write);
        read = write = -1;
    }
};

}  // namespace

Result<std::unique_ptr<ConnectorProcess>> ConnectorProcess::start(Executor executor,
                                                                  const std::filesystem::path& program,
                                                                  const std::vector<std::string>& args) {
    const Error refused = fail("No se pudo iniciar el conector de TikTok");
    Pipe in, out, err;
    if (!in.open() || !out.open() || !err.open()) {
        in.close_all();
        out.close_all();
        err.close_all();
        return refused;
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_adddup2(&actions, in.read, 0);
    posix_spawn_file_actions_adddup2(&actions, out.write, 1);
    posix_spawn_file_actions_adddup2(&actions, err.write, 2);
    // Nothing else of this process reaches the connector.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // Blocked and ignored signals pass on to a new program; the child starts with none blocked and
    // all at their default action.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    // Group 0 means a new group whose id is the child's own pid, which is what lets signal_group
    // address it as -pid_.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::string path = program.string();
    // argv holds bare pointers into `path` and `copies`, so both must stay alive and unchanged
    // until posix_spawn returns; the closing null ends the list.
    std::vector<char*> argv;
    argv.push_back(path.data());
    std::vector<std::string> copies(args);
    for (auto& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int spawned = ::posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(in.read);
    ::close(out.write);
    ::close(err.write);
    // posix_spawn returns the error number itself. The child's pipe ends are closed here in both
    // cases: while this process held a write end, reading the output would never come to an end.
    if (spawned != 0) {
        ::close(in.write);
        ::close(out.read);
        ::close(err.read);
        return refused;
    }
    return std::unique_ptr<ConnectorProcess>(new ConnectorProcess(std::move(executor), pid, in.write, out.read, err.read));
}

ConnectorProcess::ConnectorProcess(Executor executor, pid_t pid, int input, int output, int errors)
    : executor_(executor), pid_(pid), input_(input), output_(executor, output), errors_(executor, errors) {}

// After wait_exit there is nothing left to kill. Otherwise the destroying thread blocks in
// reap_now until the killed leader has ended.
ConnectorProcess::~ConnectorProcess() {
    boost::system::error_code ignored;
    output_.close(ignored);
    errors_.close(ignored);
    if (input_ >= 0) ::close(input_);
    if (!reaped_) {
        signal_group(SIGKILL);
        reap_now();
    }
}

void ConnectorProcess::signal_group(int signal) const {
    if (!reaped_) ::kill(-pid_, signal);
}

void ConnectorProcess::reap_now() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
}

Task<int> ConnectorProcess::wait_exit() {
    // A pidfd becomes readable when the process ends; without one (older kernels) the end is
    // polled. Either way the leader stays a zombie until it is reaped below, so its group id cannot
    // be taken by another process while what is left of the group is ended.
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    if (pidfd >= 0) {
        // The descriptor object owns pidfd and closes it at the end of this block.
        asio::posix::stream_descriptor watch(executor_, pidfd);
        co_await watch.async_wait(asio::posix::stream_descriptor::wait_read, asio::as_tuple(asio::use_awaitable));
    } else {
        for (;;) {
            siginfo_t info{};
            // WNOWAIT leaves the exit status for the waitpid below. With WNOHANG the call also
            // returns 0 when nothing has ended, so si_pid, zeroed beforehand, tells the two apart.
            if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_)
                break;
            co_await sleep_for(std::chrono::milliseconds(50));
        }
    }
    signal_group(SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    co_return status;
}

}  // namespace vornalith
