#pragma once
// A private PostgreSQL cluster for tests and benchmarks: initdb into a temporary folder, started on
// a free loopback port with trust authentication for the user "test", stopped and removed at the
// end. PostgreSQL refuses to run as root, so as root (CI) every step runs as the package's user
// "postgres". A watchdog stops the cluster even when the test process dies without cleaning up.
// Needs libpq (to create databases) and the server packages.
#include "Support/Subprocess.h"

#include <libpq-fe.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace TestSupport {

class PostgresCluster {
public:
    PostgresCluster() {
        ProcessResult config = RunProcess({"/usr/bin/pg_config", "--bindir"});
        if (config.exitCode != 0) {
            throw std::runtime_error("pg_config is missing: run scripts/install-deps (postgresql, libpq-dev)");
        }
        bindir = config.out.substr(0, config.out.find_last_not_of("\n ") + 1);
        char pattern[] = "/tmp/lanternfig-pg-XXXXXX";
        if (!::mkdtemp(pattern)) {
            throw std::runtime_error("mkdtemp");
        }
        folder = pattern;
        std::filesystem::create_directories(folder / "sock");
        if (::geteuid() == 0) {
            passwd* user = ::getpwnam("postgres");
            if (!user) {
                throw std::runtime_error("PostgreSQL's user postgres is missing: run scripts/install-deps");
            }
            for (const auto& path : {folder, folder / "sock"}) {
                if (::chown(path.c_str(), user->pw_uid, user->pw_gid) != 0) {
                    throw std::runtime_error("chown " + path.string());
                }
            }
            asUser = {"/usr/sbin/runuser", "-u", "postgres", "--"};
        }
        Run({bindir + "/initdb", "-D", (folder / "data").string(), "-U", "test", "--auth=trust", "-E", "UTF8",
             "--locale=C.UTF-8", "--no-sync", "--no-instructions"},
            "initdb");
        StartWatchdog();
        for (int attempt = 0;; ++attempt) {
            port = FreePort();
            try {
                Start();
                break;
            } catch (const std::exception&) {
                if (attempt >= 4) {
                    throw;
                }
            }
        }
    }
    ~PostgresCluster() {
        Stop();
        if (watchdog >= 0) {
            ::close(watchdog); // the watchdog sees the pipe close and exits (the cluster is stopped)
        }
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    // One cluster for the whole test process, started on first use.
    static PostgresCluster& Shared() {
        static std::unique_ptr<PostgresCluster> shared = std::make_unique<PostgresCluster>();
        return *shared;
    }

    std::string Uri(const std::string& database = "postgres") const {
        return "postgresql://test@127.0.0.1:" + std::to_string(port) + "/" + database;
    }

    // A new, empty database of its own; its address.
    std::string CreateDatabase() {
        static std::atomic<int> counter{0};
        std::string name = "t" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
        PGconn* conn = PQconnectdb(Uri().c_str());
        if (PQstatus(conn) != CONNECTION_OK) {
            std::string message = PQerrorMessage(conn);
            PQfinish(conn);
            throw std::runtime_error("cannot reach the test cluster: " + message);
        }
        PGresult* result = PQexec(conn, ("CREATE DATABASE " + name).c_str());
        bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
        std::string message = PQerrorMessage(conn);
        PQclear(result);
        PQfinish(conn);
        if (!ok) {
            throw std::runtime_error("CREATE DATABASE failed: " + message);
        }
        return Uri(name);
    }

    void Start() {
        Run({bindir + "/pg_ctl", "-D", (folder / "data").string(), "-l", (folder / "log").string(), "-w", "-t", "30", "-o",
             "-c listen_addresses=127.0.0.1 -p " + std::to_string(port) + " -k " + (folder / "sock").string() +
                 " -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200",
             "start"},
            "pg_ctl start");
        running = true;
    }
    void Stop() {
        if (running) {
            RunProcess(Command({bindir + "/pg_ctl", "-D", (folder / "data").string(), "-m", "fast", "-w", "stop"}));
            running = false;
        }
    }
    int Port() const { return port; }

private:
    std::vector<std::string> Command(std::vector<std::string> argv) const {
        std::vector<std::string> full = asUser;
        full.insert(full.end(), argv.begin(), argv.end());
        return full;
    }
    void Run(std::vector<std::string> argv, const char* what) const {
        ProcessResult result = RunProcess(Command(std::move(argv)));
        if (result.exitCode != 0) {
            throw std::runtime_error(std::string(what) + " failed: " + result.err + result.out);
        }
    }
    static int FreePort() {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        socklen_t length = sizeof address;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ::close(fd);
            throw std::runtime_error("no free port");
        }
        ::close(fd);
        return ntohs(address.sin_port);
    }
    // A shell that waits for this process to go (its end of a pipe closes) and then stops the
    // cluster and removes its folder, so no server outlives a crashed test.
    void StartWatchdog() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            return;
        }
        std::string stop;
        for (const std::string& word : Command({bindir + "/pg_ctl", "-D", (folder / "data").string(), "-m", "immediate", "stop"})) {
            stop += "'" + word + "' ";
        }
        std::string script = "read ignored; " + stop + ">/dev/null 2>&1; rm -rf '" + folder.string() + "'";
        std::vector<std::string> argv = {"/bin/sh", "-c", script};
        std::vector<char*> pointers;
        for (std::string& word : argv) {
            pointers.push_back(word.data());
        }
        pointers.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        posix_spawn(&pid, "/bin/sh", &actions, nullptr, pointers.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[0]);
        watchdog = fds[1];
    }

    std::string bindir;
    std::filesystem::path folder;
    std::vector<std::string> asUser;
    int port = 0;
    bool running = false;
    int watchdog = -1;
};

} // namespace TestSupport
