#pragma once
// Sample formats as the Limitless Audio Format stores them. Its numbering is its own, not the
// bit count: these values appear in its files and must not change.
#include <cstdint>

namespace Vorlen::Format {

enum class LAFMode : std::int32_t {
    Int8 = 0,
    Int16 = 1,
    Float32 = 2,
    Int24 = 3,
};

} // namespace Vorlen::Format
