#include "Vorlen/Utilities/Guid.h"

#include <random>

namespace Vorlen::Utilities::Guid {

std::string NewGuid() {
    // std::random_device reads the kernel's random source (or the CPU's generator), never a
    // seeded pseudo-random sequence.
    std::random_device source;
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        const std::uint32_t word = source();
        for (std::size_t b = 0; b < 4; ++b) {
            bytes[i + b] = static_cast<std::uint8_t>(word >> (8 * b));
        }
    }
    // Version 4: the high nibble of byte 6.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    // Variant 10xx (RFC 4122): the two high bits of byte 8.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    return Format(bytes);
}

std::string Format(const std::array<std::uint8_t, 16>& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 groups.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text += '-';
        }
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

std::string RandomHex(std::size_t digits) {
    std::random_device source;
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(digits);
    for (std::size_t i = 0; i < digits; ++i) {
        text += hex[source() % 16];
    }
    return text;
}

} // namespace Vorlen::Utilities::Guid
