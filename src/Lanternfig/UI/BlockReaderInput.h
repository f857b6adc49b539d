#pragma once
// The microphone screen's capture: the devices of MultiplatformMicrophone (every back end the
// application installed: the machine's microphones, the simulated room, recordings) and an
// InputDeviceBlockReader of the screen's own for the level meter.
#include "Lanternfig/UI/IMicrophoneInput.h"
#include "Vorlen/Input/InputDeviceBlockReader.h"

#include <functional>

namespace Lanternfig::UI {

class BlockReaderInput : public IMicrophoneInput {
public:
    // Makes a recording a capture device and returns its name (the application's audio back end
    // does it); none: recordings cannot be added.
    using RecordingAdder = std::function<std::string(const std::filesystem::path&)>;

    explicit BlockReaderInput(RecordingAdder addRecording = nullptr) : addRecording(std::move(addRecording)) {}

    std::vector<std::string> Devices() override;
    std::string DeviceName() const override { return reader.deviceName; }
    void SetDeviceName(const std::string& name) override { reader.deviceName = name; }
    void Enable() override { reader.OnEnable(); }
    void Disable() override { reader.OnDisable(); }
    bool Enabled() const override { return reader.Enabled(); }
    bool Active() const override { return reader.Active(); }
    std::vector<float> ForceRead() override;
    void Process() override { reader.Update(); }
    bool CanAddRecording() const override { return static_cast<bool>(addRecording); }
    std::string AddRecording(const std::filesystem::path& file) override;

    Vorlen::Input::InputDeviceBlockReader reader;

private:
    RecordingAdder addRecording;
};

} // namespace Lanternfig::UI
