#pragma once
// The desktop opener of Linux desktops: starts xdg-open with the target as its one argument. The
// program is started directly (posix_spawnp, searched on PATH), never through a shell, so nothing
// in a path (spaces, quotes, "$(...)", a leading "-") is read as anything but the path; targets
// are made absolute, so none can pass for an option. Its standard input is /dev/null and its
// standard output is discarded (the command line writes results there).
//
// xdg-open may wait for the program it starts, so the result is given when it exits or, when it
// still runs after `settleTime`, as opened then (it got as far as starting the file manager); it is
// reaped on a later Poll(). Exit codes 1 to 4 are xdg-open's failures.
#include "Platform/IDesktopOpener.h"

#include <sys/types.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace Platform {

class XdgOpen : public IDesktopOpener {
public:
    explicit XdgOpen(std::string program = "xdg-open", std::chrono::milliseconds settleTime = std::chrono::seconds(2));
    // Children still running are left to run; they are reaped by the system once this process
    // ends.
    ~XdgOpen() override;
    XdgOpen(const XdgOpen&) = delete;
    XdgOpen& operator=(const XdgOpen&) = delete;

    void Open(const std::filesystem::path& target, Callback done) override;
    void Poll() override;

    // The sentence for one of xdg-open's exit codes.
    static std::string DescribeExit(int code);

private:
    struct Child {
        pid_t pid = -1;
        std::chrono::steady_clock::time_point started;
        Callback done;
        // Answered already (it was still running after settleTime); only reaping remains.
        bool answered = false;
    };

    std::string program;
    std::chrono::milliseconds settleTime;
    std::mutex mutex;
    std::vector<Child> children;
    // Failures to start, answered at the next Poll() like everything else.
    std::vector<std::pair<Callback, OpenResult>> failed;
};

} // namespace Platform
