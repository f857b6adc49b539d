/*
 * Turns HTTP requests into calls on the account and computation endpoints, serves the
 * password-reset page, and runs the server's life cycle. PreRoute first refuses unknown paths,
 * methods and oversized declared bodies; a route set up in Configure then reads the parameters,
 * takes a work slot and passes them to Endpoints or, for a reset, to Accounts. Endpoint results go
 * out as plain-text tokens and reset results as HTML pages. Settings, accounts, the log and the
 * work slots live in Impl and are shared by the connection threads. Start must build the server,
 * open the log, configure the routes and bind before the listener thread runs; Stop ends that
 * thread before the server is destroyed.
 */
#include "lanternfig-service/Service.h"

#include "lanternfig-service/ConnectionThreads.h"
#include "lanternfig-service/DatabaseOutboxMailer.h"
#include "lanternfig-service/Endpoints.h"
#include "lanternfig-service/GuardedServer.h"
#include "Vorlen/Utilities/NumberText.h"
#include "Vorlen/Utilities/Text.h"

#include <httplib.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <limits>
#include <mutex>
#include <optional>
#include <semaphore>
#include <set>
#include <thread>

namespace Lanternfig::Service {

namespace {

namespace NumberText = Vorlen::Utilities::NumberText;

// Pads to two digits, so 7 becomes "07" and the parts of a timestamp keep a fixed width.
std::string Two(int value) {
    return NumberText::Format(static_cast<std::int64_t>(value), "00");
}

// Formats seconds since the epoch as UTC. The tm structure counts years from 1900 and months from
// 0, hence the two additions: 0 gives "1970-01-01T00:00:00Z". gmtime_r writes to the caller's own
// structure, so connection threads that log at the same time share no static buffer.
std::string IsoTime(std::int64_t now) {
    std::time_t time = static_cast<std::time_t>(now);
    std::tm utc{};
    gmtime_r(&time, &utc);
    return NumberText::Format(static_cast<std::int64_t>(utc.tm_year + 1900)) + "-" + Two(utc.tm_mon + 1) + "-" +
           Two(utc.tm_mday) + "T" + Two(utc.tm_hour) + ":" + Two(utc.tm_min) + ":" + Two(utc.tm_sec) + "Z";
}

// Printable ASCII only, so a request cannot forge log lines.
std::string Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        out.push_back(c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?');
    }
    return out;
}

// Prepares the path prefix for the route patterns, which the server library matches as regular
// expressions. Only the dot is escaped, so "/v1.0/" becomes "/v1\.0/"; other characters enter the
// pattern unchanged and keep whatever meaning they have there.
std::string EscapeRegex(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '.') {
            out += "\\.";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Both kinds of quote are covered, so the result fits inside a quoted attribute, such as the
// hidden token field, as well as in text. The input is walked once and the output is not scanned
// again, so the "&" of an inserted entity is not escaped a second time.
std::string HtmlEscape(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

// The status is 200 whatever the body says: a client learns the outcome from the token in the
// text, not from the status. "no-store" keeps answers about one account out of caches.
void AnswerToken(httplib::Response& res, const std::string& body) {
    res.status = 200;
    res.set_header("Cache-Control", "no-store");
    res.set_content(body, "text/plain; charset=utf-8");
}

// The title is escaped here, but the content is inserted as markup. A caller must therefore escape
// any request data in it first, as ResetForm does with the token and the message.
std::string Page(std::string_view title, std::string_view content) {
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>" + HtmlEscape(title) + "</title>"
           "<style>body{font-family:sans-serif;max-width:28em;margin:3em auto;padding:0 1em}"
           "label{display:block;margin:1em 0}input{display:block;width:100%;padding:.4em}"
           "button{padding:.5em 1.5em}</style></head><body>\n<h1>" + HtmlEscape(title) + "</h1>\n" +
           std::string(content) + "\n</body></html>\n";
}

// The policy permits just what Page and ResetForm use: the inline style block and a form posting
// to the same origin. A script, image or outside stylesheet added to a page would be blocked until
// the policy names it. "no-referrer" matters because the reset link carries its token in the
// query, which a Referer header could pass on.
void AnswerPage(httplib::Response& res, const std::string& html) {
    res.status = 200;
    res.set_header("Cache-Control", "no-store");
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; base-uri 'none'; frame-ancestors 'none'");
    res.set_header("X-Frame-Options", "DENY");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_content(html, "text/html; charset=utf-8");
}

// Builds the form for a first visit (empty message, no notice) and for a retry with the reason
// shown on top. The token travels in a hidden field so that the POST can present it again. The
// action is relative and resolves beside the current page, so the form works under whatever prefix
// the service is reached.
std::string ResetForm(std::string_view token, std::string_view message) {
    std::string content;
    if (!message.empty()) {
        content += "<p><strong>" + HtmlEscape(message) + "</strong></p>\n";
    }
    content += "<form method=\"post\" action=\"reset\">\n"
               "<input type=\"hidden\" name=\"token\" value=\"" + HtmlEscape(token) + "\">\n"
               "<label>New password<input type=\"password\" name=\"password\" autocomplete=\"new-password\" required></label>\n"
               "<label>New password again<input type=\"password\" name=\"password_again\" autocomplete=\"new-password\" required></label>\n"
               "<button type=\"submit\">Set the new password</button>\n</form>";
    return Page("Choose a new Lanternfig password", content);
}

// Used for a malformed token and for one that Accounts refuses, so both get the same page. It is
// inserted into the content without escaping and has to stay free of markup characters.
const char* const invalidLink = "This link is not valid any more. Ask for a new one from the sign-in screen of the app.";

// The request's parameters: its query, and for a form-URL-encoded POST the body's fields after
// them. The body is read here rather than by the server library, which caps form bodies at 8 KiB
// (a calc request with 2048 bands is about 30 KiB) and does not count the bytes of a chunked body
// at all: here every byte counts, whatever the framing, and past `maxBytes` reading stops with
// 413. Both are decoded by the same routine, so a GET and a POST of the same fields read alike.
// False, with the status set, when the body could not be read; the connection is then closed
// after the answer, since the rest of the body is still on it.
bool ReadParams(const httplib::Request& req, const httplib::ContentReader& reader, std::size_t maxBytes, Params& params,
                httplib::Response& res) {
    params = req.params;
    std::string body;
    bool tooLarge = false;
    bool complete = reader([&](const char* data, std::size_t length) {
        // body never grows past maxBytes, so the subtraction cannot wrap, while adding length to
        // the size could. With a limit of 100 and 90 bytes held, a piece of 10 is taken and the
        // next byte is refused.
        if (length > maxBytes - body.size()) {
            tooLarge = true;
            return false;
        }
        body.append(data, length);
        return true;
    });
    // The reader reports failure both when the callback stops it and when the transfer itself
    // fails; tooLarge tells the two apart, giving 413 or 400.
    if (!complete) {
        res.status = tooLarge ? 413 : 400;
        CloseConnectionAfterAnswer();
        return false;
    }
    // A prefix test, so a type followed by "; charset=utf-8" still counts. A body of another type
    // has been read and counted by now but adds no fields, which leaves the query's parameters
    // alone.
    if (req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0 && !body.empty()) {
        httplib::detail::parse_query_text(body, params);
    }
    return true;
}

// Decides whether bytes may follow the headers. Any Transfer-Encoding counts, and so does any
// Content-Length other than exactly "0", even an unreadable one: taking a body for absent would
// leave its bytes to be parsed as the next request on the connection.
bool HasBody(const httplib::Request& req) {
    return req.has_header("Transfer-Encoding") ||
           (req.has_header("Content-Length") && req.get_header_value("Content-Length") != "0");
}

// The declared length, when the header is there and a number.
std::optional<std::uint64_t> DeclaredLength(const httplib::Request& req) {
    if (!req.has_header("Content-Length")) {
        return std::nullopt;
    }
    std::string text = req.get_header_value("Content-Length");
    std::uint64_t value = 0;
    // Nineteen digits are the most that cannot overflow: 9999999999999999999 is still below 2^64,
    // while a twenty-digit number may not be. Longer, empty or non-numeric text yields the largest
    // value rather than nullopt, so PreRoute's comparison treats it as too large instead of as
    // undeclared.
    if (text.empty() || text.size() > 19) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::numeric_limits<std::uint64_t>::max();
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

// The size comparison comes first because the subtraction would wrap for a text shorter than the
// suffix.
bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

} // namespace

// Holds what lives as long as the service. Members are constructed in the order declared, so
// settings has to stay ahead of accounts, endpoints and workSlots, which are built from it.
struct Service::Impl {
    ServiceSettings settings;
    Accounts accounts;
    Endpoints endpoints;
    std::unique_ptr<httplib::Server> server;
    std::thread listener;
    // -1 until Start has bound a socket; afterwards the actual port, also when the settings asked
    // for 0.
    int port = -1;
    // Null means no request log. The stream may be stderr, which is not the service's to close;
    // ownsLog is set only for a file opened by OpenLog.
    std::FILE* log = nullptr;
    bool ownsLog = false;
    std::mutex logMutex;
    // The requests worked on at once; connections wait for one only once their body is read.
    std::counting_semaphore<> workSlots;

    // Expects settings on which Finish has already run. The parameter is moved from in the first
    // initializer, so everything after it reads the settings member. A mailer passed in by the
    // caller is kept; one is chosen here only when there is none.
    Impl(ServiceSettings finished, Clock clock, std::unique_ptr<Mailer> mailer)
        : settings(std::move(finished)),
          accounts(settings, std::move(clock), std::move(mailer)),
          endpoints(settings, accounts),
          workSlots(settings.threads) {
        if (!accounts.HasMailer()) {
            // With a shared database the outbox is shared too: any instance may write a mail.
            if (settings.sendmail.empty() && IsPostgresDatabase(settings.database.string())) {
                accounts.SetMailer(std::make_unique<DatabaseOutboxMailer>(accounts.Store()));
            } else {
                accounts.SetMailer(MakeMailer(settings.sendmail, settings.outbox, settings.timeoutSeconds));
            }
        }
    }

    // Blocks until a slot is free and gives it back on scope exit, also when a handler throws;
    // otherwise each failure would cost a slot until requests waited forever. Slots must not be
    // nested: with one thread configured, a handler taking a second would wait for itself.
    // Fallback therefore calls Dispatch directly under the slot it already runs in.
    struct WorkSlot {
        explicit WorkSlot(std::counting_semaphore<>& slots) : slots(slots) { slots.acquire(); }
        ~WorkSlot() { slots.release(); }
        std::counting_semaphore<>& slots;
    };

    // The client's address: the peer, or behind a trusted balancer the address it names last in
    // X-Forwarded-For (the one it saw; earlier entries come from the client and prove nothing).
    std::string ClientAddress(const httplib::Request& req) const {
        // The header is believed only when the direct peer is in the trusted list. "a, b" gives
        // "b", and a value without a comma is used whole. When nothing remains after trimming, as
        // for "a,", the peer's own address is the answer.
        const auto& trusted = settings.trustedProxies;
        if (std::find(trusted.begin(), trusted.end(), req.remote_addr) == trusted.end() || !req.has_header("X-Forwarded-For")) {
            return req.remote_addr;
        }
        std::string forwarded = req.get_header_value("X-Forwarded-For");
        std::size_t comma = forwarded.rfind(',');
        std::string_view last = std::string_view(forwarded).substr(comma == std::string::npos ? 0 : comma + 1);
        std::string address(Vorlen::Utilities::Text::Trim(last));
        return address.empty() ? req.remote_addr : address;
    }

    // Whether `path` is one of the service's own, and which methods it takes.
    bool KnownPath(const std::string& path, bool& getAllowed, bool& postAllowed) const {
        // The path must be longer than the prefix, so the bare prefix is unknown; with prefix
        // "/x/", "/x/reset" leaves "reset". On this early return the two flags are left as they
        // were, so the caller has to initialise them. The names below must match the routes in
        // Configure: a route missing here is answered 404 before its handler is looked up.
        const std::string& prefix = settings.pathPrefix;
        if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) {
            return false;
        }
        std::string_view endpoint = std::string_view(path).substr(prefix.size());
        bool any = endpoint == "check.php" || endpoint == "fallback.php" || endpoint == "reset";
        bool postOnly = endpoint == "change.php" || endpoint == "forgot.php" || endpoint == "calc.php";
        getAllowed = any;
        postAllowed = any || postOnly;
        return any || postOnly;
    }

    // Runs before any body is read: refuses what no endpoint takes, so that no body is ever
    // read (or skipped, which reads it too) for nothing.
    httplib::Server::HandlerResponse PreRoute(const httplib::Request& req, httplib::Response& res) {
        // Handled ends the request with the status already set; Unhandled lets the library go on
        // to the routes.
        bool getAllowed = false;
        bool postAllowed = false;
        bool known = KnownPath(req.path, getAllowed, postAllowed);
        auto refuse = [&](int status) {
            res.status = status;
            // The refused body stays unread on the connection, where keep-alive would take its
            // bytes for the next request.
            if (HasBody(req)) {
                CloseConnectionAfterAnswer();
            }
            return httplib::Server::HandlerResponse::Handled;
        };
        if (!known) {
            return refuse(404);
        }
        if (req.method == "POST" && postAllowed) {
            std::optional<std::uint64_t> length = DeclaredLength(req);
            // A chunked request declares no length and passes here; ReadParams then enforces the
            // same limit while reading.
            if (length && *length > settings.maxBodyBytes) {
                return refuse(413);
            }
            if (req.get_header_value("Content-Type").rfind("multipart/", 0) == 0) {
                return refuse(415); // the endpoints take form-URL-encoded fields only
            }
            return httplib::Server::HandlerResponse::Unhandled;
        }
        if ((req.method == "GET" || req.method == "HEAD") && getAllowed) {
            if (HasBody(req)) {
                CloseConnectionAfterAnswer(); // a GET body is never read
            }
            return httplib::Server::HandlerResponse::Unhandled;
        }
        // A known path accepts POST, so of the two methods only GET arrives here, on a POST-only
        // endpoint: GET for "calc.php" gets 404, while HEAD for it, or PUT on a known path, gets
        // 405.
        return refuse(req.method == "GET" || req.method == "POST" ? 404 : 405);
    }

    ~Impl() {
        if (ownsLog && log) {
            std::fclose(log);
        }
    }

    // An IPv6 address contains colons of its own and needs brackets in a URL, or the port could
    // not be told from it.
    std::string Host() const {
        const std::string& host = settings.listenAddress;
        return host.find(':') != std::string::npos ? "[" + host + "]" : host;
    }

    // Holds the real port only once Start has bound. The prefix comes last and has to end in a
    // slash, since ResetPage appends "reset" directly.
    std::string Base() const {
        return std::string(settings.UsesTls() ? "https://" : "http://") + Host() + ":" +
               NumberText::Format(static_cast<std::int64_t>(port)) + settings.pathPrefix;
    }

    // The public address wins when set, because mailed links are opened from outside, where the
    // listening address may mean nothing. It too must end in a slash.
    std::string ResetPage() const {
        return (settings.publicAddress.empty() ? Base() : settings.publicAddress) + "reset";
    }

    void Log(const httplib::Request& req, const httplib::Response& res) {
        if (!log) {
            return;
        }
        // The path only: query strings and bodies carry passwords and tokens.
        std::string line = IsoTime(accounts.Now()) + " " + Printable(req.remote_addr) + " " + Printable(req.method) + " " +
                           Printable(req.path) + " " + NumberText::Format(static_cast<std::int64_t>(res.status)) + "\n";
        // The line is built before the lock is taken, so threads wait for each other only during
        // the write. Flushing inside the lock puts each line out whole and at once. The address
        // logged is the direct peer, so behind a balancer it is the balancer's.
        std::lock_guard lock(logMutex);
        std::fputs(line.c_str(), log);
        std::fflush(log);
    }

    // Serves Fallback, where the endpoint's name comes from a parameter instead of the URL. The
    // POST conditions repeat the rule of the direct routes, so a GET cannot reach "change.php",
    // "forgot.php" or "calc.php" this way. "fallback.php" is not accepted, so a fallback cannot
    // call itself. `found` separates an unknown name from an endpoint whose answer is empty.
    std::string Dispatch(const std::string& method, const std::string& endpoint, const Params& params,
                         const std::string& userAgent, const std::string& peer, bool& found) {
        found = true;
        if (endpoint == "check.php") {
            return endpoints.Check(params, userAgent, peer);
        }
        if (method == "POST" && endpoint == "change.php") {
            return endpoints.Change(params, userAgent, peer);
        }
        if (method == "POST" && endpoint == "forgot.php") {
            return endpoints.Forgot(params, userAgent, ResetPage());
        }
        if (method == "POST" && endpoint == "calc.php") {
            return endpoints.Calc(params, userAgent, peer);
        }
        found = false;
        return std::string();
    }

    // "fallback.php": without "path" the probe's answer; with "path" the endpoint it names, which
    // gets the request's other parameters.
    void Fallback(const httplib::Request& req, httplib::Response& res, const Params& all) {
        auto path = all.find("path");
        if (path == all.end()) {
            AnswerToken(res, endpoints.Fallback());
            return;
        }
        const std::string& endpoint = path->second;
        Params params;
        // Copies everything but "path", including repeated names, so the endpoint sees the same
        // fields as on a direct request.
        for (const auto& [key, value] : all) {
            if (key != "path") {
                params.emplace(key, value);
            }
        }
        bool found = false;
        std::string answer = Dispatch(req.method, endpoint, params, req.get_header_value("User-Agent"), ClientAddress(req), found);
        if (!found) {
            res.status = 404;
            return;
        }
        AnswerToken(res, answer);
    }

    // Checks only the token's form. Whether it is still accepted is decided by Accounts::Reset
    // when the form is posted, so opening the link does not spend it.
    void ResetGet(const httplib::Request& req, httplib::Response& res) {
        std::string token = req.get_param_value("token");
        if (!Accounts::IsWellFormedToken(token)) {
            AnswerPage(res, Page("Lanternfig password reset", std::string("<p>") + invalidLink + "</p>"));
            return;
        }
        AnswerPage(res, ResetForm(token, ""));
    }

    void ResetPost(httplib::Response& res, const Params& form) {
        // A missing field reads as empty. Leaving out only "password_again" thus shows up as a
        // mismatch, while leaving out both passwords compares equal and is left to
        // Accounts::Reset.
        auto field = [&](const char* name) {
            auto found = form.find(name);
            return found == form.end() ? std::string() : found->second;
        };
        std::string token = field("token");
        std::string password = field("password");
        std::string again = field("password_again");
        if (!Accounts::IsWellFormedToken(token)) {
            AnswerPage(res, Page("Lanternfig password reset", std::string("<p>") + invalidLink + "</p>"));
            return;
        }
        // Compared before Reset is called, so a typing mistake never reaches the account data and
        // the form comes back with the same token.
        if (password != again) {
            AnswerPage(res, ResetForm(token, "The two passwords differ."));
            return;
        }
        // A password that is refused shows the form again with its token for another try.
        // InvalidToken leaves the switch and gets the same page as a malformed link.
        switch (accounts.Reset(token, password)) {
        case ResetOutcome::Done:
            AnswerPage(res, Page("Password changed", "<p>Your new password is set. Sign in with it in the app.</p>"));
            return;
        case ResetOutcome::InvalidPassword:
            AnswerPage(res, ResetForm(token, "The password needs at least " +
                                                 NumberText::Format(static_cast<std::int64_t>(settings.minPasswordLength)) +
                                                 " characters."));
            return;
        case ResetOutcome::InvalidToken:
            break;
        }
        AnswerPage(res, Page("Lanternfig password reset", std::string("<p>") + invalidLink + "</p>"));
    }

    // Registers the routes and limits on a new server. It must run before the listener thread
    // starts, since connection threads then use these tables. The patterns are regular
    // expressions, so the dots in the endpoint names are escaped like those in the prefix.
    void Configure() {
        httplib::Server& s = *server;
        const std::string prefix = EscapeRegex(settings.pathPrefix);
        // Every handler holds one of the work slots while it works, after its body is read.
        auto post = [this, &s](const std::string& pattern,
                               std::function<void(const httplib::Request&, httplib::Response&, const Params&)> handle) {
            // The handler is captured by value because the library calls it long after Configure
            // has returned. When ReadParams fails, the status is already set and no work slot is
            // taken.
            s.Post(pattern, [this, handle](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
                Params params;
                if (!ReadParams(req, reader, settings.maxBodyBytes, params, res)) {
                    return;
                }
                WorkSlot slot(workSlots);
                handle(req, res, params);
            });
        };
        auto get = [this, &s](const std::string& pattern, std::function<void(const httplib::Request&, httplib::Response&)> handle) {
            s.Get(pattern, [this, handle](const httplib::Request& req, httplib::Response& res) {
                WorkSlot slot(workSlots);
                handle(req, res);
            });
        };
        // Adapts an Endpoints method taking parameters, user agent and client address into a POST
        // handler. Forgot has a handler of its own below because its third argument is the reset
        // page's address instead.
        auto token = [this](std::string (Endpoints::*call)(const Params&, std::string_view, std::string_view)) {
            return [this, call](const httplib::Request& req, httplib::Response& res, const Params& params) {
                AnswerToken(res, (endpoints.*call)(params, req.get_header_value("User-Agent"), ClientAddress(req)));
            };
        };
        s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) { return PreRoute(req, res); });
        post(prefix + "check\\.php", token(&Endpoints::Check));
        get(prefix + "check\\.php", [this](const httplib::Request& req, httplib::Response& res) {
            AnswerToken(res, endpoints.Check(req.params, req.get_header_value("User-Agent"), ClientAddress(req)));
        });
        post(prefix + "change\\.php", token(&Endpoints::Change));
        post(prefix + "calc\\.php", token(&Endpoints::Calc));
        post(prefix + "forgot\\.php", [this](const httplib::Request& req, httplib::Response& res, const Params& params) {
            AnswerToken(res, endpoints.Forgot(params, req.get_header_value("User-Agent"), ResetPage()));
        });
        get(prefix + "fallback\\.php", [this](const httplib::Request& req, httplib::Response& res) { Fallback(req, res, req.params); });
        post(prefix + "fallback\\.php", [this](const httplib::Request& req, httplib::Response& res, const Params& params) {
            Fallback(req, res, params);
        });
        get(prefix + "reset", [this](const httplib::Request& req, httplib::Response& res) { ResetGet(req, res); });
        post(prefix + "reset", [this](const httplib::Request&, httplib::Response& res, const Params& form) { ResetPost(res, form); });

        s.set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr) {
            // An internal fault: the client's token for it on the client endpoints, a bare 500
            // elsewhere. The exception's text stays inside (it may name files).
            if (EndsWith(req.path, ".php")) {
                AnswerToken(res, "FAIL");
            } else {
                res.status = 500;
                res.set_content("Internal error\n", "text/plain; charset=utf-8");
            }
        });
        // Called by the library once per answered request on that connection's thread, which is
        // why Log needs its mutex.
        s.set_logger([this](const httplib::Request& req, const httplib::Response& res) { Log(req, res); });
        s.set_payload_max_length(settings.maxBodyBytes);
        s.set_read_timeout(settings.timeoutSeconds, 0);
        s.set_write_timeout(settings.timeoutSeconds, 0);
        s.set_keep_alive_timeout(settings.timeoutSeconds);
        s.set_keep_alive_max_count(static_cast<std::size_t>(settings.keepAliveRequests));
        s.set_tcp_nodelay(true);
        int connections = settings.maxConnections;
        // The library calls this when listening begins and takes ownership of the returned queue.
        // The count is captured by value, since the local variable is gone by then.
        s.new_task_queue = [connections] { return new ConnectionThreads(static_cast<std::size_t>(connections)); };
    }

    // One timeout serves for reading, writing and idle keep-alive, while the deadline for a whole
    // request is a separate setting. The guarded servers take these at construction, before
    // Configure gives the library the same timeouts and keep-alive count; a change to one place
    // belongs in the other too.
    ConnectionLimits Limits() const {
        ConnectionLimits limits;
        limits.stream.readTimeout = std::chrono::seconds(settings.timeoutSeconds);
        limits.stream.writeTimeout = std::chrono::seconds(settings.timeoutSeconds);
        limits.requestDeadline = std::chrono::seconds(settings.requestDeadlineSeconds);
        limits.keepAlive = std::chrono::seconds(settings.timeoutSeconds);
        limits.keepAliveRequests = static_cast<std::size_t>(settings.keepAliveRequests);
        limits.perPeer = settings.maxConnectionsPerPeer;
        return limits;
    }

    void OpenLog() {
        if (settings.requestLog.empty()) {
            return;
        }
        if (settings.requestLog == "-") {
            log = stderr;
            return;
        }
        // Append mode keeps the lines of earlier runs. A failure throws, so the service does not
        // run without a log it was told to write.
        log = std::fopen(settings.requestLog.c_str(), "a");
        if (!log) {
            throw std::runtime_error("The request log " + settings.requestLog + " cannot be opened.");
        }
        ownsLog = true;
    }
};

