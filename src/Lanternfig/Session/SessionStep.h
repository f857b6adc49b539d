#pragma once
// One step of a scripted session as it is reported: a plain line for the user, and for programs
// that watch the session (a test that stops it at a known point) what kind of step it was and, for
// a capture, which one.
#include <functional>
#include <string>

namespace Lanternfig::Session {

struct SessionStep {
    enum class Kind { Screen, SignIn, Layout, Microphone, Recovery, Capture, Results, Save, Export, Share, Done };

    Kind kind = Kind::Screen;
    // "Signed in to the local service as session@localhost", "Captured Front left, near field (1 of 11)".
    std::string text;
    // The screen's class name the step happened on ("MeasurementScreen"; "SharePanel" for the panel).
    std::string screen;
    // Capture: its number in the whole measurement (from 1) and the number of captures the
    // measurement takes; 0 for other steps.
    int capture = 0;
    int captures = 0;
};

using StepReport = std::function<void(const SessionStep&)>;

} // namespace Lanternfig::Session
