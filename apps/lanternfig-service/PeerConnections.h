#pragma once
// Open connections per client address, so that one peer cannot hold every connection the service
// will serve. A connection is admitted with a ticket that gives its place back when destroyed.
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace Lanternfig::Service {

class PeerConnections {
public:
    // `perPeer` 0 admits every connection.
    explicit PeerConnections(int perPeer) : perPeer(perPeer) {}

    class Ticket {
    public:
        Ticket() = default;
        Ticket(PeerConnections* owner, std::string peer) : owner(owner), peer(std::move(peer)) {}
        Ticket(Ticket&& other) noexcept : owner(other.owner), peer(std::move(other.peer)) { other.owner = nullptr; }
        Ticket& operator=(Ticket&&) = delete;
        Ticket(const Ticket&) = delete;
        ~Ticket();
        explicit operator bool() const { return owner != nullptr; }

    private:
        PeerConnections* owner = nullptr;
        std::string peer;
    };

    // An empty ticket when the peer already has its share of connections open.
    Ticket Admit(const std::string& peer);
    int Open(const std::string& peer);

private:
    void Release(const std::string& peer);

    int perPeer;
    std::mutex mutex;
    std::unordered_map<std::string, int> open;
};

} // namespace Lanternfig::Service
