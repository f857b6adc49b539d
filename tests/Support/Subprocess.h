#pragma once
// Starting test helper programs and the built binaries: run one to completion with its output
// captured, or start one and hold it (for tests that kill it). posix_spawn, so nothing runs
// between fork and exec.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace TestSupport {

struct ProcessResult {
    // The exit status, or -1 when a signal ended the process.
    int exitCode = -1;
    // The signal that ended the process, 0 when it exited.
    int signal = 0;
    std::string out;
    std::string err;
};

using Environment = std::vector<std::pair<std::string, std::string>>;

namespace Detail {

// The current environment with `overrides` replacing or adding variables.
inline std::vector<std::string> EnvironmentWith(const Environment& overrides) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        bool replaced = false;
        for (const auto& [name, value] : overrides) {
            replaced = replaced || text.rfind(name + "=", 0) == 0;
        }
        if (!replaced) {
            result.push_back(text);
        }
    }
    for (const auto& [name, value] : overrides) {
        result.push_back(name + "=" + value);
    }
    return result;
}

inline std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

inline void Check(int result, const char* what) {
    if (result != 0) {
        throw std::runtime_error(std::string(what) + ": " + std::strerror(result == -1 ? errno : result));
    }
}

inline void Decode(int status, ProcessResult& result) {
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
}

} // namespace Detail

// A started program. It inherits the descriptors of the test process that are not close-on-exec
// (a pipe end it should write to, say); `closeInChild` names descriptors to close in it.
class ChildProcess {
public:
    ChildProcess(std::vector<std::string> argv, const Environment& environment, const std::vector<int>& closeInChild = {}) {
        std::vector<std::string> env = Detail::EnvironmentWith(environment);
        std::vector<char*> argvPointers = Detail::Pointers(argv);
        std::vector<char*> envPointers = Detail::Pointers(env);
        posix_spawn_file_actions_t actions;
        Detail::Check(posix_spawn_file_actions_init(&actions), "posix_spawn_file_actions_init");
        for (int fd : closeInChild) {
            posix_spawn_file_actions_addclose(&actions, fd);
        }
        int result = posix_spawn(&pid, argvPointers[0], &actions, nullptr, argvPointers.data(), envPointers.data());
        posix_spawn_file_actions_destroy(&actions);
        Detail::Check(result, ("posix_spawn " + argv[0]).c_str());
    }
    ~ChildProcess() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            Wait();
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void Kill(int signal = SIGKILL) { ::kill(pid, signal); }
    ProcessResult Wait() {
        ProcessResult result;
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        pid = -1;
        Detail::Decode(status, result);
        return result;
    }

private:
    pid_t pid = -1;
};

// Runs `argv` (argv[0] the program's path) to its end with empty standard input and returns its
// exit and both outputs.
inline ProcessResult RunProcess(std::vector<std::string> argv, const Environment& environment = {}) {
    int out[2], err[2];
    // Close-on-exec, so no other child inherits them; dup2 gives this child its copies.
    Detail::Check(::pipe2(out, O_CLOEXEC), "pipe");
    Detail::Check(::pipe2(err, O_CLOEXEC), "pipe");
    std::vector<std::string> env = Detail::EnvironmentWith(environment);
    std::vector<char*> argvPointers = Detail::Pointers(argv);
    std::vector<char*> envPointers = Detail::Pointers(env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, argvPointers[0], &actions, nullptr, argvPointers.data(), envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned != 0) {
        ::close(out[0]);
        ::close(err[0]);
        Detail::Check(spawned, ("posix_spawn " + argv[0]).c_str());
    }

    ProcessResult result;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                char buffer[4096];
                ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
                if (got > 0) {
                    sinks[i]->append(buffer, static_cast<std::size_t>(got));
                } else if (got == 0 || errno != EINTR) {
                    ::close(fds[i].fd);
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    Detail::Decode(status, result);
    return result;
}

} // namespace TestSupport
