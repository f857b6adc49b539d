/*
 * Sends account and filter requests to a web service and maps its short text answers to
 * UserHandlingResult values. Each request appends an endpoint name to a copy of the shared base
 * address, goes through HTTP with the shared time-out, and has its answer matched against a token
 * table; ProcessFilterSet also reads gains from it. Setting the base starts a detached thread that
 * probes the fallback and may rewrite the base. One mutex guards the addresses, the generation and
 * the count of running probes, so WaitForFallbackProbe should come before requests that depend on
 * the final address.
 */
#include "Lanternfig/UserHandling.h"

#include "Vorlen/Utilities/NumberText.h"

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>

namespace Lanternfig {

namespace {

using Orvik::WPF::HTTP;
using Vorlen::Roomcal::Equalization::Band;
using Vorlen::Roomcal::Equalization::Equalizer;
namespace NumberText = Vorlen::Utilities::NumberText;

// Process-wide client state. It is never destroyed: a probe still running at exit may touch it.
struct State {
    std::mutex mutex;
    std::string base;
    // Counts base changes, so a probe started for an older base cannot overwrite a newer one.
    std::uint64_t generation = 0;
    std::optional<std::string> probeAddress;
    std::optional<std::string> fallbackAddress;
    std::atomic<int> timeout{5};
    int probesRunning = 0;
    std::condition_variable probesDone;
};

State& TheState() {
    static State* state = new State();
    return *state;
}

// Returns a copy made under the lock, since a probe may replace the base at any moment. No lock is
// held while a request runs.
std::string Snapshot() {
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    return state.base;
}

// The endpoint name is appended straight after this key: "f.php" becomes "f.php?path=", and
// "f.php?v=2" becomes "f.php?v=2&path=".
std::string WithPathKey(const std::string& fallback) {
    return fallback + (fallback.find('?') == std::string::npos ? "?path=" : "&path=");
}

void Probe(std::string probe, std::string fallback, std::uint64_t generation) {
    UserHandlingResult result = UserHandlingResult::ConnectionError;
    // The request runs before the lock is taken, so other callers do not wait for the network.
    // Nothing may escape here: an exception leaving a thread's function ends the process, and the
    // count below would never drop.
    try {
        result = UserHandling::UserHandlingGet(probe);
    } catch (...) {
        // A probe that cannot run leaves the base address as it was.
    }
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    // After two quick calls the generation is 2, so the first probe, which carries 1, leaves the
    // base alone even when it got "OK".
    if (result == UserHandlingResult::Ok && state.generation == generation) {
        state.base = WithPathKey(fallback);
    }
    // Runs for failed and outdated probes too, as WaitForFallbackProbe waits for the count to
    // reach zero, whatever the outcomes were.
    --state.probesRunning;
    state.probesDone.notify_all();
}

// Returns at least one piece, so front() is valid on the result: "" gives one empty piece and
// "a;;b" gives "a", "" and "b". Keeping empty pieces lets ParseCalcAnswer check the count. The
// views point into the text, which must outlive them.
std::vector<std::string_view> SplitKeepingEmpty(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// Separators go only between gains, as in "1.50;-3.14;0.50"; a curve without bands gives an empty
// text.
std::string JoinGains(const Equalizer& curve) {
    std::string out;
    bool first = true;
    for (const Band& band : curve.Bands()) {
        if (!first) {
            out.push_back(';');
        }
        first = false;
        out += UserHandling::BandSelector(band);
    }
    return out;
}

} // namespace

std::string UserHandling::UserHandlingPath() {
    return Snapshot();
}

void UserHandling::SetUserHandlingPath(std::string path) {
    State& state = TheState();
    std::string probe;
    std::string fallback;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(state.mutex);
        // The base is replaced first, so the default addresses below are built from the new one:
        // "x/" gives "x/fallback.php" for both.
        state.base = std::move(path);
        generation = ++state.generation;
        probe = state.probeAddress.value_or(state.base + "fallback.php");
        fallback = state.fallbackAddress.value_or(state.base + "fallback.php");
        // Counted here and not in the thread, so a WaitForFallbackProbe called right afterwards
        // cannot miss a probe that has yet to start.
        ++state.probesRunning;
    }
    try {
        std::thread(Probe, std::move(probe), std::move(fallback), generation).detach();
    } catch (...) {
        // The thread did not start, so its count is taken back, or WaitForFallbackProbe would
        // block for good. The new base and generation stay in force although the caller gets the
        // exception.
        std::lock_guard lock(state.mutex);
        --state.probesRunning;
        state.probesDone.notify_all();
        throw;
    }
}

void UserHandling::SetFallbackAddresses(std::optional<std::string> probeAddress, std::optional<std::string> fallbackAddress) {
    State& state = TheState();
    // Both addresses change under one lock, so SetUserHandlingPath cannot pair an old one with a
    // new one. A running probe has its own copies.
    std::lock_guard lock(state.mutex);
    state.probeAddress = std::move(probeAddress);
    state.fallbackAddress = std::move(fallbackAddress);
}

void UserHandling::WaitForFallbackProbe() {
    State& state = TheState();
    std::unique_lock lock(state.mutex);
    // Returns at once when no probe is running; probes started for older bases are waited for as
    // well.
    state.probesDone.wait(lock, [&] { return state.probesRunning == 0; });
}

// The value is atomic, so it is read without the mutex. Each request reads it as it starts, and a
// later change does not affect one already under way.
int UserHandling::Timeout() {
    return TheState().timeout.load();
}

void UserHandling::SetTimeout(int seconds) {
    TheState().timeout.store(seconds);
}

UserHandlingResult UserHandling::CheckCredentials(const std::string& name, const std::string& password) {
    // One snapshot serves both attempts, so a fallback switch between them cannot send them to
    // different endpoints.
    std::string base = Snapshot();
    UserHandlingResult posted = UserHandlingPost(base + "check.php", {{"name", name}, {"password", password}});
    if (posted == UserHandlingResult::Ok) {
        return posted;
    }
    // After the fallback switch the base already carries a query ("...?path="), so the two
    // parameters are then joined with "&": one URL has one "?".
    std::string url = base + "check.php";
    // Escaping may throw; the GET is then not sent and the caller still receives a result value.
    try {
        url += (url.find('?') == std::string::npos ? "?name=" : "&name=") + HTTP::Escape(name) + "&password=" +
               HTTP::Escape(password);
    } catch (const std::exception&) {
        return UserHandlingResult::ConnectionError;
    }
    return UserHandlingGet(url);
}

UserHandlingResult UserHandling::ChangePassword(const std::string& name, const std::string& oldPassword, const std::string& newPassword) {
    return UserHandlingPost(Snapshot() + "change.php",
                            {{"name", name}, {"old_password", oldPassword}, {"new_password", newPassword}});
}

UserHandlingResult UserHandling::ForgotPassword(const std::string& email) {
    return UserHandlingPost(Snapshot() + "forgot.php", {{"email", email}});
}

UserHandling::FilterSetResult UserHandling::ProcessFilterSet(const std::string& name, const std::string& password,
                                                             const Equalizer& nearField, const Equalizer& mlp) {
    FilterSetResult out;
    HTTP::FormData data{{"name", name}, {"password", password}, {"NF", JoinGains(nearField)}, {"MLP", JoinGains(mlp)}};
    std::string answer;
    try {
        // Sent directly and not through UserHandlingPost, because the answer's text is needed for
        // the gains. No answer is ConnectionError here, where UserHandlingPost gives ResultError.
        answer = HTTP::POST(Snapshot() + "calc.php", data, Timeout());
    } catch (const Orvik::WPF::RefusedAddressError&) {
        out.result = UserHandlingResult::ConnectionError;
        return out;
    } catch (const Orvik::WPF::HTTPError&) {
        // No answer: a time-out, no connection, a status other than 2xx or a broken transfer.
        out.result = UserHandlingResult::ConnectionError;
        return out;
    }
    const auto& bands = nearField.Bands();
    // The near field alone sets the expected band count; the MLP curve may have another length,
    // since it is only sent. An Ok result guarantees one gain per band in both lists, which keeps
    // the indexing below in range.
    CalcAnswer parsed = ParseCalcAnswer(answer, bands.size());
    out.result = parsed.result;
    if (parsed.result != UserHandlingResult::Ok) {
        return out;
    }
    Equalizer room;
    Equalizer filter;
    for (std::size_t i = 0; i < bands.size(); ++i) {
        room.AddBand(Band(bands[i].Frequency, parsed.roomGains[i]));
        filter.AddBand(Band(bands[i].Frequency, parsed.filterGains[i]));
    }
    out.roomCurve = std::move(room);
    out.filter = std::move(filter);
    return out;
}

UserHandlingResult UserHandling::UserHandlingPost(const std::string& url, const HTTP::FormData& data) {
    std::string answer;
    // Handlers are tried in order, so the one for HTTPError has to stand before the general one,
    // or a time-out could be reported as ConnectionError.
    try {
        answer = HTTP::POST(url, data, Timeout());
    } catch (const Orvik::WPF::HTTPError&) {
        // No answer: a time-out, no connection, a status other than 2xx or a broken transfer.
        return UserHandlingResult::ResultError;
    } catch (const std::exception&) {
        // The request could not be made (a refused address, a client that could not be built).
        return UserHandlingResult::ConnectionError;
    }
    return ToUserHandlingResult(answer);
}

UserHandlingResult UserHandling::UserHandlingGet(const std::string& url) {
    std::string answer;
    try {
        answer = HTTP::GET(url, Timeout());
    } catch (const Orvik::WPF::HTTPError&) {
        // No answer: a time-out, no connection, a status other than 2xx or a broken transfer.
        return UserHandlingResult::ResultError;
    } catch (const std::exception&) {
        // The request could not be made (a refused address, a client that could not be built).
        return UserHandlingResult::ConnectionError;
    }
    return ToUserHandlingResult(answer);
}

std::string UserHandling::BandSelector(const Band& band) {
    return NumberText::Format(band.Gain, "0.00");
}

// Compares the whole text, so "OK;1.00" would be ResultError; that is why ParseCalcAnswer passes
// in just the first piece.
UserHandlingResult UserHandling::ToUserHandlingResult(std::string_view answer) {
    if (answer == "OK") {
        return UserHandlingResult::Ok;
    }
    if (answer == "EXISTS" || answer == "NEXISTS") {
        return UserHandlingResult::InvalidUsername;
    }
    if (answer == "WRONG") {
        return UserHandlingResult::WrongPassword;
    }
    if (answer == "LOGIN") {
        return UserHandlingResult::LoginError;
    }
    if (answer == "DATA") {
        return UserHandlingResult::DataError;
    }
    if (answer == "FAIL") {
        return UserHandlingResult::ServerError;
    }
    if (answer == "VERSION") {
        return UserHandlingResult::OldVersion;
    }
    if (answer == "RATE") {
        return UserHandlingResult::RateLimit;
    }
    if (answer == "BAN") {
        return UserHandlingResult::Banned;
    }
    if (answer.empty()) {
        return UserHandlingResult::ConnectionError;
    }
    return UserHandlingResult::ResultError;
}

UserHandling::CalcAnswer UserHandling::ParseCalcAnswer(std::string_view answer, std::size_t bandCount) {
    CalcAnswer out;
    std::vector<std::string_view> pieces = SplitKeepingEmpty(answer, ';');
    out.result = ToUserHandlingResult(pieces.front());
    if (out.result != UserHandlingResult::Ok) {
        return out;
    }
    // For 2 bands "OK;1;2;3;4" has the required 5 pieces: room gains 1 and 2, filter gains 3 and
    // 4. With 0 bands a bare "OK" passes and both lists stay empty.
    if (pieces.size() != 2 * bandCount + 1) {
        out.result = UserHandlingResult::ResultError;
        return out;
    }
    out.roomGains.reserve(bandCount);
    out.filterGains.reserve(bandCount);
    for (std::size_t i = 0; i < bandCount; ++i) {
        std::optional<double> room = NumberText::ParseDouble(pieces[1 + i], NumberText::NumberStyle::Any);
        std::optional<double> filter = NumberText::ParseDouble(pieces[bandCount + 1 + i], NumberText::NumberStyle::Any);
        // A curve with NaN or infinite gains cannot be used for anything downstream: treat it as
        // the malformed answer it is.
        if (!room || !filter || !std::isfinite(*room) || !std::isfinite(*filter)) {
            // A fresh answer is returned, so gains already stored from earlier bands are dropped.
            return CalcAnswer{UserHandlingResult::ResultError, {}, {}};
        }
        out.roomGains.push_back(*room);
        out.filterGains.push_back(*filter);
    }
    return out;
}

} // namespace Lanternfig
