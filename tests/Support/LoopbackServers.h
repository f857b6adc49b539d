#pragma once
// Small servers on the loopback interface for client tests: a scripted HTTP(S) server that records
// what it receives, and a socket that accepts connections but never answers. Needs cpp-httplib
// (compiled with its pkg-config flags).
#include <httplib.h>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace TestSupport {

struct RecordedRequest {
    std::string method;
    std::string path;
    std::string target; // path and query as sent
    httplib::Params params;
    std::string body;
    std::string contentType;
    std::string userAgent;
    httplib::MultipartFormDataMap files;
};

// Answers every GET and POST with the handler's response and records each request.
class ScriptedServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    explicit ScriptedServer(Handler handler) : ScriptedServer(std::make_unique<httplib::Server>(), std::move(handler)) {}
    ScriptedServer(std::unique_ptr<httplib::Server> server, Handler handler)
        : server(std::move(server)), handler(std::move(handler)) {
        auto record = [this](const httplib::Request& req, RecordedRequest recorded) {
            recorded.method = req.method;
            recorded.path = req.path;
            recorded.target = req.target;
            recorded.contentType = req.get_header_value("Content-Type");
            recorded.userAgent = req.get_header_value("User-Agent");
            std::lock_guard lock(mutex);
            requests.push_back(std::move(recorded));
        };
        this->server->Get(".*", [this, record](const httplib::Request& req, httplib::Response& res) {
            RecordedRequest recorded;
            recorded.params = req.params;
            record(req, std::move(recorded));
            this->handler(req, res);
        });
        // POST bodies are read here: the library's own form parsing stops at 8 KiB.
        this->server->Post(".*", [this, record](const httplib::Request& req, httplib::Response& res,
                                                const httplib::ContentReader& reader) {
            RecordedRequest recorded;
            recorded.params = req.params;
            if (req.is_multipart_form_data()) {
                httplib::MultipartFormDataMap::iterator current = recorded.files.end();
                reader(
                    [&](const httplib::MultipartFormData& part) {
                        current = recorded.files.emplace(part.name, part);
                        return true;
                    },
                    [&](const char* data, std::size_t length) {
                        current->second.content.append(data, length);
                        return true;
                    });
            } else {
                reader([&](const char* data, std::size_t length) {
                    recorded.body.append(data, length);
                    return true;
                });
                if (req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0) {
                    httplib::detail::parse_query_text(recorded.body, recorded.params);
                }
            }
            record(req, std::move(recorded));
            this->handler(req, res);
        });
        // One request per connection: the library's stop waits for kept-open connections to idle
        // out (5 s each), and clients now keep theirs open.
        this->server->set_keep_alive_max_count(1);
        port = this->server->bind_to_any_port("127.0.0.1");
        if (port <= 0) {
            throw std::runtime_error("no loopback port");
        }
        thread = std::thread([this] {
            this->server->listen_after_bind();
            finished = true;
        });
        // stop() before the accept loop runs would be missed and the destructor would hang.
        while (!this->server->is_running() && !finished) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~ScriptedServer() {
        server->stop();
        thread.join();
    }

    std::string Base(const std::string& scheme = "http", const std::string& host = "127.0.0.1") const {
        return scheme + "://" + host + ":" + std::to_string(port) + "/";
    }
    std::vector<RecordedRequest> Requests() {
        std::lock_guard lock(mutex);
        return requests;
    }

    int port = 0;

private:
    std::unique_ptr<httplib::Server> server;
    Handler handler;
    std::thread thread;
    std::atomic<bool> finished{false};
    std::mutex mutex;
    std::vector<RecordedRequest> requests;
};

// A listening TCP socket that never accepts: the kernel completes the handshake, the request is
// sent, and no answer ever comes.
class SilentServer {
public:
    explicit SilentServer(const char* address = "127.0.0.1") {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = 0;
        ::inet_pton(AF_INET, address, &addr.sin_addr);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
            throw std::runtime_error("cannot listen");
        }
        socklen_t length = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
        port = ntohs(addr.sin_port);
    }
    ~SilentServer() { ::close(fd); }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    // Whether a connection is waiting in the backlog (takes it).
    bool TakeConnection() {
        int client = ::accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client < 0) {
            return false;
        }
        ::close(client);
        return true;
    }

    int port = 0;

private:
    int fd = -1;
};

} // namespace TestSupport
