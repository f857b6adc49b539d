#pragma once
// One client connection as the HTTP library reads and writes it, plain or TLS, on a non-blocking
// socket. Unlike the library's own stream it enforces, per request, an overall deadline for
// everything read (so a client that trickles a header line a second cannot hold the connection
// for longer than that) and a cap on the bytes before the end of the headers (so one endless header
// line cannot fill the memory). Every single wait is still bounded by the read or write time-out.
#include <httplib.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

typedef struct ssl_st SSL;

namespace Lanternfig::Service {

class ConnectionStream final : public httplib::Stream {
public:
    using Clock = std::chrono::steady_clock;

    struct Limits {
        std::chrono::milliseconds readTimeout{5000};
        std::chrono::milliseconds writeTimeout{5000};
        std::size_t maxHeaderBytes = 64 * 1024;
    };

    // `ssl` (may be null) is set up on `fd` and has completed its handshake; neither is owned.
    ConnectionStream(int fd, SSL* ssl, const Limits& limits) : fd(fd), ssl(ssl), limits(limits) {}

    // Starts a new request: its headers and body must be read by `deadline`.
    void BeginRequest(Clock::time_point deadline);
    // Whether bytes can be read before `until` (or the stop flag turns true, polled in short steps).
    bool WaitReadable(Clock::time_point until, const std::function<bool()>& stopping);
    // Whether a read of this request failed (its deadline passed, its headers ran over the cap,
    // the connection broke): the connection cannot be used for another request.
    bool ReadFailed() const { return readFailed; }
    bool DeadlinePassed() const { return deadlinePassed; }

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    int socket() const override { return fd; }

    // Reads and drops what the client still sends, for a short while: closing a socket with
    // unread data makes the kernel reset the connection, and the client could lose the answer
    // (413, say) that was just written to it.
    void Drain(std::chrono::milliseconds forAtMost, std::size_t bytesAtMost);

private:
    // Fills the buffer; false on end of stream, time-out or error.
    bool Fill(Clock::time_point until);
    bool Poll(short events, Clock::time_point until) const;
    Clock::time_point ReadLimit() const;
    void Track(const char* data, std::size_t size);

    int fd;
    SSL* ssl;
    Limits limits;
    std::optional<Clock::time_point> deadline;
    bool deadlinePassed = false;
    bool readFailed = false;
    bool inHeaders = false;
    std::size_t headerBytes = 0;
    std::uint32_t tail = 0;   // the last three bytes read, to find the end of the headers
    std::array<char, 16 * 1024> buffer{};
    std::size_t begin = 0;
    std::size_t end = 0;
};

} // namespace Lanternfig::Service
