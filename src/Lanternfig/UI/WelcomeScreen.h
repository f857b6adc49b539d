#pragma once
// The start screen: the application's name and the main choices (new measurement, load a
// measurement, the real-time analyser, the microphone check, the account, the settings) and the
// version. Its handlers open the other screens, through the sign-in gate where an account is
// needed. The scene binds the buttons and hides those whose screen does not exist.
//
// Node paths: "WelcomeScreen//NewMeasurement", "//LoadMeasurement", "//Analyzer",
// "//MicrophoneCheck", "//Account", "//Settings", "//Quit", "//VersionButton".
#include "Lanternfig/UI/Slide.h"

#include <functional>
#include <vector>

namespace Platform::UI {
class Button;
class Panel;
class TextLabel;
}

namespace Lanternfig::UI {

namespace Helpers {
class Curve;
}

class WelcomeScreen : public Slide {
public:
    explicit WelcomeScreen(Platform::UI::Node& node);

    // The screens it opens (scene).
    Slide* loginScreen = nullptr;
    Slide* gettingStartedScreen = nullptr;
    Slide* selectLayoutScreen = nullptr;
    Slide* selectMicrophoneScreen = nullptr;
    Slide* userHandlingScreen = nullptr;
    Slide* rtaScreen = nullptr;
    Slide* loadMeasurementScreen = nullptr;
    // What those screens' own classes do, bound by the scene: the sign-in gate
    // (LoginScreen.Login(previous, next)), the analyser's opening (RTAScreen.Open(from)) and the
    // microphone screen's check-only flag.
    std::function<void(Slide* previous, Slide* next)> login;
    std::function<void(Slide* from)> openRta;
    std::function<void(bool micCheckOnly)> setMicCheckOnly;

    void Start() override;
    void OnSlideIn() override;
    void OnSlideOut() override;

    void OnNext();
    void OnLoadMeasurement();
    void OnChangePassword();
    void OpenRTAScreen();
    void OpenSelectMicrophoneScreen(bool micCheckOnly);

    // Lays the shown secondary buttons out two to a row (the scene calls it after choosing which
    // buttons are shown).
    void ArrangeButtons();

    Platform::UI::Button* newMeasurement;
    Platform::UI::Button* loadMeasurement;
    Platform::UI::Button* analyzer;
    Platform::UI::Button* microphoneCheck;
    Platform::UI::Button* account;
    Platform::UI::Button* settings;
    Platform::UI::Button* quit;
    // The version (its label) is a quiet button: the scene puts a hidden gesture on it.
    Platform::UI::Button* versionButton;
    Platform::UI::TextLabel* version;
    Platform::UI::TextLabel* title;
    Platform::UI::TextLabel* subtitle;

private:
    void Gate(Slide* next);

    Platform::UI::Panel* actions;
    std::vector<Platform::UI::Button*> secondary;
    Helpers::Curve* curve = nullptr;
};

} // namespace Lanternfig::UI
