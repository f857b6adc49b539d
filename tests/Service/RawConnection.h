#pragma once
// A bare TCP client for the service tests that play a hostile client: it sends exactly the bytes it
// is given, as slowly as the test likes, from a chosen loopback address (all of 127.0.0.0/8 reaches
// the service, so each address is a peer of its own), and reads what comes back.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ServiceTests {

class RawConnection {
public:
    RawConnection(int port, const char* source = "127.0.0.1") {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            throw std::runtime_error("socket");
        }
        // A small send buffer, so that what the service does not read stays mostly with us.
        int small = 64 * 1024;
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, source, &local.sin_addr);
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
            ::close(fd);
            throw std::runtime_error("connect");
        }
    }
    ~RawConnection() { ::close(fd); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    // False once the service has closed or reset the connection.
    bool Send(std::string_view data) {
        while (!data.empty()) {
            pollfd entry{fd, POLLOUT, 0};
            if (::poll(&entry, 1, 5000) <= 0) {
                return false;
            }
            ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                continue;
            }
            if (n <= 0) {
                return false;
            }
            data.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
    // Whether the service has sent something (or closed) by now.
    bool Readable(int milliseconds = 0) {
        pollfd entry{fd, POLLIN, 0};
        return ::poll(&entry, 1, milliseconds) > 0;
    }
    // What the service sends until it closes the connection or `timeout` passes.
    std::string ReadUntilClosed(std::chrono::milliseconds timeout) {
        std::string received;
        auto until = std::chrono::steady_clock::now() + timeout;
        char buffer[16384];
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
            if (!Readable(static_cast<int>(left < 0 ? 0 : left))) {
                timedOut = true;
                return received;
            }
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                return received;
            }
            received.append(buffer, static_cast<std::size_t>(n));
        }
    }
    // Whether the service closed (or reset) the connection within `timeout`, reading and dropping
    // whatever it sent before.
    bool ClosedWithin(std::chrono::milliseconds timeout) {
        timedOut = false;
        ReadUntilClosed(timeout);
        return !timedOut;
    }

    // The status code of an HTTP answer, 0 when there is none.
    static int Status(const std::string& answer) {
        if (answer.rfind("HTTP/1.", 0) != 0 || answer.size() < 12) {
            return 0;
        }
        return std::atoi(answer.substr(9, 3).c_str());
    }

    bool timedOut = false;

private:
    int fd = -1;
};

} // namespace ServiceTests
