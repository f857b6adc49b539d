/*
 * Counts open connections per peer under one mutex. Admit adds one and returns a ticket, whose
 * destructor takes it off again through Release, so the PeerConnections object must outlive its
 * tickets.
 */
#include "lanternfig-service/PeerConnections.h"

namespace Lanternfig::Service {

PeerConnections::Ticket::~Ticket() {
    // Empty and moved-from tickets have no owner and release nothing.
    if (owner) {
        owner->Release(peer);
    }
}

PeerConnections::Ticket PeerConnections::Admit(const std::string& peer) {
    std::lock_guard lock(mutex);
    int& count = open[peer];
    if (perPeer > 0 && count >= perPeer) {
        if (count == 0) {
            open.erase(peer);
        }
        return Ticket();
    }
    ++count;
    return Ticket(this, peer);
}

int PeerConnections::Open(const std::string& peer) {
    std::lock_guard lock(mutex);
    auto found = open.find(peer);
    return found == open.end() ? 0 : found->second;
}

void PeerConnections::Release(const std::string& peer) {
    std::lock_guard lock(mutex);
    auto found = open.find(peer);
    // Dropping the entry at zero keeps the map from growing with every peer ever seen.
    if (found != open.end() && --found->second <= 0) {
        open.erase(found);
    }
}

} // namespace Lanternfig::Service
