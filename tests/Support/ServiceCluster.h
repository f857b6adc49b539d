#pragma once
// Several lanternfig-service processes on one database behind HAProxy, all on the loopback
// interface, for the scale-out tests and the load benchmark. Each instance is the real binary with
// a config file of its own; the balancer spreads requests round-robin, checks the instances every
// half second and sends a request whose instance cannot be reached to another. With a TLS
// certificate the balancer terminates HTTPS and speaks plain HTTP to the instances, as a
// deployment on one machine would. Everything is stopped when the object goes.
#include "Support/Subprocess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace TestSupport {

inline int FreeLoopbackPort() {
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

// Whether something accepts connections on the port by `until`.
inline bool WaitForListener(int port, std::chrono::steady_clock::time_point until) {
    while (std::chrono::steady_clock::now() < until) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        if (connected) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

class ServiceCluster {
public:
    struct Options {
        std::filesystem::path serviceBinary;
        std::filesystem::path folder;           // exists; everything goes in here
        std::string database;                   // shared by the instances
        int instances = 2;
        std::vector<std::string> settings;      // more "key = value" lines for every instance
        std::optional<std::filesystem::path> tlsCertificate; // the balancer's, with its key:
        std::optional<std::filesystem::path> tlsKey;
    };

    explicit ServiceCluster(Options options) : options(std::move(options)) {
        for (int i = 0; i < this->options.instances; ++i) {
            ports.push_back(FreeLoopbackPort());
            StartInstance(i);
        }
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (int port : ports) {
            if (!WaitForListener(port, until)) {
                throw std::runtime_error("an instance did not start");
            }
        }
        StartBalancer();
    }
    ~ServiceCluster() {
        if (balancer) {
            balancer->Kill(SIGTERM);
            balancer->Wait();
        }
        for (auto& instance : instances) {
            if (instance) {
                instance->Kill(SIGTERM);
                instance->Wait();
            }
        }
    }
    ServiceCluster(const ServiceCluster&) = delete;
    ServiceCluster& operator=(const ServiceCluster&) = delete;

    // The clients' base address: the balancer's.
    std::string BaseAddress() const {
        return std::string(options.tlsCertificate ? "https" : "http") + "://127.0.0.1:" + std::to_string(balancerPort) + "/";
    }
    // One instance directly, bypassing the balancer.
    std::string InstanceAddress(int i) const { return "http://127.0.0.1:" + std::to_string(ports[static_cast<std::size_t>(i)]) + "/"; }

    // Ends an instance at once, as a crash or an out-of-memory kill would.
    void KillInstance(int i) {
        auto& instance = instances[static_cast<std::size_t>(i)];
        instance->Kill(SIGKILL);
        instance->Wait();
        instance.reset();
    }

private:
    void StartInstance(int i) {
        std::filesystem::path data = options.folder / ("instance" + std::to_string(i));
        std::filesystem::create_directories(data);
        std::filesystem::path config = data / "service.conf";
        std::ofstream out(config);
        out << "listen_address = 127.0.0.1\n"
            << "port = " << ports[static_cast<std::size_t>(i)] << "\n"
            << "data_directory = " << data.string() << "\n"
            << "database = " << options.database << "\n"
            // Every connection comes from the balancer, which names the client.
            << "max_connections_per_peer = 0\n"
            << "trusted_proxies = 127.0.0.1\n";
        for (const std::string& line : options.settings) {
            out << line << "\n";
        }
        out.close();
        instances.push_back(std::make_unique<ChildProcess>(
            std::vector<std::string>{options.serviceBinary.string(), "--config", config.string()}, Environment{}));
    }

    void StartBalancer() {
        balancerPort = FreeLoopbackPort();
        std::filesystem::path config = options.folder / "haproxy.cfg";
        std::string bind = "    bind 127.0.0.1:" + std::to_string(balancerPort);
        if (options.tlsCertificate) {
            // HAProxy takes the certificate and its key from one file.
            std::filesystem::path bundle = options.folder / "balancer.pem";
            std::ofstream pem(bundle);
            for (const auto& part : {*options.tlsCertificate, *options.tlsKey}) {
                std::ifstream in(part);
                pem << in.rdbuf();
            }
            bind += " ssl crt " + bundle.string();
        }
        std::ofstream out(config);
        out << "global\n"
               "    maxconn 4096\n"
               "defaults\n"
               "    mode http\n"
               "    timeout connect 1s\n"
               "    timeout client 30s\n"
               "    timeout server 30s\n"
               "    timeout http-request 10s\n"
               "    timeout http-keep-alive 5s\n"
               "    retries 3\n"
               "    option redispatch 1\n"
               "    option forwardfor\n"
               "frontend lanternfig\n"
            << bind << "\n"
            << "    default_backend services\n"
               "backend services\n"
               "    balance roundrobin\n"
               "    option httpchk GET /fallback.php\n"
               "    http-check expect status 200\n";
        for (std::size_t i = 0; i < ports.size(); ++i) {
            out << "    server s" << i << " 127.0.0.1:" << ports[i] << " check inter 500 fall 2 rise 2 maxconn 64\n";
        }
        out.close();
        ProcessResult checked = RunProcess({"/usr/sbin/haproxy", "-c", "-q", "-f", config.string()});
        if (checked.exitCode != 0) {
            throw std::runtime_error("haproxy refuses its configuration: " + checked.err + checked.out);
        }
        // In the foreground, as a child of ours, so that it ends with us.
        balancer = std::make_unique<ChildProcess>(std::vector<std::string>{"/usr/sbin/haproxy", "-db", "-q", "-f", config.string()},
                                                  Environment{});
        if (!WaitForListener(balancerPort, std::chrono::steady_clock::now() + std::chrono::seconds(10))) {
            throw std::runtime_error("haproxy does not listen");
        }
    }

    Options options;
    std::vector<int> ports;
    std::vector<std::unique_ptr<ChildProcess>> instances;
    int balancerPort = 0;
    std::unique_ptr<ChildProcess> balancer;
};

} // namespace TestSupport
