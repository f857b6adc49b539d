#pragma once
// Container formats the library can write audio into.
#include <cstdint>

namespace Vorlen::Format {

enum class AudioFormat : std::int32_t {
    RIFFWave = 0,
    LimitlessAudioFormat = 1,
};

} // namespace Vorlen::Format