Service::Service(ServiceSettings settings, Clock clock, std::unique_ptr<Mailer> mailer) {
    // Finish comes first so that the directory check and Impl both see the completed settings.
    settings.Finish();
    std::error_code ignored;
    if (!std::filesystem::exists(settings.dataDirectory)) {
        std::filesystem::create_directories(settings.dataDirectory);
        // Only a directory created here is narrowed to its owner; an existing one keeps its
        // permissions. An error from this call is ignored, so a file system without such modes
        // does not prevent the start, whereas failing to create the directory throws.
        std::filesystem::permissions(settings.dataDirectory, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, ignored);
    }
    impl = std::make_unique<Impl>(std::move(settings), std::move(clock), std::move(mailer));
}

// The listener has to be joined before Impl goes: destroying a joinable std::thread terminates the
// process.
Service::~Service() {
    Stop();
}

void Service::Start() {
    if (impl->server) {
        throw std::logic_error("The service is already started.");
    }
    // Writing to a connection the peer has closed must fail the write, not end the process
    // (TLS writes go through plain send calls).
    struct sigaction current {};
    // The disposition belongs to the whole process, so it is changed only while still the default;
    // a handler installed by the hosting program is left in place.
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
        std::signal(SIGPIPE, SIG_IGN);
    }
    const ServiceSettings& settings = impl->settings;
    if (settings.UsesTls()) {
        std::string certificate = settings.tlsCertificate.string();
        std::string key = settings.tlsKey.string();
        auto server = std::make_unique<GuardedTlsServer>(impl->Limits(), [certificate, key](SSL_CTX& ctx) {
            SSL_CTX_set_min_proto_version(&ctx, TLS1_2_VERSION);
            SSL_CTX_set_options(&ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
            // Each call returns 1 on success and the chain stops at the first failure. The last
            // one checks that the key belongs to the certificate, so it needs both loaded. A false
            // result makes is_valid fail below.
            return SSL_CTX_use_certificate_chain_file(&ctx, certificate.c_str()) == 1 &&
                   SSL_CTX_use_PrivateKey_file(&ctx, key.c_str(), SSL_FILETYPE_PEM) == 1 &&
                   SSL_CTX_check_private_key(&ctx) == 1;
        });
        if (!server->is_valid()) {
            throw std::runtime_error("The TLS certificate " + certificate + " or its key " + key + " cannot be used.");
        }
        impl->server = std::move(server);
    } else {
        impl->server = std::make_unique<GuardedServer>(impl->Limits());
    }
    // The log is opened before any thread can serve, because Log reads the pointer without a lock.
    impl->OpenLog();
    impl->Configure();
    int port = settings.port;
    // Port 0 asks the system for a free port and yields its number. Failure of either kind of bind
    // ends as a value of 0 or less, handled once below.
    if (port == 0) {
        port = impl->server->bind_to_any_port(settings.listenAddress);
    } else if (!impl->server->bind_to_port(settings.listenAddress, port)) {
        port = -1;
    }
    if (port <= 0) {
        // Clearing the server makes the object count as not started, so Start can be called again.
        // The message names the configured port, as the local one now holds the failure value.
        impl->server.reset();
        throw std::runtime_error("The service cannot listen on " + settings.listenAddress + " port " +
                                 NumberText::Format(static_cast<std::int64_t>(settings.port)) + ".");
    }
    // Set before the listener exists, so a handler that builds the reset address sees the final
    // port.
    impl->port = port;
    // WidenBacklog belongs to the two guarded types and not to the library's base class, hence the
    // casts. It needs the bound socket and is done before accepting begins.
    if (auto* guarded = dynamic_cast<GuardedServer*>(impl->server.get())) {
        guarded->WidenBacklog(SOMAXCONN);
    } else if (auto* tls = dynamic_cast<GuardedTlsServer*>(impl->server.get())) {
        tls->WidenBacklog(SOMAXCONN);
    }
    // Becomes true when the accept loop has returned. Without it, a loop that fails at once would
    // never be seen running and the wait below would not end. It is shared so that it lives as
    // long as either side uses it; the raw server pointer stays valid because Stop joins the
    // thread before destroying the server.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    impl->listener = std::thread([server = impl->server.get(), finished] {
        server->listen_after_bind();
        *finished = true;
    });
    // A stop before the accept loop runs would go unnoticed by it, and Stop would then wait
    // forever: return only once it runs (or has ended).
    while (!impl->server->is_running() && !*finished) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The order is fixed: stop makes the accept loop return, join waits for that, and only then is the
