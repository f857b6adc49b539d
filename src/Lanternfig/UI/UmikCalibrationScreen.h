#pragma once
// The calibration of a UMIK-1 or UMIK-2 measurement microphone by its serial number. The serial
// number may be typed with dashes ("700-1234"); Download (or Enter) fetches the head-on (0°)
// calibration from the maker's download endpoint, stores it as the calibration under the serial
// number as typed and goes back to the microphone screen, which loads it. A serial number that is
// not a number gives "The serial number entered is invalid."; a download that fails (no
// connection, the 5-second time-out, an error status, or an answer that holds no usable
// calibration) gives the connection message and changes nothing.
//
// The download blocks the frame loop, for at most the time-out: the screen first shows the
// progress panel's text for one frame, so the user sees what the wait is for.
//
// Node paths: "UmikCalibrationScreen//SerialNumber", "//Download", "//Back".
#include "Lanternfig/UI/Slide.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Platform::UI {
class Button;
class InputField;
} // namespace Platform::UI

namespace Lanternfig::UI {

class ProgressPanel;

class UmikCalibrationScreen : public Slide {
public:
    explicit UmikCalibrationScreen(Platform::UI::Node& node);

    ProgressPanel* progressor = nullptr;
    Platform::UI::InputField* serialNumber;
    Platform::UI::Button* download;
    Platform::UI::Button* back;

    void OnSlideIn() override;
    void OnSlideOut() override;
    void OnNext();
    void Update() override;

    // Whether a download waits for the frame that shows its progress text.
    bool DownloadPending() const { return pending.has_value(); }

private:
    struct PendingDownload {
        int serial;
        std::string typed;
        std::int64_t requestedFrame;
    };
    void RunDownload(const PendingDownload& request);
    std::optional<PendingDownload> pending;
};

} // namespace Lanternfig::UI
