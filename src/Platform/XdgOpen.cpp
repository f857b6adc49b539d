/*
 * Opens a path by starting a helper program as a child process, and reports the outcome later
 * through a callback. Open only starts the child or queues a failure; Poll has to be called
 * repeatedly to reap children and deliver answers. A child that ends early is judged by its exit
 * status, and one still running after the settle time counts as opened. Both lists are shared
 * under the mutex.
 */
#include "Platform/XdgOpen.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Platform {

namespace {

// Owns the spawn actions and destroys them only when their initialisation succeeded. Copying is
// off because two owners would destroy the same actions.
class FileActions {
public:
    FileActions() { valid = ::posix_spawn_file_actions_init(&actions) == 0; }
    ~FileActions() {
        if (valid) {
            ::posix_spawn_file_actions_destroy(&actions);
        }
    }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* Get() { return &actions; }
    bool valid = false;

private:
    posix_spawn_file_actions_t actions;
};

} // namespace

XdgOpen::XdgOpen(std::string program_, std::chrono::milliseconds settleTime_) : program(std::move(program_)), settleTime(settleTime_) {}

// Reaps what has already ended without waiting for the rest; callbacks still pending are not run.
XdgOpen::~XdgOpen() {
    std::lock_guard lock(mutex);
    for (Child& child : children) {
        int status = 0;
        ::waitpid(child.pid, &status, WNOHANG);
    }
}

// An unlisted code is quoted as a number. That includes 127, which a spawned child may end with
// when the program could not be executed.
std::string XdgOpen::DescribeExit(int code) {
    switch (code) {
    case 0:
        return "";
    case 1:
        return "The file manager could not be opened (xdg-open did not accept the request).";
    case 2:
        return "The folder does not exist (any more).";
    case 3:
        return "The file manager could not be opened: no desktop tool for it was found.";
    case 4:
        return "The file manager could not be opened: the desktop refused the request.";
    default:
        return "The file manager could not be opened (xdg-open ended with code " + std::to_string(code) + ").";
    }
}

void XdgOpen::Open(const std::filesystem::path& target, Callback done) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(target, error);
    if (error) {
        absolute = target;
    }
    std::string argument = absolute.string();
    std::lock_guard lock(mutex);
    // Failures are queued, so the callback runs from Poll and never inside Open. This moves `done`
    // away, so the caller has to return right after it.
    auto fail = [&](int code) {
        failed.emplace_back(std::move(done), OpenResult{false, "Could not start " + program + ": " + std::strerror(code)});
    };
    // A leading slash also keeps the helper from reading the path as an option. When making the
    // path absolute failed, a relative target is turned away here.
    if (argument.empty() || argument.front() != '/') {
        failed.emplace_back(std::move(done), OpenResult{false, "Could not open \"" + argument + "\": not an absolute path."});
        return;
    }
    FileActions actions;
    if (!actions.valid || ::posix_spawn_file_actions_addopen(actions.Get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0) != 0 ||
        ::posix_spawn_file_actions_addopen(actions.Get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0) != 0) {
        fail(ENOMEM);
        return;
    }
    // The path is one argument and no shell is involved, so spaces and quotes in it need no
    // escaping.
    std::vector<char*> argv{program.data(), argument.data(), nullptr};
    pid_t pid = -1;
    // The error comes back as the return value, not through errno.
    int result = ::posix_spawnp(&pid, program.c_str(), actions.Get(), nullptr, argv.data(), environ);
    if (result != 0) {
        fail(result);
        return;
    }
    children.push_back({pid, std::chrono::steady_clock::now(), std::move(done), false});
}

void XdgOpen::Poll() {
    std::vector<std::pair<Callback, OpenResult>> finished;
    {
        // The lock ends with this block, before the callbacks run, so a callback can call Open
        // again without a deadlock.
        std::lock_guard lock(mutex);
        finished.swap(failed);
        auto now = std::chrono::steady_clock::now();
        for (auto it = children.begin(); it != children.end();) {
            int status = 0;
            pid_t reaped = ::waitpid(it->pid, &status, WNOHANG);
            if (reaped == 0) {
                if (!it->answered && now - it->started >= settleTime) {
                    // The entry stays in the list after its answer, so that a later Poll can still
                    // reap the child instead of leaving a zombie.
                    it->answered = true;
                    finished.emplace_back(std::move(it->done), OpenResult{true, {}});
                }
                ++it;
                continue;
            }
            // A child answered while it was running only needs removing now; its callback has
            // already been moved out.
            if (!it->answered) {
                OpenResult answer{false, {}};
                if (reaped < 0) {
                    // Someone else reaped it (a SIGCHLD handler that waits for all): it ran, and
                    // how it ended is lost.
                    answer.opened = true;
                } else if (WIFEXITED(status)) {
                    answer.opened = WEXITSTATUS(status) == 0;
                    answer.problem = DescribeExit(WEXITSTATUS(status));
                } else {
                    answer.problem = "The file manager could not be opened (" + program + " was ended by signal " +
                                     std::to_string(WTERMSIG(status)) + ").";
                }
                finished.emplace_back(std::move(it->done), std::move(answer));
            }
            it = children.erase(it);
        }
    }
    for (auto& [done, answer] : finished) {
        if (done) {
            done(answer);
        }
    }
}

} // namespace Platform