// server destroyed. With the server gone, a second call does nothing, so the destructor can follow
// an explicit Stop.
void Service::Stop() {
    if (impl && impl->server) {
        impl->server->stop();
        if (impl->listener.joinable()) {
            impl->listener.join();
        }
        impl->server.reset();
    }
}

// -1 before the first successful Start; Stop does not reset it, so the last port remains readable.
int Service::Port() const {
    return impl->port;
}

std::string Service::BaseAddress() const {
    return impl->Base();
}

std::string Service::ResetPageAddress() const {
    return impl->ResetPage();
}

// The reference points into Impl and is valid only as long as the service object.
Accounts& Service::GetAccounts() {
    return impl->accounts;
}

const ServiceSettings& Service::Settings() const {
    return impl->settings;
}

std::unique_ptr<Service> StartLocalService(const std::filesystem::path& dataDirectory) {
    return StartLocalService(dataDirectory, LocalPasswordCost{});
}

// Port 0 lets several local services run side by side, each found through its BaseAddress. If
// Start throws, the unique_ptr destroys the service and the exception reaches the caller, so a
// returned service is one that is listening.
std::unique_ptr<Service> StartLocalService(const std::filesystem::path& dataDirectory, const LocalPasswordCost& cost) {
    ServiceSettings settings;
    settings.listenAddress = "127.0.0.1";
    settings.port = 0;
    settings.dataDirectory = dataDirectory;
    settings.local = true;
    settings.argon2Operations = cost.argon2Operations;
    settings.argon2MemoryKiB = cost.argon2MemoryKiB;
    auto service = std::make_unique<Service>(std::move(settings));
    service->Start();
    return service;
}

} // namespace Lanternfig::Service
