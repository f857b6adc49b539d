#pragma once
// A recorded file played as a capture device: the file's samples come in at the file's rate in
// real time, from the start, and the file starts over when it ends. It lets a capture be run again
// from a recording, and gives tests and the command line the real capture path.
//
// The file is read whole when the microphone is made (libsndfile: WAV in every sample format it
// has, and the other formats libsndfile reads). A capture is one channel, so a file of more than
// one channel is refused rather than mixed down: its channels may be several microphones.
#include "Platform/Audio/ClockedMicrophone.h"

#include <filesystem>
#include <string>
#include <vector>

namespace Platform::Audio {

class WavFileMicrophone : public ClockedMicrophone {
public:
    struct Recording {
        std::vector<float> Samples;
        int SampleRate = 0;
    };

    // The samples of a mono sound file. Vorlen::IOError when the file is missing or cannot be
    // read as sound, Vorlen::FormatError when it has more than one channel or no samples; the
    // message names the file.
    static Recording Load(const std::filesystem::path& file);

    // Reads the file (the errors of Load). The device is named `deviceName`, or after the file
    // (its name without the folder) when that is empty.
    explicit WavFileMicrophone(const std::filesystem::path& file, std::string deviceName = {},
                               std::shared_ptr<const IAudioClock> clock = nullptr);
    WavFileMicrophone(Recording recording, std::string deviceName, std::shared_ptr<const IAudioClock> clock = nullptr);

    const std::string& DeviceName() const override { return name; }
    // The file's rate, and nothing else.
    void GetDeviceCaps(const std::string& deviceName, int& minFreq, int& maxFreq) override;

    int SampleRate() const { return recording.SampleRate; }
    long long Length() const { return static_cast<long long>(recording.Samples.size()); }

protected:
    bool Begin(int frequency) override;
    void Produce(std::span<float> samples) override;
    void Discard(long long count) override;

private:
    Recording recording;
    std::string name;
    std::size_t next = 0;
};

} // namespace Platform::Audio
