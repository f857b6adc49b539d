#pragma once
// Random identifiers in the 8-4-4-4-12 hexadecimal form ("3f2b8c1e-9d4a-4e7b-a1c2-5f6e7d8c9b0a"),
// for files whose readers key objects by such identifiers, and plain random hexadecimal text
// (throwaway account names and passwords).
#include <array>
#include <cstdint>
#include <string>

namespace Vorlen::Utilities::Guid {

// A version-4 (random) identifier: 122 bits from the operating system's random source, the
// version nibble 4 and the variant bits 10, written in lower case with hyphens.
std::string NewGuid();

// The 16 bytes in the 8-4-4-4-12 form, in lower case, bytes in the given order.
std::string Format(const std::array<std::uint8_t, 16>& bytes);

// `digits` lower-case hexadecimal digits from the operating system's random source.
std::string RandomHex(std::size_t digits);

} // namespace Vorlen::Utilities::Guid
