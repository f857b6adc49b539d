#include "lanternfig-service/GuardedServer.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Lanternfig::Service {

namespace {

using Clock = ConnectionStream::Clock;

// What a handler may tell the loop about the connection it is answering on.
struct ConnectionState {
    bool closeAfterAnswer = false;
};
thread_local ConnectionState* current = nullptr;

struct CurrentConnection {
    explicit CurrentConnection(ConnectionState& state) { current = &state; }
    ~CurrentConnection() { current = nullptr; }
};

std::string PeerAddress(int fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    char host[NI_MAXHOST] = {};
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        getnameinfo(reinterpret_cast<sockaddr*>(&address), length, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) {
        return std::string();
    }
    return host;
}

struct SslDeleter {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};

// Completes the server side of the TLS handshake by `deadline`.
bool Handshake(SSL* ssl, int fd, Clock::time_point deadline) {
    for (;;) {
        ERR_clear_error();
        int result = SSL_accept(ssl);
        if (result == 1) {
            return true;
        }
        int error = SSL_get_error(ssl, result);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
            return false;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return false;
        }
        pollfd entry{fd, static_cast<short>(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
        if (::poll(&entry, 1, static_cast<int>(left)) < 0 && errno != EINTR) {
            return false;
        }
    }
}

// The keep-alive loop of one connection; `process` is the library's handling of one request.
template <class Process>
void Serve(int fd, SSL_CTX* context, const ConnectionLimits& limits, PeerConnections& peers,
           const std::function<bool()>& stopping, Process&& process) {
    PeerConnections::Ticket ticket = peers.Admit(PeerAddress(fd));
    if (!ticket) {
        ::close(fd); // the peer has its share open: refused at once, holding nothing
        return;
    }
    int flags = ::fcntl(fd, F_GETFL, 0);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

    // The first request's deadline runs from the accept, so a TLS handshake that never
    // finishes counts against it too.
    Clock::time_point firstDeadline = Clock::now() + limits.requestDeadline;
    std::unique_ptr<SSL, SslDeleter> ssl;
    if (context) {
        ssl.reset(SSL_new(context));
        if (!ssl || SSL_set_fd(ssl.get(), fd) != 1 || !Handshake(ssl.get(), fd, firstDeadline)) {
            ::close(fd);
            return;
        }
    }
    ConnectionStream stream(fd, ssl.get(), limits.stream);
    ConnectionState state;
    CurrentConnection scope(state);
    bool clean = true;
    for (std::size_t served = 0; served < limits.keepAliveRequests; ++served) {
        Clock::time_point idleUntil = served == 0 ? firstDeadline : Clock::now() + limits.keepAlive;
        if (!stream.WaitReadable(idleUntil, stopping)) {
            break;
        }
        stream.BeginRequest(served == 0 ? firstDeadline : Clock::now() + limits.requestDeadline);
        bool last = served + 1 == limits.keepAliveRequests || stopping();
        bool closed = false;
        bool ok = process(stream, last, closed);
        if (!ok || state.closeAfterAnswer || stream.ReadFailed()) {
            clean = false;
            break;
        }
        if (closed) {
            break;
        }
    }
    if (!clean) {
        // The client may still be sending: stop our side, let it see the answer, then close.
        if (ssl) {
            SSL_shutdown(ssl.get());
        }
        ::shutdown(fd, SHUT_WR);
        stream.Drain(std::chrono::milliseconds(1000), 4u << 20);
    } else if (ssl) {
        SSL_shutdown(ssl.get());
    }
    ssl.reset();
    ::close(fd);
}

} // namespace

void CloseConnectionAfterAnswer() {
    if (current) {
        current->closeAfterAnswer = true;
    }
}

void GuardedServer::WidenBacklog(int backlog) {
    ::listen(svr_sock_, backlog); // on a listening socket this only changes the backlog
}

void GuardedTlsServer::WidenBacklog(int backlog) {
    ::listen(svr_sock_, backlog);
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
    Serve(sock, nullptr, limits, peers, [this] { return svr_sock_ == INVALID_SOCKET; },
          [this](ConnectionStream& stream, bool last, bool& closed) {
              return process_request(stream, last, closed, nullptr);
          });
    return true;
}

bool GuardedTlsServer::process_and_close_socket(socket_t sock) {
    Serve(sock, ssl_context(), limits, peers, [this] { return svr_sock_ == INVALID_SOCKET; },
          [this](ConnectionStream& stream, bool last, bool& closed) {
              return process_request(stream, last, closed, nullptr);
          });
    return true;
}

} // namespace Lanternfig::Service
