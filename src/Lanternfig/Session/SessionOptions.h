#pragma once
// What a scripted session does and where it puts its pictures: the layout, the frame times, the
// window size, the account it signs in with, the name it saves the measurement under and the
// export target.
#include "Lanternfig/Session/LayoutChoice.h"

#include <filesystem>
#include <string>

namespace Lanternfig::Session {

struct SessionOptions {
    LayoutChoice layout;
    // Seconds of one frame while a capture runs (the simulated room's audio moves by as much), so a
    // capture of about 4.6 seconds takes 4.6 / captureFrameTime frames.
    float captureFrameTime = 1.0f / 30;
    // Seconds of one frame elsewhere (slides, waiting for the service).
    float screenFrameTime = 1.0f / 60;
    // The window (or offscreen picture) size in pixels; for whoever makes the backend.
    int width = 540;
    int height = 960;
    // Where a picture of every screen the session passes is written ("01-WelcomeScreen.png", ...);
    // empty: none.
    std::filesystem::path screenshotFolder;
    // The account typed into the sign-in screen. With the embedded service the first sign-in of an
    // address creates it. An empty password: a throwaway account (a new address and a random
    // password for this run only).
    std::string account;
    std::string password;
    // The microphone calibration chosen on the microphone screen: "ACM-1" (its preset) or empty
    // for none. The export list offers corrections (Equalizer APO, CamillaDSP, ...) only for a
    // calibrated measurement.
    std::string calibration = "ACM-1";
    // The name the measurement is saved under ("<name>.lfm" in the data folder).
    std::string saveName = "Scripted session";
    // The export target as the results screen lists it.
    std::string exportTarget = "Equalizer APO";
    // Real seconds the session waits for work it cannot hurry (a sign-in, the room-curve
    // computation, an export) before it gives up.
    double patienceSeconds = 180;
};

} // namespace Lanternfig::Session
