#pragma once
// The microphone and its calibration, before a measurement (or, opened from the welcome screen
// with micCheckOnly, just to check the microphone). The drop-down lists "System default" and the
// capture devices of every back end and opens on the remembered device (preference "mic"); the
// level meter shows the chosen device's live level (its dial turns red while nothing is
// captured). The calibration in force is the stored calibration file: the screen re-reads it on
// every entry. Without one it offers a calibration file (through the file picker), the serial
// number of a UMIK microphone and the ACM-1 preset; with one it shows its name and curve and
// offers to clear it.
//
// A picked file that cannot be used (a folder, an empty, binary, huge or unreadable file, text
// without calibration lines, or values that are not numbers or beyond any microphone's deviation)
// changes nothing and says nothing.
//
// While the chosen device captures nothing for a second, a note under the meter says so and what to
// do (Helpers::NoInputNote).
//
// Node paths: "SelectMicrophoneScreen//Microphones" (the drop-down), "//GainBar", "//Dial",
// "//NoInput" (the note), "//UseRecording",
// "//CalibrationSelect" (panel), "//LoadFile", "//LoadUmik", "//LoadAcm",
// "//CalibrationLoaded" (panel), "//CalibrationName", "//Clear", "//Next", "//Back".
#include "Lanternfig/UI/Slide.h"

#include <functional>
#include <memory>
#include <string>

namespace Platform::UI {
class Button;
class Dropdown;
class Image;
class Panel;
class TextLabel;
} // namespace Platform::UI

namespace Vorlen::Roomcal::Equalization {
class Equalizer;
}

namespace Lanternfig::UI {

class IMicrophoneInput;
class ProgressIndicator;
namespace Helpers {
class Curve;
class GainBar;
class NoInputNote;
} // namespace Helpers

class SelectMicrophoneScreen : public Slide {
public:
    explicit SelectMicrophoneScreen(Platform::UI::Node& node);
    ~SelectMicrophoneScreen() override;

    // Scene references.
    Slide* umikCalibrationScreen = nullptr;
    Slide* selectLayoutScreen = nullptr;
    Slide* measurementScreen = nullptr;
    // Clears the measurement screen's channel list, so that it starts a fresh measurement.
    std::function<void()> clearMeasurement;
    // The capture layer's reader and device list; null: none (only the system default is offered).
    IMicrophoneInput* reader = nullptr;

    // The device chosen while the "mic" preference holds no choice (SceneSettings::defaultMicrophone);
    // leaving the screen on it stores nothing, so it follows the machine until the user chooses.
    std::string defaultDevice;

    // Set by the welcome screen when the screen is opened only to check the microphone.
    bool micCheckOnly = false;
    bool permissionErrorShown = false;

    Platform::UI::Dropdown* microphones;
    Helpers::GainBar* gainBar;
    Platform::UI::Panel* calibrationSelectPanel;
    Platform::UI::Panel* calibrationLoadedPanel;
    Platform::UI::TextLabel* calibrationName;
    Platform::UI::Button* useRecording;
    Platform::UI::Button* loadFile;
    Platform::UI::Button* loadUmik;
    Platform::UI::Button* loadAcm;
    Platform::UI::Button* clear;
    Platform::UI::Button* nextButton;
    ProgressIndicator* progressDisplay;
    Platform::UI::Button* back;

    void OnMicrophoneChanged(int index);
    // Picks a WAV recording and makes it the microphone (where the capture layer can).
    void UseRecording();
    void LoadCalibrationFile();
    void LoadUMIKCalibration();
    void LoadACMCalibration();
    void ClearCalibration();
    void OnNextSlide();
    void OnPreviousSlide();

    // Going back (the back key too) is OnPreviousSlide: to the layout screen, or where the
    // microphone check came from.
    void OnBack() override;
    void OnSlideIn() override;
    void OnSlideOut() override;
    void Update() override;
    void PrepareDemonstration() override;

private:
    // Fills the drop-down when it is empty and selects the remembered device (raising the change
    // when `notify`); false when the devices cannot be listed.
    bool ListDevices(bool notify);
    void ShowCalibration(const std::string& name, const Vorlen::Roomcal::Equalization::Equalizer* curve);
    void ShowPanels(bool loaded);

    Helpers::Curve* calibrationCurve;
    std::unique_ptr<Helpers::NoInputNote> noInput;
    std::unique_ptr<IMicrophoneInput> demonstrationInput;
};

} // namespace Lanternfig::UI
