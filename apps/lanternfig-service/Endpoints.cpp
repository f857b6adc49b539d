/*
 * Turns request parameters into the short answer tokens the client understands. Each handler first
 * refuses old clients, then missing fields, and only then asks Accounts, whose outcome it maps to
 * a token. Calc goes further: it parses two gain lists, computes the curves, and records the
 * computation before it answers. The handlers keep no state of their own; the settings and
 * accounts are references that must outlive the object.
 */
#include "lanternfig-service/Endpoints.h"

#include "lanternfig-service/ClientVersion.h"
#include "lanternfig-service/RoomComputation.h"
#include "Vorlen/Utilities/NumberText.h"

#include <cmath>
#include <optional>
#include <vector>

namespace Lanternfig::Service {

namespace {

namespace NumberText = Vorlen::Utilities::NumberText;

// Null means the parameter is absent, which callers keep apart from an empty value. The pointer
// leads into params and is valid only as long as that map.
const std::string* Field(const Params& params, const char* name) {
    auto found = params.find(name);
    return found == params.end() ? nullptr : &found->second;
}

// Gains separated by ";": none when the text is not such a list, has more than MaxBands entries or
// holds a value that is not a finite number.
std::optional<std::vector<double>> ParseGains(std::string_view text) {
    std::vector<double> gains;
    if (text.empty()) {
        return std::nullopt;
    }
    std::size_t start = 0;
    for (;;) {
        // Tested before a piece is parsed, so an overlong list is refused at entry 8193 without
        // reading the rest.
        if (gains.size() >= Endpoints::MaxBands) {
            return std::nullopt;
        }
        std::size_t end = text.find(';', start);
        std::string_view piece = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        std::optional<double> value = NumberText::ParseDouble(piece, NumberText::NumberStyle::Float);
        if (!value || !std::isfinite(*value)) {
            return std::nullopt;
        }
        gains.push_back(*value);
        if (end == std::string_view::npos) {
            return gains;
        }
        start = end + 1;
    }
}

void AppendGains(std::string& out, const std::vector<double>& gains) {
    for (double gain : gains) {
        // The separator goes before each value, so a list can be added straight after "OK" or
        // after another list.
        out.push_back(';');
        out += NumberText::Format(gain, "0.000");
    }
}

bool AllFinite(const std::vector<double>& values) {
    for (double value : values) {
        if (!std::isfinite(value)) {
            return false;
        }
    }
    return true;
}

} // namespace

bool Endpoints::IsOldClient(std::string_view userAgent) const {
    if (settings.minimumClientVersion.empty()) {
        return false;
    }
    std::optional<ClientVersion> minimum = ClientVersion::Parse(settings.minimumClientVersion);
    std::optional<ClientVersion> client = ClientVersion::FromUserAgent(userAgent);
    // A client whose header holds no readable version counts as old once a minimum is set. With a
    // minimum of 1.2, "Lanternfig/1.1.9" is refused and "Lanternfig/1.10" passes. If the minimum
    // itself cannot be parsed, only clients without a readable version are refused.
    return !client || (minimum && *client < *minimum);
}

std::string Endpoints::Check(const Params& params, std::string_view userAgent, std::string_view peer) {
    if (IsOldClient(userAgent)) {
        return "VERSION";
    }
    const std::string* name = Field(params, "name");
    const std::string* password = Field(params, "password");
    if (!name || !password || name->empty() || password->empty()) {
        return "DATA";
    }
    Accounts::VerifyResult verified = accounts.Verify(*name, *password, peer);
    switch (verified.outcome) {
    case Verification::Ok:
        return "OK";
    case Verification::WrongPassword:
        return "WRONG";
    case Verification::Banned:
        return "BAN";
    case Verification::Throttled:
        return "RATE";
    case Verification::NoSuchAccount:
        // An unknown account is not an answer yet: what follows depends on whether the service
        // runs in local mode.
        break;
    }
    if (!settings.local) {
        return "NEXISTS";
    }
    // Local mode: the first sign-in with an address makes the account.
    switch (accounts.Create(*name, *password)) {
    case CreateOutcome::Created:
        return "OK";
    case CreateOutcome::Exists:
        // Made by a concurrent first sign-in: verify against that one.
        return accounts.Verify(*name, *password, peer).outcome == Verification::Ok ? "OK" : "WRONG";
    // The name or password cannot make an account, which the client is told with the same token as
    // for missing fields.
    case CreateOutcome::InvalidName:
    case CreateOutcome::InvalidPassword:
        break;
    }
    return "DATA";
}

std::string Endpoints::Change(const Params& params, std::string_view userAgent, std::string_view peer) {
    if (IsOldClient(userAgent)) {
        return "VERSION";
    }
    const std::string* name = Field(params, "name");
    const std::string* oldPassword = Field(params, "old_password");
    const std::string* newPassword = Field(params, "new_password");
    // An empty new password is not stopped here; judging the new password is left to
    // ChangePassword, whose InvalidPassword outcome also ends in "DATA".
    if (!name || !oldPassword || !newPassword || name->empty() || oldPassword->empty()) {
        return "DATA";
    }
    switch (accounts.ChangePassword(*name, *oldPassword, *newPassword, peer)) {
    case ChangeOutcome::Changed:
        return "OK";
    case ChangeOutcome::Throttled:
        return "RATE";
    case ChangeOutcome::NoSuchAccount:
        return "NEXISTS";
    case ChangeOutcome::WrongPassword:
        return "WRONG";
    case ChangeOutcome::Banned:
        return "BAN";
    case ChangeOutcome::InvalidPassword:
        break;
    }
    return "DATA";
}

std::string Endpoints::Forgot(const Params& params, std::string_view userAgent, const std::string& resetPage) {
    if (IsOldClient(userAgent)) {
        return "VERSION";
    }
    const std::string* email = Field(params, "email");
    if (!email || email->empty()) {
        return "DATA";
    }
    // Only MailError becomes a token here; any other exception passes on to the caller.
    try {
        switch (accounts.RequestReset(*email, resetPage)) {
        case ResetRequestOutcome::Sent:
        // A repeated request gets the same answer as the first, so the client needs no separate
        // case for a mail that is already on its way.
        case ResetRequestOutcome::AlreadySent:
            return "OK";
        case ResetRequestOutcome::NoSuchAccount:
            return "NEXISTS";
        case ResetRequestOutcome::Banned:
            return "BAN";
        case ResetRequestOutcome::Undeliverable:
            break;
        }
    } catch (const MailError&) {
        return "FAIL";
    }
    return "DATA";
}

std::string Endpoints::Calc(const Params& params, std::string_view userAgent, std::string_view peer) {
    if (IsOldClient(userAgent)) {
        return "VERSION";
    }
    const std::string* name = Field(params, "name");
    const std::string* password = Field(params, "password");
    const std::string* nearFieldText = Field(params, "NF");
    const std::string* mlpText = Field(params, "MLP");
    if (!name || !password || !nearFieldText || !mlpText || name->empty() || password->empty()) {
        return "DATA";
    }
    // Credentials are checked before the lists are parsed, so a request with a wrong password and
    // broken lists gets "LOGIN", not "DATA".
    Accounts::VerifyResult verified = accounts.Verify(*name, *password, peer);
    switch (verified.outcome) {
    case Verification::Ok:
        break;
    case Verification::Banned:
        return "BAN";
    case Verification::Throttled:
        return "RATE";
    case Verification::NoSuchAccount:
    case Verification::WrongPassword:
        // The client signed in with these credentials earlier; they no longer hold.
        return "LOGIN";
    }
    std::optional<std::vector<double>> nearField = ParseGains(*nearFieldText);
    std::optional<std::vector<double>> mlp = ParseGains(*mlpText);
    // Both curves must cover the same number of bands: three values against two are refused.
    // ParseGains gives no list for empty text, so Compute gets at least one band.
    if (!nearField || !mlp || nearField->size() != mlp->size()) {
        return "DATA";
    }
    RoomResult result = RoomComputation::Compute(*nearField, *mlp);
    if (!AllFinite(result.roomCurve) || !AllFinite(result.filter)) {
        // Finite but enormous inputs can overflow; no curve can come of them.
        return "DATA";
    }
    // Only computations that can be answered count against the account's limit.
    switch (accounts.RecordComputation(verified.account->id)) {
    case ComputationOutcome::Allowed:
        break;
    case ComputationOutcome::Limited:
        return "RATE";
    case ComputationOutcome::Banned:
        return "BAN";
    }
    std::string answer = "OK";
    // Room for "OK" and nine characters per value, separator included, in two curves: 100 bands
    // give 2 + 100 * 2 * 9 = 1802. It is only an estimate, and the string grows by itself if
    // values turn out longer.
    answer.reserve(2 + result.roomCurve.size() * 2 * 9);
    AppendGains(answer, result.roomCurve);
    AppendGains(answer, result.filter);
    return answer;
}

} // namespace Lanternfig::Service
