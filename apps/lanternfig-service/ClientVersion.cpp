/*
 * Reads dotted version numbers, either bare or out of a User-Agent header, and orders them part by
 * part. FromUserAgent only cuts out the version text and leaves the checking to Parse, which
 * accepts or refuses that text as a whole.
 */
#include "lanternfig-service/ClientVersion.h"

#include "Vorlen/Utilities/NumberText.h"

namespace Lanternfig::Service {

std::optional<ClientVersion> ClientVersion::Parse(std::string_view text) {
    ClientVersion version;
    if (text.empty()) {
        return std::nullopt;
    }
    for (;;) {
        std::size_t dot = text.find('.');
        std::string_view part = text.substr(0, dot);
        // Nine digits give at most 999999999, below the int32 limit of 2147483647, so this check
        // is what lets the parsed value be dereferenced without a test.
        if (part.empty() || part.size() > 9 || part.find_first_not_of("0123456789") != std::string_view::npos) {
            return std::nullopt;
        }
        version.parts.push_back(*Vorlen::Utilities::NumberText::ParseInt32(part));
        if (dot == std::string_view::npos) {
            break;
        }
        text.remove_prefix(dot + 1);
    }
    return version;
}

std::optional<ClientVersion> ClientVersion::FromUserAgent(std::string_view userAgent) {
    constexpr std::string_view product = "Lanternfig/";
    if (userAgent.substr(0, product.size()) != product) {
        return std::nullopt;
    }
    userAgent.remove_prefix(product.size());
    return Parse(userAgent.substr(0, userAgent.find(' ')));
}

std::strong_ordering ClientVersion::operator<=>(const ClientVersion& other) const {
    std::size_t count = parts.size() > other.parts.size() ? parts.size() : other.parts.size();
    // The shorter version is padded with zeros: 1.2 equals 1.2.0, and 1.10 is above 1.9 because
    // parts compare as numbers.
    for (std::size_t i = 0; i < count; ++i) {
        std::int32_t a = i < parts.size() ? parts[i] : 0;
        std::int32_t b = i < other.parts.size() ? other.parts[i] : 0;
        if (a != b) {
            return a <=> b;
        }
    }
    return std::strong_ordering::equal;
}

} // namespace Lanternfig::Service
