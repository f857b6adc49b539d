/*
 * Sends blocking GET and POST requests through libcurl and returns the body of a 2xx answer. Each
 * public call runs the same path: Parse checks the address, NewHandle creates a handle, the caller
 * sets method and body, and Perform adds the common options, runs the transfer and turns failures
 * into exceptions. Pointers given to the handle are borrowed, so bodies, headers and forms have to
 * outlive the transfer. Between calls only the share of connections, the certificate file, the
 * reuse flag and the connection counter persist, guarded by mutexes or held in atomics.
 */
#include "Orvik/WPF/HTTP.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#ifndef LANTERNFIG_VERSION
// Has to be a string literal, because UserAgent joins it to its prefix by literal concatenation.
#define LANTERNFIG_VERSION "0.0.0"
#endif

namespace Orvik::WPF {

namespace {

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct MimeDeleter {
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
// Strings that libcurl hands out have to go back through curl_free, not delete or free.
struct CurlStringDeleter {
    void operator()(char* text) const { curl_free(text); }
};

using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Url = std::unique_ptr<CURLU, UrlDeleter>;
using Mime = std::unique_ptr<curl_mime, MimeDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;
using CurlString = std::unique_ptr<char, CurlStringDeleter>;

// Runs before libcurl is first used on each path here. If initialisation throws, call_once leaves
// the flag unset, so the next request tries again.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            throw std::runtime_error("libcurl could not be initialised");
        }
    });
}

std::mutex caMutex;
std::optional<std::filesystem::path> caFile;

std::atomic<bool> reuseConnections{true};
std::atomic<std::uint64_t> connectionsOpened{0};

// Idle connections kept for reuse, at most: enough for a few threads calling at once, and no more
// than a service admits from one address by default.
constexpr long maxCachedConnections = 16;

// The process-wide share of connections, TLS sessions and name lookups. libcurl locks each kind of
// shared data through these callbacks; one mutex per kind lets threads that use different kinds
// run at once.
class Share {
public:
    // The lock callbacks are installed before any kind of data is shared. The object's own address
    // is their user data, so a Share must stay where it was built; SharedCache allocates it once
    // and keeps it.
    Share() : handle(curl_share_init()) {
        if (!handle) {
            throw std::bad_alloc();
        }
        curl_share_setopt(handle, CURLSHOPT_LOCKFUNC, &Lock);
        curl_share_setopt(handle, CURLSHOPT_UNLOCKFUNC, &Unlock);
        curl_share_setopt(handle, CURLSHOPT_USERDATA, this);
        curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }
    // Never cleaned up: easy handles may still be released while the process exits.
    CURLSH* Handle() const { return handle; }

private:
    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<Share*>(self)->mutexes[Index(data)].lock();
    }
    static void Unlock(CURL*, curl_lock_data data, void* self) { static_cast<Share*>(self)->mutexes[Index(data)].unlock(); }
    // Lock and Unlock both map through here, so a kind is released on the mutex it was taken on. A
    // value beyond the array falls back to mutex 0 instead of indexing past the end.
    static std::size_t Index(curl_lock_data data) {
        auto index = static_cast<std::size_t>(data);
        return index < CURL_LOCK_DATA_LAST ? index : 0;
    }

    CURLSH* handle;
    std::mutex mutexes[CURL_LOCK_DATA_LAST];
};

// The first request with reuse enabled builds the share. Initialisation of a static local is
// thread-safe, so simultaneous first calls still get one instance.
CURLSH* SharedCache() {
    static Share* share = new Share(); // lives as long as the process
    return share->Handle();
}

std::optional<std::filesystem::path> CertificateAuthorityFile() {
    std::lock_guard lock(caMutex);
    return caFile;
}

// Lowers ASCII letters only, independent of the locale, and leaves other bytes as they are.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

struct ParsedAddress {
    Url url;
    bool loopback = false;
    bool https = false;
};

