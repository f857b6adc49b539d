#pragma once
// Full-scale values of the integer sample formats and their reciprocals. Integer samples use the
// symmetric range (-127..127, -32767..32767, ...), so 1.0 maps to the largest positive value and
// -1.0 to its negation.
#include <cstdint>

namespace Vorlen::Format::Consts {

struct BitConversions {
    // Largest positive 24-bit sample: 2^23 - 1.
    static constexpr std::int32_t int24Max = 8388607;
    // 1 / 127: an 8-bit sample to the -1..1 range.
    static constexpr float fromInt8 = 1.0f / 127;
    // 1 / 32767: a 16-bit sample to the -1..1 range.
    static constexpr float fromInt16 = 1.0f / 32767;
    // 1 / (2^23 - 1): a 24-bit sample to the -1..1 range.
    static constexpr float fromInt24 = 1.0f / 8388607;
    // 1 / (2^31 - 1): a 32-bit sample to the -1..1 range.
    static constexpr float fromInt32 = 1.0f / 2147483647;
};

} // namespace Vorlen::Format::Consts
