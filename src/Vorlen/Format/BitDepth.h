#pragma once
// Sample formats of the PCM writers. The value is the number of bits per sample, so byte sizes
// and WAVE header fields follow from it directly.
#include <cstdint>

namespace Vorlen::Format {

enum class BitDepth : std::int32_t {
    Int8 = 8,
    Int16 = 16,
    Int24 = 24,
    Float32 = 32,
};

} // namespace Vorlen::Format
