/*
 * Checks the HTTP client against servers running on this machine, so each request, answer and
 * failure is real but under the test's control. Scripted servers record what arrives and send a
 * chosen answer, while silent ones take a connection and say nothing. Many tests reduce a request
 * to a short string, which lets GET and POST be compared with the same expected text whether they
 * return or throw. The certificate authority file is a setting of the client as a whole rather
 * than of one request, so the fixture clears it after each test.
 */
#include "Orvik/WPF/HTTP.h"

#include "Support/LoopbackServers.h"
#include "Support/TempDir.h"
#include "Support/TestCertificate.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using Orvik::WPF::HTTP;
using Orvik::WPF::HTTPConnectionError;
using Orvik::WPF::HTTPError;
using Orvik::WPF::HTTPStatusError;
using Orvik::WPF::HTTPTimeoutError;
using Orvik::WPF::RefusedAddressError;
using TestSupport::ScriptedServer;
using TestSupport::SilentServer;

namespace {

// What a request came to: "answer " and its body, or the kind of error it raised.
template <class Request>
std::string Outcome(Request&& request) {
    // Handlers are tried from top to bottom, so the specific kinds stand before HTTPError, which
    // would otherwise claim those that derive from it and label them "failure". An exception of a
    // kind not listed here, such as the std::invalid_argument for a bad time-out, leaves the
    // function and fails the test.
    try {
        return "answer " + request();
    } catch (const HTTPStatusError& e) {
        return "status " + std::to_string(e.Status());
    } catch (const HTTPTimeoutError&) {
        return "time-out";
    } catch (const HTTPConnectionError&) {
        return "no connection";
    } catch (const HTTPError&) {
        return "failure";
    } catch (const RefusedAddressError&) {
        return "refused address";
    }
}

std::string GetOutcome(const std::string& url, int timeoutSeconds) {
    // Capturing by reference is enough because Outcome runs the lambda before it returns.
    return Outcome([&] { return HTTP::GET(url, timeoutSeconds); });
}
std::string PostOutcome(const std::string& url, const HTTP::FormData& data, int timeoutSeconds) {
    return Outcome([&] { return HTTP::POST(url, data, timeoutSeconds); });
}

// A port on the loopback interface with nothing listening on it.
int ClosedPort() {
    SilentServer closed; // takes a free port and closes it again
    // The port number is copied into the return value before the destructor of the local server
    // runs, so the caller receives it once the socket is gone.
    return closed.port;
}

class HTTPTest : public ::testing::Test {
protected:
    // Runs after a fatal assertion too, so a certificate set by one test cannot decide what the
    // next one accepts.
    void TearDown() override { HTTP::SetCertificateAuthorityFile(std::nullopt); }
};

// Any other status is an HTTPStatusError that carries it; redirections are not followed.
TEST_F(HTTPTest, OnlyTwoHundredsGiveTheirBody) {
    struct Case {
        int status;
        std::string expected;
    };
    // The expected text is what Outcome builds: 204 is a success without content, so only the
    // prefix "answer " with its trailing space is left, and 299 shows that the whole 2xx range
    // counts, not just the usual codes.
    const std::vector<Case> cases = {
        {200, "answer body"}, {201, "answer body"}, {204, "answer "},   {299, "answer body"}, {301, "status 301"},
        {304, "status 304"},  {400, "status 400"},  {404, "status 404"}, {500, "status 500"}, {503, "status 503"},
    };
    for (const Case& c : cases) {
        ScriptedServer server([&](const httplib::Request&, httplib::Response& res) {
            res.status = c.status;
            // HTTP allows no body with 204 or 304, so setting one would make the answer itself
            // malformed.
            if (c.status != 204 && c.status != 304) {
                res.set_content("body", "text/plain");
            }
            // Without a Location there would be nothing to follow, and getting "status 301" back
            // would prove little.
            if (c.status == 301) {
                res.set_header("Location", "/elsewhere");
            }
        });
        EXPECT_EQ(GetOutcome(server.Base() + "x", 5), c.expected) << "GET status " << c.status;
        EXPECT_EQ(PostOutcome(server.Base() + "x", HTTP::FormData{{"a", "b"}}, 5), c.expected) << "POST status " << c.status;
    }
    EXPECT_EQ(HTTPStatusError(404).what(), std::string("The server answered with the HTTP status 404."));
}

TEST_F(HTTPTest, FormFieldsArePercentEncodedInOrder) {
    ScriptedServer server([](const httplib::Request&, httplib::Response& res) { res.set_content("OK", "text/plain"); });
    // The values cover the cases where encoding matters: separators that would split a field, a
    // literal plus and percent sign, a two-byte UTF-8 character, an empty value, and a dash and
    // dots that must stay as they are.
    HTTP::FormData data = {{"name", "a b@c.de"}, {"password", "p&q=r+s/%\xC3\xA9"}, {"empty", ""}, {"NF", "-3.14;0.50"}};
    ASSERT_EQ(HTTP::POST(server.Base() + "check.php", data, 5), "OK");

    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].contentType, "application/x-www-form-urlencoded");
    // A space becomes %20 and a real plus becomes %2B, since a form decoder reads a bare plus as a
    // space. The UTF-8 character is encoded byte by byte as %C3%A9, and the empty field keeps its
    // name and equals sign.
    EXPECT_EQ(requests[0].body,
              "name=a%20b%40c.de&password=p%26q%3Dr%2Bs%2F%25%C3%A9&empty=&NF=-3.14%3B0.50");
    // And the server reads back exactly what was sent.
    for (const auto& [key, value] : data) {
        auto found = requests[0].params.find(key);
        ASSERT_NE(found, requests[0].params.end()) << key;
        EXPECT_EQ(found->second, value) << key;
    }
}

