#pragma once
// The client's version as it travels in the User-Agent ("Lanternfig/1.2.3").
#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace Lanternfig::Service {

class ClientVersion {
public:
    // "1", "1.2", "1.2.3" ...: dot-separated whole numbers; missing parts count as 0.
    static std::optional<ClientVersion> Parse(std::string_view text);
    // The version after "Lanternfig/" in a User-Agent header (ended by a space or the header's end).
    static std::optional<ClientVersion> FromUserAgent(std::string_view userAgent);

    std::strong_ordering operator<=>(const ClientVersion& other) const;
    bool operator==(const ClientVersion& other) const { return (*this <=> other) == 0; }

private:
    std::vector<std::int32_t> parts;
};

} // namespace Lanternfig::Service
