#pragma once
// Blocking HTTP requests, one fresh client per call: every call creates its own libcurl handle and
// releases it before returning, so no request state passes between calls. What calls do share,
// process-wide and thread-safe, is libcurl's cache of open connections, TLS sessions and resolved
// names: a sign-in followed by one computation per channel then pays for one connection and one
// TLS handshake, not one per request (the service keeps connections open). A call gives the body
// of a 2xx answer. Without one it throws an HTTPError (HTTPError.h): HTTPTimeoutError when the
// time-out passed, HTTPConnectionError when no connection could be made, HTTPStatusError for any
// other status, and HTTPError itself for any other failure while connecting, sending or reading.
// Errors while building the request (a non-positive time-out, a client libcurl cannot create)
// are not HTTPErrors.
//
// Addresses must be https, except on a loopback host (127.0.0.0/8, ::1, localhost), where plain
// http is allowed for a service running on the same machine. Any other address is refused with
// RefusedAddressError before anything is resolved or sent. TLS certificates and host names are
// always verified, against the system's authorities or the file set by
// SetCertificateAuthorityFile. Nothing of a request (addresses carry passwords in their query on
// some requests) is ever logged.
#include "Orvik/WPF/HTTPError.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace Orvik::WPF {

class HTTP {
public:
    // Form fields in the order they are sent.
    using FormData = std::vector<std::pair<std::string, std::string>>;
    // Binary parts of a multipart form, each under its name.
    using BinaryData = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

    // A request body.
    class Content {
    public:
        // application/x-www-form-urlencoded: name=value pairs joined by "&", both percent-encoded.
        static Content FormUrlEncoded(const FormData& data);
        // multipart/form-data with one binary part per entry.
        static Content Multipart(BinaryData parts);
        // Any body with its media type.
        static Content Raw(std::string body, std::string mediaType);

        bool IsMultipart() const { return std::holds_alternative<BinaryData>(body); }
        // The encoded body of a non-multipart content.
        const std::string& Body() const;
        const BinaryData& Parts() const;
        const std::string& MediaType() const { return mediaType; }

    private:
        Content(std::variant<std::string, BinaryData> body, std::string mediaType)
            : body(std::move(body)), mediaType(std::move(mediaType)) {}
        std::variant<std::string, BinaryData> body;
        std::string mediaType;
    };

    // The body of the 2xx answer; HTTPError (or a kind of it) without one.
    static std::string GET(const std::string& url, int timeoutSeconds = 5);
    static std::string POST(const std::string& url, const FormData& data, int timeoutSeconds = 5);
    static std::string POST(const std::string& url, const BinaryData& data, int timeoutSeconds = 5);
    static std::string POST(const std::string& url, const Content& content, int timeoutSeconds = 5);

    // Percent-encodes everything but the unreserved characters (letters, digits, "-", ".", "_", "~").
    static std::string Escape(std::string_view text);

    // Whether `host` (as it stands in an address; IPv6 literals may keep their brackets) names the
    // local machine's loopback interface.
    static bool IsLoopbackHost(std::string_view host);
    // Throws RefusedAddressError when a request to `url` would be refused.
    static void CheckAddress(const std::string& url);

    // Certificate authorities to trust in place of the system's (for a private deployment or a
    // test certificate); none restores the system's store. Process-wide.
    static void SetCertificateAuthorityFile(std::optional<std::filesystem::path> path);

    // Whether calls reuse open connections and TLS sessions (the default); off, every call opens
    // and closes its own connection. Process-wide; for measuring what reuse saves.
    static void SetConnectionReuse(bool reuse);
    // Connections opened by calls so far (each costs a TCP and, for https, a TLS handshake).
    static std::uint64_t ConnectionsOpened();

    // "Lanternfig/<version>", sent with every request; the service reads the client version from it.
    static std::string UserAgent();

    // Largest answer body accepted; a longer one fails the request with an HTTPError.
    static constexpr std::size_t MaxAnswerBytes = 64u * 1024u * 1024u;
};

} // namespace Orvik::WPF
