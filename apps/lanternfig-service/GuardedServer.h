#pragma once
// The HTTP servers of the service (plain and TLS): the library's request handling, but each
// connection served by our own loop, which
//  - admits at most a configured number of connections per client address,
//  - gives every request an overall deadline for its TLS handshake, headers and body,
//  - caps the bytes of the headers,
//  - and closes a connection whose request body was not read to its end (refused before or
//    during reading), after a short drain so that the client still receives the answer.
#include "lanternfig-service/ConnectionStream.h"
#include "lanternfig-service/PeerConnections.h"

#include <httplib.h>

#include <chrono>
#include <functional>
#include <memory>

namespace Lanternfig::Service {

struct ConnectionLimits {
    ConnectionStream::Limits stream;
    std::chrono::milliseconds requestDeadline{10000};
    std::chrono::milliseconds keepAlive{5000};
    std::size_t keepAliveRequests = 100;
    int perPeer = 16;
};

// For handlers: the connection of the request being handled on this thread is closed after its
// answer (its body is left unread, or was cut off).
void CloseConnectionAfterAnswer();

class GuardedServer : public httplib::Server {
public:
    explicit GuardedServer(const ConnectionLimits& limits) : limits(limits), peers(limits.perPeer) {}
    PeerConnections& Peers() { return peers; }
    // The library listens with a backlog of 5, which drops connections of a burst (their
    // clients retry only after a second); called after binding.
    void WidenBacklog(int backlog);

private:
    bool process_and_close_socket(socket_t sock) override;
    ConnectionLimits limits;
    PeerConnections peers;
};

class GuardedTlsServer : public httplib::SSLServer {
public:
    GuardedTlsServer(const ConnectionLimits& limits, const std::function<bool(SSL_CTX&)>& setup)
        : httplib::SSLServer(setup), limits(limits), peers(limits.perPeer) {}
    PeerConnections& Peers() { return peers; }
    void WidenBacklog(int backlog);

private:
    bool process_and_close_socket(socket_t sock) override;
    ConnectionLimits limits;
    PeerConnections peers;
};

} // namespace Lanternfig::Service
