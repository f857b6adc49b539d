#pragma once
// Sound files for tests, written by libsndfile (an independent writer): mono or several channels,
// float or 16-bit PCM, and raw float32 files for SDL's disk driver.
#include <sndfile.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace TestSupport {

// Interleaved `samples` of `channels` channels at `rate`; `format` e.g. SF_FORMAT_WAV | SF_FORMAT_FLOAT.
inline void WriteSoundFile(const std::filesystem::path& file, const std::vector<float>& samples, int rate, int channels = 1,
                           int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* sound = sf_open(file.c_str(), SFM_WRITE, &info);
    if (!sound) {
        throw std::runtime_error("cannot write " + file.string() + ": " + sf_strerror(nullptr));
    }
    const sf_count_t frames = static_cast<sf_count_t>(samples.size() / static_cast<std::size_t>(channels));
    const sf_count_t written = sf_writef_float(sound, samples.data(), frames);
    sf_close(sound);
    if (written != frames) {
        throw std::runtime_error("cannot write all of " + file.string());
    }
}

inline void WriteRawFloats(const std::filesystem::path& file, const std::vector<float>& samples) {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out || std::fwrite(samples.data(), sizeof(float), samples.size(), out) != samples.size()) {
        throw std::runtime_error("cannot write " + file.string());
    }
    std::fclose(out);
}

inline std::vector<float> ReadRawFloats(const std::filesystem::path& file) {
    std::vector<float> samples;
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (!in) {
        return samples;
    }
    float buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, sizeof(float), 4096, in)) > 0) {
        samples.insert(samples.end(), buffer, buffer + got);
    }
    std::fclose(in);
    return samples;
}

} // namespace TestSupport
