/*
 * Moves bytes between the HTTP library and a non-blocking socket through one 16 KiB read buffer.
 * read calls Fill only when that buffer is empty, passes the bytes through Track while the headers
 * are still open, and copies out what fits. Fill and write try the transfer first and turn to Poll
 * only when it would block, against a time point fixed for the whole call. BeginRequest has to run
 * before each request because it resets the deadline and the header count read relies on; it keeps
 * unread buffered bytes, which may already belong to that request.
 */
#include "lanternfig-service/ConnectionStream.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

namespace Lanternfig::Service {

namespace {

void NumericAddress(const sockaddr_storage& address, socklen_t length, std::string& ip, int& port) {
    char host[NI_MAXHOST] = {};
    char service[NI_MAXSERV] = {};
    // The numeric flags keep this from doing a name lookup, which could block the thread. On
    // failure ip and port keep the caller's values.
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host, service, sizeof service,
                    NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
        ip = host;
        port = std::atoi(service);
    }
}

} // namespace

void ConnectionStream::BeginRequest(Clock::time_point until) {
    deadline = until;
    deadlinePassed = false;
    readFailed = false;
    inHeaders = true;
    headerBytes = 0;
    // Cleared so that the last bytes of the previous request cannot combine with the first of this
    // one into a false end of headers.
    tail = 0;
}

ConnectionStream::Clock::time_point ConnectionStream::ReadLimit() const {
    Clock::time_point limit = Clock::now() + limits.readTimeout;
    // With a 5 s read time-out and a deadline 2 s away, the wait ends after 2 s.
    return deadline ? std::min(limit, *deadline) : limit;
}

bool ConnectionStream::Poll(short events, Clock::time_point until) const {
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left < 0) {
            left = 0;
        }
        pollfd entry{fd, events, 0};
        // One wait is capped at a minute so that the count fits poll's int; the loop goes on
        // waiting until the real limit is reached.
        int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left, 60'000)));
        // An error or hang-up on the socket also counts as ready; the read or write that follows
        // then reports it.
        if (ready > 0) {
            return true;
        }
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready == 0 && Clock::now() < until) {
            continue;
        }
        return false;
    }
}

bool ConnectionStream::Fill(Clock::time_point until) {
    begin = end = 0;
    for (;;) {
        if (ssl) {
            // SSL_get_error also looks at the thread's OpenSSL error queue, so an entry left from
            // earlier work on this thread would make this result look like a failure.
            ERR_clear_error();
            int n = SSL_read(ssl, buffer.data(), static_cast<int>(buffer.size()));
            if (n > 0) {
                end = static_cast<std::size_t>(n);
                return true;
            }
            int error = SSL_get_error(ssl, n);
            // TLS may have to send before it can go on reading, so the wait follows the direction
            // OpenSSL asks for, not the direction of this call.
            if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
                if (!Poll(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, until)) {
                    return false;
                }
                continue;
            }
            return false;
        }
        ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n > 0) {
            end = static_cast<std::size_t>(n);
            return true;
        }
        if (n == 0) {
            return false;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return false;
        }
        if (!Poll(POLLIN, until)) {
            return false;
        }
    }
}

void ConnectionStream::Track(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        // Only the last three bytes are kept, across calls, so a line end split between two reads
        // is still found. After "A: b\r\n\r\n" the tail is 0x0a0d0a at i = 7, and 8 bytes are
        // counted; body bytes behind them are not.
        tail = ((tail << 8) | static_cast<unsigned char>(data[i])) & 0xffffffu;
        // The blank line "\r\n" after a line break ends the headers.
        if (tail == 0x0a0d0au) {
            inHeaders = false;
            headerBytes += i + 1;
            return;
        }
    }
    headerBytes += size;
}

ssize_t ConnectionStream::read(char* ptr, size_t size) {
    if (begin == end) {
        Clock::time_point until = ReadLimit();
        if (!Fill(until)) {
            // Tells a request that ran out of its overall time from one where a single wait timed
            // out or the connection broke. End of stream is reported as -1 too.
            deadlinePassed = deadline && Clock::now() >= *deadline;
            readFailed = true;
            return -1;
        }
    }
    std::size_t n = std::min(size, end - begin);
    if (inHeaders) {
        Track(buffer.data() + begin, n);
        // Track clears inHeaders at the blank line, so the cap concerns only headers that are
        // still open after this piece.
        if (inHeaders && headerBytes > limits.maxHeaderBytes) {
            readFailed = true;
            return -1;
        }
    }
    std::memcpy(ptr, buffer.data() + begin, n);
    begin += n;
    return static_cast<ssize_t>(n);
}

ssize_t ConnectionStream::write(const char* ptr, size_t size) {
    // Set once for the whole call, so a client that accepts a few bytes at a time does not win a
    // new time-out with each of them.
    Clock::time_point until = Clock::now() + limits.writeTimeout;
    std::size_t written = 0;
    while (written < size) {
        if (ssl) {
            ERR_clear_error();
            int chunk = static_cast<int>(std::min<std::size_t>(size - written, 1 << 20));
            // OpenSSL wants a blocked write repeated with the same data and length. That holds
            // here because written, and with it chunk, changes only after a success.
            int n = SSL_write(ssl, ptr + written, chunk);
            if (n > 0) {
                written += static_cast<std::size_t>(n);
                continue;
            }
            int error = SSL_get_error(ssl, n);
            if ((error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) &&
                Poll(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, until)) {
                continue;
            }
            return -1;
        }
        // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE could
        // end the process.
        ssize_t n = ::send(fd, ptr + written, size - written, MSG_NOSIGNAL);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && Poll(POLLOUT, until)) {
            continue;
        }
        return -1;
    }
    return static_cast<ssize_t>(size);
}

bool ConnectionStream::is_readable() const {
    // Bytes already buffered here or decrypted inside OpenSSL no longer show on the socket, so
    // polling alone could wait for data that has already arrived.
    if (begin != end || (ssl && SSL_pending(ssl) > 0)) {
        return true;
    }
    return Poll(POLLIN, ReadLimit());
}

bool ConnectionStream::is_writable() const {
    return Poll(POLLOUT, Clock::now() + limits.writeTimeout);
}

bool ConnectionStream::WaitReadable(Clock::time_point until, const std::function<bool()>& stopping) {
    if (begin != end || (ssl && SSL_pending(ssl) > 0)) {
        return true;
    }
    while (!stopping()) {
        // Steps of 100 ms bound how long a stop request can go unnoticed on an idle connection.
        Clock::time_point step = std::min(until, Clock::now() + std::chrono::milliseconds(100));
        if (Poll(POLLIN, step)) {
            return true;
        }
        if (Clock::now() >= until) {
            return false;
        }
    }
    return false;
}

void ConnectionStream::Drain(std::chrono::milliseconds forAtMost, std::size_t bytesAtMost) {
    Clock::time_point until = Clock::now() + forAtMost;
    std::size_t drained = end - begin;
    begin = end = 0;
    char scratch[16 * 1024];
    while (drained < bytesAtMost && Poll(POLLIN, until)) {
        // Reads the raw socket even under TLS, since the data is only thrown away. Encrypted
        // records are lost this way, so nothing more should be read through ssl afterwards.
        ssize_t n = ::recv(fd, scratch, sizeof scratch, 0);
        if (n <= 0 && !(n < 0 && (errno == EINTR || errno == EAGAIN))) {
            return;
        }
        drained += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        NumericAddress(address, length, ip, port);
    }
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        NumericAddress(address, length, ip, port);
    }
}

} // namespace Lanternfig::Service
