#pragma once
// A capture back end: the six operations the block reader needs from the platform's microphone
// capture. Device names are the back end's own; the empty name is the system default device.
//
// Everything is called on the frame loop. GetPosition is where a back end takes in the audio that
// has arrived since the last call and writes it into the device's ring buffer, so no operation may
// block: a device that stops delivering simply stops advancing its position.
#include "Vorlen/Input/CaptureBuffer.h"

#include <memory>
#include <string>
#include <vector>

namespace Vorlen::Input {

class IMicrophone {
public:
    virtual ~IMicrophone() = default;

    // The names of the capture devices there are now (the default device has none of its own).
    virtual std::vector<std::string> GetDevices() = 0;
    // The sample rates the device can capture at; 0 and 0 mean any rate.
    virtual void GetDeviceCaps(const std::string& deviceName, int& minFreq, int& maxFreq) = 0;
    // Starts capturing into a new ring of lengthSec * frequency samples (looping or not) and
    // returns it; none when capture could not start. Starting a device that is already capturing
    // ends that capture first.
    virtual std::shared_ptr<CaptureBuffer> StartDevice(const std::string& deviceName, bool loop, int lengthSec,
                                                       int frequency) = 0;
    // The write position in the device's ring: the index the next recorded sample goes to. 0 for a
    // device that is not capturing.
    virtual int GetPosition(const std::string& deviceName) = 0;
    // Whether the device is capturing and still delivering audio.
    virtual bool IsRecording(const std::string& deviceName) = 0;
    // Stops the capture (nothing happens for a device that is not capturing). Never blocks: a back
    // end whose devices can hang on closing closes them elsewhere.
    virtual void EndDevice(const std::string& deviceName) = 0;
};

} // namespace Vorlen::Input