TEST_F(HTTPTest, MultipartSendsEachPartUnderItsNameByteForByte) {
    ScriptedServer server([](const httplib::Request&, httplib::Response& res) { res.set_content("done", "text/plain"); });
    // The zero bytes would cut the data short if it were handled as a C string, and 0D 0A 2D 2D is
    // a line break followed by two dashes, the way a multipart delimiter begins.
    std::vector<std::uint8_t> binary = {0x00, 0xFF, 0x0D, 0x0A, 0x2D, 0x2D, 0x00, 0x7F};
    std::vector<std::uint8_t> text = {'a', 'b', 'c'};
    ASSERT_EQ(HTTP::POST(server.Base() + "upload", HTTP::BinaryData{{"first", binary}, {"second", text}}, 5), "done");

    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // A result of 0 from rfind with start position 0 means "starts with"; the boundary after it is
    // free to vary.
    EXPECT_EQ(requests[0].contentType.rfind("multipart/form-data; boundary=", 0), 0u) << requests[0].contentType;
    ASSERT_EQ(requests[0].files.count("first"), 1u);
    ASSERT_EQ(requests[0].files.count("second"), 1u);
    const std::string& first = requests[0].files.find("first")->second.content;
    // Where char is signed, 0xFF is held as -1; converting to std::uint8_t gives 255 again, so the
    // comparison is one of raw bytes.
    EXPECT_EQ(std::vector<std::uint8_t>(first.begin(), first.end()), binary);
    EXPECT_EQ(requests[0].files.find("second")->second.content, "abc");
}

TEST_F(HTTPTest, RawContentKeepsItsMediaType) {
    ScriptedServer server([](const httplib::Request&, httplib::Response& res) { res.set_content("taken", "text/plain"); });
    EXPECT_EQ(HTTP::POST(server.Base() + "raw", HTTP::Content::Raw("{\"a\":1}", "application/json"), 5), "taken");
    EXPECT_EQ(server.Requests().at(0).contentType, "application/json");
    EXPECT_EQ(server.Requests().at(0).body, "{\"a\":1}");
    // A line break in the media type would end the header and begin another, so building the
    // content throws and no request is made.
    EXPECT_THROW(HTTP::Content::Raw("x", "text/plain\r\nX-Injected: 1"), std::invalid_argument);
}

