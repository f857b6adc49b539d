#pragma once
// Helpers for the WAVE writer tests: little-endian field readers, a sink that keeps only the head of a huge file, and a libsndfile reader for the read-back checks.
#include "Vorlen/Utilities/ByteSink.h"
#include "Vorlen/Format/RIFFWaveWriter.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace WaveTest {

using Bytes = std::vector<std::uint8_t>;

inline std::uint64_t Field(const Bytes& bytes, std::size_t offset, int width) {
    if (offset + static_cast<std::size_t>(width) > bytes.size()) {
        throw std::out_of_range("field beyond the end of the bytes");
    }
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = value << 8 | bytes[offset + static_cast<std::size_t>(i)];
    }
    return value;
}
inline std::uint16_t U16(const Bytes& b, std::size_t offset) { return static_cast<std::uint16_t>(Field(b, offset, 2)); }
inline std::uint32_t U32(const Bytes& b, std::size_t offset) { return static_cast<std::uint32_t>(Field(b, offset, 4)); }
inline std::uint64_t U64(const Bytes& b, std::size_t offset) { return Field(b, offset, 8); }
// Four bytes as text: a chunk id.
inline std::string Id(const Bytes& b, std::size_t offset) {
    if (offset + 4 > b.size()) {
        throw std::out_of_range("chunk id beyond the end of the bytes");
    }
    return std::string(b.begin() + static_cast<std::ptrdiff_t>(offset), b.begin() + static_cast<std::ptrdiff_t>(offset) + 4);
}

inline Bytes ToBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Pretends to be a file of any size: keeps the first `kept` bytes (header patches included) and
// only counts the rest.
class SparseSink final : public Vorlen::Utilities::ByteSink {
public:
    struct State {
        Bytes head;
        std::uint64_t size = 0;
        bool closed = false;
    };
    SparseSink(State& state, std::size_t kept) : state(state), kept(kept) {}
    void Write(const std::uint8_t* data, std::size_t size) override {
        for (std::size_t i = 0; i < size && position + i < kept; ++i) {
            std::size_t at = static_cast<std::size_t>(position + i);
            if (state.head.size() <= at) {
                state.head.resize(at + 1);
            }
            state.head[at] = data[i];
        }
        position += size;
        state.size = std::max(state.size, position);
    }
    std::uint64_t Position() override { return position; }
    void Seek(std::uint64_t to) override {
        if (to > state.size) {
            throw std::out_of_range("seek beyond the end");
        }
        position = to;
    }
    void Close() override { state.closed = true; }

private:
    State& state;
    std::size_t kept;
    std::uint64_t position = 0;
};

// What libsndfile makes of a file: its info, the samples as stored (integers for PCM: the
// normalisation is switched off) and the channel map when the file has one.
struct ReadBack {
    SF_INFO info{};
    std::vector<double> raw;
    std::vector<int> channelMap;
};

inline ReadBack ReadWithSndfile(const std::filesystem::path& path) {
    ReadBack result;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &result.info);
    if (file == nullptr) {
        throw std::runtime_error("libsndfile cannot open " + path.string() + ": " + sf_strerror(nullptr));
    }
    sf_command(file, SFC_SET_NORM_DOUBLE, nullptr, SF_FALSE);
    result.raw.resize(static_cast<std::size_t>(result.info.frames * result.info.channels));
    sf_count_t got = sf_readf_double(file, result.raw.data(), result.info.frames);
    result.raw.resize(static_cast<std::size_t>(got * result.info.channels));
    std::vector<int> map(static_cast<std::size_t>(result.info.channels));
    if (sf_command(file, SFC_GET_CHANNEL_MAP_INFO, map.data(), static_cast<int>(map.size() * sizeof(int))) == SF_TRUE) {
        result.channelMap = map;
    }
    sf_close(file);
    return result;
}

} // namespace WaveTest
