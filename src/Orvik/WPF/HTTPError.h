#pragma once
// Why a request of the HTTP helper brought no answer. Every request that was tried and did not end
// in a 2xx answer throws an HTTPError, of one of the three kinds below where the failure is one of
// them and of the base class otherwise (a failed TLS handshake or certificate check, a connection
// closed or reset half way, an answer too large to accept). Callers that only need "no answer"
// catch HTTPError; those that must tell a slow server from an absent one catch the kinds.
//
// An address the helper will not send to at all is a RefusedAddressError, which is not an
// HTTPError: nothing was tried. The messages never contain the address (some carry passwords).
#include <stdexcept>
#include <string>

namespace Orvik::WPF {

class HTTPError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The whole exchange did not finish within the request's time-out: the connection could not be
// made in time, or the server accepted it and did not answer in time.
class HTTPTimeoutError : public HTTPError {
public:
    using HTTPError::HTTPError;
};

// No connection: the host's name could not be resolved, or the host refused the connection or
// could not be reached.
class HTTPConnectionError : public HTTPError {
public:
    using HTTPError::HTTPError;
};

// The server answered with a status outside 200-299 (redirections are not followed).
class HTTPStatusError : public HTTPError {
public:
    explicit HTTPStatusError(long status)
        : HTTPError("The server answered with the HTTP status " + std::to_string(status) + "."), status(status) {}
    long Status() const { return status; }

private:
    long status;
};

// An address the client will not send to: malformed, not http(s), or plain http to a host that is
// not a loopback address. Raised before anything is resolved or sent.
class RefusedAddressError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace Orvik::WPF
