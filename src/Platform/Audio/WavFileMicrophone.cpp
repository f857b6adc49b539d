/*
 * Decodes a mono sound file into memory once and then replays it as an endless loop. Load checks
 * and reads the file, and the constructors hand its samples to the clocked base class's hooks:
 * Begin rewinds, Produce copies samples out, and Discard moves past samples without copying. The
 * three share the cursor `next`, which stays below the recording's length, so the recording must
 * never be empty.
 */
#include "Platform/Audio/WavFileMicrophone.h"

#include "Vorlen/Errors.h"
#include "Vorlen/Utilities/NumberText.h"

#include <sndfile.h>

#include <algorithm>
#include <memory>
#include <system_error>

namespace Platform::Audio {

namespace {

namespace NumberText = Vorlen::Utilities::NumberText;

struct CloseSoundFile {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

std::string Count(long long value) { return NumberText::Format(static_cast<std::int64_t>(value)); }

} // namespace

WavFileMicrophone::Recording WavFileMicrophone::Load(const std::filesystem::path& file) {
    const std::string shown = file.string();
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        throw Vorlen::IOError(shown + " does not exist");
    }
    if (std::filesystem::is_directory(file, error)) {
        throw Vorlen::IOError(shown + " is a folder, not a sound file");
    }
    SF_INFO info{};
    // The handle closes the file on every throw below as well as on the normal return.
    std::unique_ptr<SNDFILE, CloseSoundFile> sound(sf_open(file.c_str(), SFM_READ, &info));
    if (!sound) {
        // With no open file to ask, libsndfile is given null and reports the error of the failed
        // open.
        throw Vorlen::IOError(shown + " cannot be read as a sound file (" + sf_strerror(nullptr) + ")");
    }
    if (info.channels != 1) {
        throw Vorlen::FormatError(shown + " has " + Count(info.channels) +
                                  " channels; a capture is one microphone channel, so record it in mono "
                                  "(or keep only the microphone's channel)");
    }
    if (info.frames <= 0 || info.samplerate <= 0) {
        throw Vorlen::FormatError(shown + " holds no audio");
    }
    if (info.frames > 0x7fffffff) {
        throw Vorlen::FormatError(shown + " is too long for a capture");
    }
    Recording recording;
    recording.SampleRate = info.samplerate;
    recording.Samples.resize(static_cast<std::size_t>(info.frames));
    // The count is in frames. The mono check above makes a frame one float, so the buffer of
    // info.frames floats is exactly large enough.
    const sf_count_t read = sf_readf_float(sound.get(), recording.Samples.data(), info.frames);
    if (read != info.frames) {
        throw Vorlen::IOError(shown + " is damaged: " + Count(read) + " of its " + Count(info.frames) +
                              " samples could be read");
    }
    return recording;
}

WavFileMicrophone::WavFileMicrophone(const std::filesystem::path& file, std::string deviceName,
                                     std::shared_ptr<const IAudioClock> clock)
    : WavFileMicrophone(Load(file), deviceName.empty() ? file.filename().string() : std::move(deviceName),
                        std::move(clock)) {}

WavFileMicrophone::WavFileMicrophone(Recording recording, std::string deviceName, std::shared_ptr<const IAudioClock> clock)
    : ClockedMicrophone(std::move(clock)), recording(std::move(recording)), name(std::move(deviceName)) {
    // Checks the member, since the parameter of the same name has been moved from. An empty
    // recording would make Produce and Discard take a remainder by zero.
    if (this->recording.Samples.empty() || this->recording.SampleRate <= 0) {
        throw Vorlen::FormatError("A recording to play as a microphone holds audio at a positive rate.");
    }
}

void WavFileMicrophone::GetDeviceCaps(const std::string& deviceName, int& minFreq, int& maxFreq) {
    if (!Names(deviceName)) {
        minFreq = 0;
        maxFreq = 0;
        return;
    }
    minFreq = recording.SampleRate;
    maxFreq = recording.SampleRate;
}

// There is no resampling, so any rate but the file's own is refused and the cursor stays where it
// was.
bool WavFileMicrophone::Begin(int frequency) {
    if (frequency != recording.SampleRate) {
        return false;
    }
    next = 0;
    return true;
}

void WavFileMicrophone::Produce(std::span<float> samples) {
    const std::vector<float>& source = recording.Samples;
    std::size_t done = 0;
    while (done < samples.size()) {
        // Each pass copies up to the end of the request or of the recording, whichever is nearer.
        // With 10 samples, next at 8 and 5 wanted, it copies 2, wraps to 0, then copies 3 and
        // leaves next at 3.
        const std::size_t run = std::min(samples.size() - done, source.size() - next);
        std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(next), run,
                    samples.begin() + static_cast<std::ptrdiff_t>(done));
        done += run;
        next = (next + run) % source.size();
    }
}

void WavFileMicrophone::Discard(long long count) {
    // Reducing count first keeps the sum below twice the length. With length 10, next 8 and count
    // 25 this gives (8 + 5) % 10 = 3. The count must not be negative.
    next = static_cast<std::size_t>((static_cast<long long>(next) + count % Length()) % Length());
}

} // namespace Platform::Audio