// Parses and checks an address once; the same parsed form is handed to curl, so what was checked
// is what is connected to.
ParsedAddress Parse(const std::string& address) {
    // Parse can be a program's first use of libcurl, since it runs before NewHandle.
    GlobalInit();
    Url url(curl_url());
    if (!url) {
        throw std::bad_alloc();
    }
    // With no flags set, libcurl does not guess a missing scheme, so "example.com/x" is refused
    // here rather than read as http.
    if (curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) {
        throw RefusedAddressError("The address is not a valid http or https address.");
    }
    char* rawScheme = nullptr;
    char* rawHost = nullptr;
    if (curl_url_get(url.get(), CURLUPART_SCHEME, &rawScheme, 0) != CURLUE_OK) {
        throw RefusedAddressError("The address has no scheme.");
    }
    // Owned at once, so the string is freed even if reading the host throws.
    CurlString scheme(rawScheme);
    if (curl_url_get(url.get(), CURLUPART_HOST, &rawHost, 0) != CURLUE_OK) {
        throw RefusedAddressError("The address has no host.");
    }
    CurlString host(rawHost);
    ParsedAddress parsed;
    std::string schemeText = Lower(scheme.get());
    parsed.https = schemeText == "https";
    parsed.loopback = HTTP::IsLoopbackHost(host.get());
    if (!parsed.https && schemeText != "http") {
        throw RefusedAddressError("Only http and https addresses are supported.");
    }
    if (!parsed.https && !parsed.loopback) {
        throw RefusedAddressError("Plain http is only allowed to a loopback address; use https.");
    }
    parsed.url = std::move(url);
    return parsed;
}

// The write callback, called for each piece of the answer. An answer of exactly MaxAnswerBytes
// still fits; one byte more returns 0, which libcurl reports as CURLE_WRITE_ERROR and
// ThrowTransferError turns into the size message.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* userData) {
    auto* body = static_cast<std::string*>(userData);
    std::size_t bytes = size * count;
    if (body->size() + bytes > HTTP::MaxAnswerBytes) {
        return 0; // aborts the transfer: an answer this large is not one of ours
    }
    body->append(data, bytes);
    return bytes;
}

// A request body handed to libcurl piece by piece.
struct Body {
    const std::string& text;
    std::size_t sent;
};

// The read callback; returning 0 tells libcurl that the body has ended. With a 20000-byte body and
// a 16384-byte buffer, successive calls return 16384, 3616 and 0.
std::size_t ReadBody(char* buffer, std::size_t size, std::size_t count, void* userData) {
    auto* body = static_cast<Body*>(userData);
    std::size_t n = std::min(size * count, body->text.size() - body->sent);
    std::memcpy(buffer, body->text.data() + body->sent, n);
    body->sent += n;
    return n;
}

// Installed as the seek callback so that libcurl cannot rewind a body that ReadBody has begun to
// hand out.
int RefuseSeek(void*, curl_off_t, int) {
    return CURL_SEEKFUNC_CANTSEEK;
}

// curl_easy_setopt is variadic and does not convert its argument, so numeric options have to
// arrive as a real long; this parameter type ensures that.
void Set(CURL* handle, CURLoption option, long value) {
    if (curl_easy_setopt(handle, option, value) != CURLE_OK) {
        throw std::runtime_error("The HTTP request could not be configured.");
    }
}

// For strings and object pointers. Function pointers do not convert to const void*, and curl_off_t
// options need their own width, so those call curl_easy_setopt directly.
void Set(CURL* handle, CURLoption option, const void* value) {
    if (curl_easy_setopt(handle, option, value) != CURLE_OK) {
        throw std::runtime_error("The HTTP request could not be configured.");
    }
}

// On failure libcurl leaves the old list untouched and `list` still frees it. On success the
// returned head contains the old nodes, so the old owner must let go first or they would be freed
// twice.
HeaderList Append(HeaderList list, const char* header) {
    curl_slist* grown = curl_slist_append(list.get(), header);
    if (!grown) {
        throw std::bad_alloc();
    }
    (void)list.release();
    return HeaderList(grown);
}

