/*
 * Forwards the microphone screen's device listing, block reading and recording import to the audio
 * layer.
 */
#include "Lanternfig/UI/BlockReaderInput.h"

#include "Vorlen/Input/MultiplatformMicrophone.h"

namespace Lanternfig::UI {

std::vector<std::string> BlockReaderInput::Devices() {
    return Vorlen::Input::MultiplatformMicrophone::devices();
}

std::vector<float> BlockReaderInput::ForceRead() {
    // The span only views samples held elsewhere; the caller gets a copy of its own.
    std::span<const float> block = reader.ForceRead();
    return std::vector<float>(block.begin(), block.end());
}

std::string BlockReaderInput::AddRecording(const std::filesystem::path& file) {
    if (!addRecording) {
        return IMicrophoneInput::AddRecording(file);
    }
    return addRecording(file);
}

} // namespace Lanternfig::UI
