#pragma once
// The client of the account and computation service. Every request carries the name and password
// again (no session is kept); every outcome is a UserHandlingResult, never an exception, except
// where noted. The base address and the time-out are process-wide; setting the base address starts
// a background probe that may switch every later request to the fallback endpoint.
#include "Lanternfig/UserHandlingResult.h"
#include "Orvik/WPF/HTTP.h"
#include "Vorlen/Roomcal/Equalization/Equalizer.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Lanternfig {

class UserHandling {
public:
    // The base address: every request address is the base followed directly by an endpoint name,
    // so it normally ends with "/" (after a fallback switch it ends with "?path=").
    static std::string UserHandlingPath();
    // Stores the base address, then probes the fallback endpoint in the background; when the probe
    // answers "OK", the base is replaced by the fallback endpoint's address followed by "?path=".
    // A probe whose base has been replaced by a later call meanwhile changes nothing.
    static void SetUserHandlingPath(std::string path);

    // Deployment settings of the fallback: the address probed and the endpoint switched to. Either
    // left empty is the base address followed by "fallback.php". They take effect at the next
    // SetUserHandlingPath.
    static void SetFallbackAddresses(std::optional<std::string> probeAddress, std::optional<std::string> fallbackAddress);
    // Blocks until no fallback probe is running (for callers that must know the final address).
    static void WaitForFallbackProbe();

    // Time-out of every request, in seconds; 5 by default.
    static int Timeout();
    static void SetTimeout(int seconds);

    // POST "check.php" (name, password); when that is not Ok, GET "check.php" with the two as query
    // parameters, whose result then decides.
    static UserHandlingResult CheckCredentials(const std::string& name, const std::string& password);
    // POST "change.php" (name, old_password, new_password).
    static UserHandlingResult ChangePassword(const std::string& name, const std::string& oldPassword, const std::string& newPassword);
    // POST "forgot.php" (email).
    static UserHandlingResult ForgotPassword(const std::string& email);

    struct FilterSetResult {
        UserHandlingResult result = UserHandlingResult::ResultError;
        // Both present only with Ok, on the near field's frequencies.
        std::optional<Vorlen::Roomcal::Equalization::Equalizer> roomCurve;
        std::optional<Vorlen::Roomcal::Equalization::Equalizer> filter;
    };
    // POST "calc.php" (name, password, NF, MLP) with the gains of both curves; the answer is "OK",
    // then the room-curve gains, then the filter gains, one per near-field band, all separated by
    // ";". An exception while sending passes to the caller, except an address the client refuses,
    // which is ConnectionError.
    static FilterSetResult ProcessFilterSet(const std::string& name, const std::string& password,
                                            const Vorlen::Roomcal::Equalization::Equalizer& nearField,
                                            const Vorlen::Roomcal::Equalization::Equalizer& mlp);

    // One POST or GET through HTTP with Timeout: an exception while sending is ConnectionError, no
    // answer is ResultError, otherwise the answer's token.
    static UserHandlingResult UserHandlingPost(const std::string& url, const Orvik::WPF::HTTP::FormData& data);
    static UserHandlingResult UserHandlingGet(const std::string& url);

    // The band's gain with exactly two decimals in the invariant culture ("-3.14", "0.50").
    static std::string BandSelector(const Vorlen::Roomcal::Equalization::Band& band);

    // The exact, case-sensitive token table over the whole text: nothing is trimmed, so "OK\n" is
    // ResultError; an empty text is ConnectionError.
    static UserHandlingResult ToUserHandlingResult(std::string_view answer);

    // A "calc.php" answer read for `bandCount` bands: the first piece's token, and with Ok the two
    // halves of gains. A wrong piece count or a piece that is not a finite number is ResultError;
    // nothing partial is returned.
    struct CalcAnswer {
        UserHandlingResult result = UserHandlingResult::ResultError;
        std::vector<double> roomGains;
        std::vector<double> filterGains;
    };
    static CalcAnswer ParseCalcAnswer(std::string_view answer, std::size_t bandCount);
};

} // namespace Lanternfig