TEST_F(HTTPTest, UserAgentNamesLanternfigAndItsVersion) {
    ScriptedServer server([](const httplib::Request&, httplib::Response& res) { res.set_content("", "text/plain"); });
    ASSERT_EQ(HTTP::GET(server.Base(), 5), "");
    ASSERT_EQ(HTTP::POST(server.Base(), HTTP::FormData{}, 5), "");
    for (const auto& request : server.Requests()) {
        EXPECT_EQ(request.userAgent, std::string("Lanternfig/") + LANTERNFIG_VERSION);
    }
    EXPECT_EQ(HTTP::UserAgent(), std::string("Lanternfig/") + LANTERNFIG_VERSION);
}

TEST_F(HTTPTest, ServerThatNeverAnswersTimesOut) {
    SilentServer silent;
    std::string url = "http://127.0.0.1:" + std::to_string(silent.port) + "/check.php";
    try {
        HTTP::GET(url, 1);
        ADD_FAILURE() << "no error";
    } catch (const HTTPTimeoutError& e) {
        // The message repeats the limit passed to GET, here 1.
        EXPECT_EQ(std::string(e.what()), "No answer within 1 s.");
    }
    EXPECT_EQ(PostOutcome(url, HTTP::FormData{{"name", "a"}}, 1), "time-out");
}

// A refused connection is told from a silent server: nothing listens there at all.
TEST_F(HTTPTest, ClosedPortIsNoConnection) {
    std::string url = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/check.php?password=secret";
    EXPECT_EQ(GetOutcome(url, 2), "no connection");
    EXPECT_EQ(PostOutcome(url, HTTP::FormData{{"password", "x"}}, 2), "no connection");
    try {
        HTTP::GET(url, 2);
        ADD_FAILURE() << "no error";
    } catch (const HTTPConnectionError& e) {
        // The message names the failure, never the address (which may carry a password).
        EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).find("127.0.0.1"), std::string::npos) << e.what();
    }
}

TEST_F(HTTPTest, LoopbackHosts) {
    struct Case {
        const char* host;
        bool loopback;
    };
    const std::vector<Case> cases = {
        {"127.0.0.1", true},   {"127.255.10.2", true}, {"::1", true},          {"[::1]", true},
        {"localhost", true},   {"LocalHost", true},    {"localhost.", true},   {"128.0.0.1", false},
        {"10.0.0.1", false},   {"0.0.0.0", false},     {"::", false},          {"[::2]", false},
        {"localhost.example.com", false}, {"127.0.0.1.example.com", false}, {"example.com", false}, {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HTTP::IsLoopbackHost(c.host), c.loopback) << c.host;
    }
}

TEST_F(HTTPTest, AddressesRefusedBeforeAnythingIsSent) {
    // Two reasons for refusal are mixed here: plain http to a host that is not loopback, and text
    // that is not an http or https address at all.
    const std::vector<std::string> refused = {
        "http://example.com/check.php", "http://10.1.2.3/", "http://0.0.0.0:80/", "http://127.0.0.1.example.com/",
        "ftp://127.0.0.1/", "file:///etc/passwd", "not an address", "", "check.php",
    };
    for (const std::string& url : refused) {
        // Not an HTTPError: nothing was tried.
        EXPECT_EQ(GetOutcome(url, 1), "refused address") << url;
        EXPECT_EQ(PostOutcome(url, HTTP::FormData{}, 1), "refused address") << url;
        EXPECT_THROW(HTTP::CheckAddress(url), RefusedAddressError) << url;
    }
    // With https a distant host is accepted; plain http passes only for the loopback forms.
    for (const char* url : {"https://example.com/", "http://127.0.0.1:1/", "http://[::1]:1/", "http://localhost:1/"}) {
        EXPECT_NO_THROW(HTTP::CheckAddress(url)) << url;
    }
}