// The error for a transfer that did not complete. curl's own texts name no address.
[[noreturn]] void ThrowTransferError(CURLcode code, CURL* handle, int timeoutSeconds) {
    // The code alone picks the exception type, so callers can tell a slow server from an
    // unreachable one. A failed TLS handshake, a dropped connection or a refused rewind ends in
    // the default branch as a plain HTTPError.
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        throw HTTPTimeoutError("No answer within " + std::to_string(timeoutSeconds) + " s.");
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        throw HTTPConnectionError(std::string("No connection to the server: ") + curl_easy_strerror(code) + ".");
    case CURLE_HTTP_RETURNED_ERROR: {
        // CURLOPT_FAILONERROR ends the transfer at a status of 400 or more.
        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        throw HTTPStatusError(status);
    }
    case CURLE_WRITE_ERROR:
        // Only Collect refuses data: the answer outgrew MaxAnswerBytes.
        throw HTTPError("The answer is larger than " + std::to_string(HTTP::MaxAnswerBytes) + " bytes.");
    default:
        throw HTTPError(std::string("The request failed: ") + curl_easy_strerror(code) + ".");
    }
}

// Performs one request on a handle that already carries its method and body. Configuration errors
// throw std::runtime_error or std::invalid_argument; transfer failures and non-2xx statuses throw
// an HTTPError.
std::string Perform(CURL* handle, ParsedAddress& address, int timeoutSeconds, HeaderList headers) {
    if (timeoutSeconds <= 0) {
        throw std::invalid_argument("timeoutSeconds must be positive");
    }
    std::string body;
    // Widened to long before multiplying; 5 s becomes 5000 ms. The same limit serves the
    // connection phase and the whole transfer, so connecting uses up part of the one budget.
    long timeoutMs = static_cast<long>(timeoutSeconds) * 1000L;
    std::string userAgent = HTTP::UserAgent();
    // Copied under the lock, so a change made during this request affects later requests only.
    std::optional<std::filesystem::path> ca = CertificateAuthorityFile();
    std::string caPath = ca ? ca->string() : std::string();

    // Passes the parsed form rather than the text, so libcurl does not parse the address a second
    // time. It is borrowed, and the caller's ParsedAddress keeps it alive.
    Set(handle, CURLOPT_CURLU, address.url.get());
    Set(handle, CURLOPT_PROTOCOLS_STR, address.https ? "https" : "http");
    // Keeps libcurl from using signals for time-outs, which would be unsafe when several threads
    // make requests.
    Set(handle, CURLOPT_NOSIGNAL, 1L);
    Set(handle, CURLOPT_TIMEOUT_MS, timeoutMs);
    Set(handle, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    Set(handle, CURLOPT_FAILONERROR, 1L);
    // A redirect is not followed: a 302 completes as a transfer and is then rejected by the 2xx
    // check below. Following it could lead to an address that Parse has not checked.
    Set(handle, CURLOPT_FOLLOWLOCATION, 0L);
    Set(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 requires the certificate to match the host name; peer verification alone would
    // accept a valid certificate issued for another host.
    Set(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    Set(handle, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    // With no file set, the option is left alone and libcurl's default authorities apply.
    if (!caPath.empty()) {
        Set(handle, CURLOPT_CAINFO, caPath.c_str());
    }
    if (address.loopback) {
        // A proxy from the environment must not see traffic meant for this machine.
        Set(handle, CURLOPT_NOPROXY, "*");
    }
    Set(handle, CURLOPT_USERAGENT, userAgent.c_str());
    // No "Expect: 100-continue" round trip before larger bodies.
    headers = Append(std::move(headers), "Expect:");
    Set(handle, CURLOPT_HTTPHEADER, headers.get());
    if (curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Collect) != CURLE_OK) {
        throw std::runtime_error("The HTTP request could not be configured.");
    }
    Set(handle, CURLOPT_WRITEDATA, &body);
    // Read once per request, so a concurrent SetConnectionReuse cannot mix the two configurations.
    // Without reuse the handle neither takes a cached connection nor leaves one behind.
    if (reuseConnections) {
        Set(handle, CURLOPT_SHARE, static_cast<const void*>(SharedCache()));
        Set(handle, CURLOPT_MAXCONNECTS, maxCachedConnections);
    } else {
        Set(handle, CURLOPT_FORBID_REUSE, 1L);
        Set(handle, CURLOPT_FRESH_CONNECT, 1L);
    }

    CURLcode performed = curl_easy_perform(handle);
    long connects = 0;
    // Counted before the result is examined, so connections opened by failed requests are
    // included. A request served over a reused connection reports 0 and adds nothing.
    if (curl_easy_getinfo(handle, CURLINFO_NUM_CONNECTS, &connects) == CURLE_OK && connects > 0) {
        connectionsOpened += static_cast<std::uint64_t>(connects);
    }
    if (performed != CURLE_OK) {
        ThrowTransferError(performed, handle, timeoutSeconds);
    }
    long status = 0;
    if (curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) {
        throw HTTPError("The answer's status could not be read.");
    }
    // CURLOPT_FAILONERROR has already dealt with 400 and above, so this mainly catches redirects.
    if (status < 200 || status > 299) {
        throw HTTPStatusError(status);
    }
    return body;
}

Easy NewHandle() {
    GlobalInit();
    Easy handle(curl_easy_init());
    if (!handle) {
        throw std::runtime_error("An HTTP client could not be created.");
    }
    return handle;
}

} // namespace

// Fields keep their order and duplicate keys are all sent. Each pair adds at least "=", so a
// non-empty body reliably means a separator is due, even after an empty key. The pairs (a, "1 2")
// and (b, "") give "a=1%202&b=".
HTTP::Content HTTP::Content::FormUrlEncoded(const FormData& data) {
    std::string body;
    for (const auto& [key, value] : data) {
        if (!body.empty()) {
            body.push_back('&');
        }
        body += Escape(key);
        body.push_back('=');
        body += Escape(value);
    }
    return Content(std::move(body), "application/x-www-form-urlencoded");
}

// The media type is only kept for MediaType(); POST lets libcurl write the multipart header, since
// it has to name the boundary libcurl picks.
HTTP::Content HTTP::Content::Multipart(BinaryData parts) {
    return Content(std::move(parts), "multipart/form-data");
}

HTTP::Content HTTP::Content::Raw(std::string body, std::string mediaType) {
    // POST pastes the media type into a header line, where a line break would end that header and
    // begin another.
    if (mediaType.find_first_of("\r\n") != std::string::npos) {
        throw std::invalid_argument("mediaType must be a single header value");
    }
    return Content(std::move(body), std::move(mediaType));
}

// Check IsMultipart first: asking for the wrong form throws std::logic_error. The reference is
// valid as long as this content is.
const std::string& HTTP::Content::Body() const {
    if (const auto* text = std::get_if<std::string>(&body)) {
        return *text;
    }
    throw std::logic_error("A multipart content has no single body.");
}

const HTTP::BinaryData& HTTP::Content::Parts() const {
    if (const auto* parts = std::get_if<BinaryData>(&body)) {
        return *parts;
    }
    throw std::logic_error("This content is not multipart.");
}

std::string HTTP::GET(const std::string& url, int timeoutSeconds) {
    // Parsing comes first, so a refused address throws before a handle exists.
    ParsedAddress address = Parse(url);
    Easy handle = NewHandle();
    Set(handle.get(), CURLOPT_HTTPGET, 1L);
    return Perform(handle.get(), address, timeoutSeconds, HeaderList());
}

std::string HTTP::POST(const std::string& url, const FormData& data, int timeoutSeconds) {
    return POST(url, Content::FormUrlEncoded(data), timeoutSeconds);
}

std::string HTTP::POST(const std::string& url, const BinaryData& data, int timeoutSeconds) {
    return POST(url, Content::Multipart(data), timeoutSeconds);
}

std::string HTTP::POST(const std::string& url, const Content& content, int timeoutSeconds) {
    ParsedAddress address = Parse(url);
    Easy handle = NewHandle();
    HeaderList headers;
    // Declared at function scope because libcurl borrows the form; it has to survive until Perform
    // has finished.
    Mime mime;
    if (content.IsMultipart()) {
        mime.reset(curl_mime_init(handle.get()));
        if (!mime) {
            throw std::bad_alloc();
        }
        for (const auto& [name, bytes] : content.Parts()) {
            curl_mimepart* part = curl_mime_addpart(mime.get());
            // libcurl copies both the name and the bytes into the part, so the vectors are not
            // needed after this loop.
            if (!part || curl_mime_name(part, name.c_str()) != CURLE_OK ||
                curl_mime_data(part, reinterpret_cast<const char*>(bytes.data()), bytes.size()) != CURLE_OK) {
                throw std::runtime_error("The multipart form could not be built.");
            }
        }
        Set(handle.get(), CURLOPT_MIMEPOST, mime.get());
    } else {
        const std::string& body = content.Body();
        std::string type = "Content-Type: " + content.MediaType();
        headers = Append(std::move(headers), type.c_str());
        Set(handle.get(), CURLOPT_POST, 1L);
        // ReadBody supplies the data without announcing its length, so the size is stated up front
        // and libcurl can send a Content-Length. The option takes a curl_off_t, hence the cast.
        if (curl_easy_setopt(handle.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size())) != CURLE_OK) {
            throw std::runtime_error("The HTTP request could not be configured.");
        }
        // The body is read once and cannot be rewound. libcurl sends a request again, unasked, when
        // a reused connection closes before any answer; behind a balancer that happens when the
        // instance that had the request dies, and a computation would be counted twice. Without
        // rewinding, such a request fails instead, as a lost connection does.
        Body reader{body, 0};
        if (curl_easy_setopt(handle.get(), CURLOPT_READFUNCTION, &ReadBody) != CURLE_OK ||
            curl_easy_setopt(handle.get(), CURLOPT_SEEKFUNCTION, &RefuseSeek) != CURLE_OK) {
            throw std::runtime_error("The HTTP request could not be configured.");
        }
        Set(handle.get(), CURLOPT_READDATA, &reader);
        // Performed inside this block because `reader` ends with it, and the handle holds its
        // address.
        return Perform(handle.get(), address, timeoutSeconds, std::move(headers));
    }
    return Perform(handle.get(), address, timeoutSeconds, std::move(headers));
}

std::string HTTP::Escape(std::string_view text) {
    GlobalInit();
    // A length of 0 would make curl_easy_escape measure the text with strlen, and a string_view
    // need not be null-terminated.
    if (text.empty()) {
        return std::string();
    }
    CurlString escaped(curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size())));
    if (!escaped) {
        throw std::bad_alloc();
    }
    return std::string(escaped.get());
}

bool HTTP::IsLoopbackHost(std::string_view host) {
    std::string name = Lower(host);
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
        name = name.substr(1, name.size() - 2);
    }
    if (name == "localhost" || name == "localhost.") {
        return true;
    }
    in_addr v4{};
    if (inet_pton(AF_INET, name.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127u;
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, name.c_str(), &v6) == 1) {
        return IN6_IS_ADDR_LOOPBACK(&v6);
    }
    return false;
}

// Runs the same check as GET and POST and discards the parsed form, so the verdicts cannot differ.
void HTTP::CheckAddress(const std::string& url) {
    (void)Parse(url);
}

void HTTP::SetCertificateAuthorityFile(std::optional<std::filesystem::path> path) {
    std::lock_guard lock(caMutex);
    caFile = std::move(path);
}

// Affects requests configured afterwards; connections already in the share are not closed by this.
void HTTP::SetConnectionReuse(bool reuse) {
    reuseConnections = reuse;
}

std::uint64_t HTTP::ConnectionsOpened() {
    return connectionsOpened;
}

std::string HTTP::UserAgent() {
    return "Lanternfig/" LANTERNFIG_VERSION;
}

} // namespace Orvik::WPF
