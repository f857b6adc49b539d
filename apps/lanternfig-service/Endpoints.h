#pragma once
// What each endpoint answers, apart from HTTP: every answer is one of the client's tokens ("OK",
// "NEXISTS", "WRONG", "LOGIN", "DATA", "FAIL", "VERSION", "RATE", "BAN"), or for "calc.php" "OK"
// followed by the room curve and the filter, all separated by ";".
#include "lanternfig-service/Accounts.h"
#include "lanternfig-service/ServiceSettings.h"

#include <map>
#include <string>
#include <string_view>

namespace Lanternfig::Service {

using Params = std::multimap<std::string, std::string>;

class Endpoints {
public:
    Endpoints(const ServiceSettings& settings, Accounts& accounts) : settings(settings), accounts(accounts) {}

    // `peer` is the client's address, for the sign-in throttle (empty: not throttled by address).
    std::string Check(const Params& params, std::string_view userAgent, std::string_view peer = {});
    std::string Change(const Params& params, std::string_view userAgent, std::string_view peer = {});
    // `resetPage` is the address of the reset page the mail links to.
    std::string Forgot(const Params& params, std::string_view userAgent, const std::string& resetPage);
    std::string Calc(const Params& params, std::string_view userAgent, std::string_view peer = {});
    // The probe's answer.
    std::string Fallback() const { return settings.fallbackAnswer; }

    // Bands per curve accepted by "calc.php".
    static constexpr std::size_t MaxBands = 8192;

private:
    bool IsOldClient(std::string_view userAgent) const;

    const ServiceSettings& settings;
    Accounts& accounts;
};

} // namespace Lanternfig::Service