TEST_F(HTTPTest, RefusedPlainHttpNeverConnects) {
    // 0.0.0.0 reaches this machine on Linux but is not a loopback address: the refusal must come
    // before any connection, which the listening socket would otherwise see.
    SilentServer listener("0.0.0.0");
    std::string port = std::to_string(listener.port);
    EXPECT_THROW(HTTP::GET("http://0.0.0.0:" + port + "/", 1), RefusedAddressError);
    EXPECT_THROW(HTTP::POST("http://0.0.0.0:" + port + "/", HTTP::FormData{{"password", "x"}}, 1), RefusedAddressError);
    EXPECT_FALSE(listener.TakeConnection());
    // The same listener does see an allowed request, so the check above can fail.
    EXPECT_EQ(GetOutcome("http://127.0.0.1:" + port + "/", 1), "time-out");
    EXPECT_TRUE(listener.TakeConnection());
}

TEST_F(HTTPTest, HttpsVerifiesCertificateAndHostName) {
    TestSupport::TempDir dir;
    auto good = TestSupport::TestCertificate::Create(dir.path(), "DNS:localhost,IP:127.0.0.1", "good");
    auto otherName = TestSupport::TestCertificate::Create(dir.path(), "DNS:other.example", "other");

    // Each certificate serves as the server's own and later as the authority that vouches for it,
    // so trust and host name can be varied separately.
    for (const auto* cert : {&good, &otherName}) {
        ScriptedServer server(std::make_unique<httplib::SSLServer>(cert->certificate.c_str(), cert->key.c_str()),
                              [](const httplib::Request&, httplib::Response& res) { res.set_content("secure", "text/plain"); });
        std::string url = server.Base("https") + "check.php";
        bool hostMatches = cert == &good;

        // A certificate that cannot be trusted is a failure of its own kind: the server was
        // reached in time and gave no status.
        HTTP::SetCertificateAuthorityFile(std::nullopt); // the system's authorities do not know it
        // In the second round the reset just above also drops the first round's authority file.
        EXPECT_EQ(GetOutcome(url, 5), "failure");
        EXPECT_EQ(PostOutcome(url, HTTP::FormData{{"password", "x"}}, 5), "failure");

        HTTP::SetCertificateAuthorityFile(cert->certificate);
        // Trust is now settled, so the host name alone decides: the certificate for other.example
        // still fails.
        std::string expected = hostMatches ? "answer secure" : "failure";
        EXPECT_EQ(GetOutcome(url, 5), expected) << cert->certificate;
        EXPECT_EQ(PostOutcome(url, HTTP::FormData{{"password", "x"}}, 5), expected) << cert->certificate;
        if (hostMatches) {
            // The certificate lists a DNS name besides the IP address, and this request relies on
            // the name.
            EXPECT_EQ(HTTP::GET(server.Base("https", "localhost") + "check.php", 5), "secure");
        }
    }
}

TEST_F(HTTPTest, NonPositiveTimeOutIsTheCallersError) {
    ScriptedServer server([](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/plain"); });
    EXPECT_THROW(HTTP::GET(server.Base(), 0), std::invalid_argument);
    EXPECT_THROW(HTTP::POST(server.Base(), HTTP::FormData{}, -1), std::invalid_argument);
    // The server is up and would have answered, so an empty list shows that both calls threw
    // before sending.
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(HTTPTest, EscapeKeepsOnlyUnreservedCharacters) {
    EXPECT_EQ(HTTP::Escape(""), "");
    EXPECT_EQ(HTTP::Escape("AZaz09-._~"), "AZaz09-._~");
    EXPECT_EQ(HTTP::Escape(" !\"#$%&'()*+,/:;=?@[]"), "%20%21%22%23%24%25%26%27%28%29%2A%2B%2C%2F%3A%3B%3D%3F%40%5B%5D");
    // The explicit length keeps the zero byte; built from the literal alone, the string would end
    // after "a".
    EXPECT_EQ(HTTP::Escape(std::string("a\0b", 3)), "a%00b");
    // Bytes above 0x7F are negative where char is signed, so they must be treated as unsigned to
    // give two hex digits each.
    EXPECT_EQ(HTTP::Escape("\xC3\xA9"), "%C3%A9");
}

} // namespace
