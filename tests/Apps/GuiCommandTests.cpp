// lanternfig gui --microphone as a user runs it: the device named becomes the chosen microphone (a
// recording is added as one), and a name that is neither a device nor a usable recording fails at
// once, before any window, with the devices there are.
#include "Support/SoundFiles.h"
#include "Support/Subprocess.h"
#include "Support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

using TestSupport::ProcessResult;

struct GuiCommand : ::testing::Test {
    TestSupport::TempDir dir;
    ProcessResult Lanternfig(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), LANTERNFIG_EXECUTABLE);
        // No display, and SDL's silent driver: no sound system of the machine takes part.
        return TestSupport::RunProcess(arguments, {{"LANTERNFIG_DATA_DIR", (dir / "data").string()},
                                                   {"DISPLAY", ""},
                                                   {"WAYLAND_DISPLAY", ""},
                                                   {"SDL_VIDEODRIVER", ""},
                                                   {"SDL_AUDIODRIVER", "dummy"}});
    }
    std::string Preferences() {
        std::ifstream in(dir / "data" / "preferences.txt", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

TEST_F(GuiCommand, TheMicrophoneNamedBecomesTheChosenOneAndAWrongNameListsTheDevices) {
    ProcessResult unknown = Lanternfig({"gui", "--microphone", "Studio Mic"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.err.find("--microphone: there is no capture device or recording \"Studio Mic\""),
              std::string::npos)
        << unknown.err;
    EXPECT_NE(unknown.err.find("\"Simulated room\""), std::string::npos) << unknown.err;
    EXPECT_EQ(unknown.err.find("cannot open the window"), std::string::npos) << "it fails before the window";

    // A recording of two channels cannot be one microphone: the file is named.
    const auto stereo = dir / "two-microphones.wav";
    TestSupport::WriteSoundFile(stereo, std::vector<float>(9600, 0.1f), 48000, 2);
    ProcessResult refused = Lanternfig({"gui", "--microphone", stereo.string()});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("two-microphones.wav"), std::string::npos) << refused.err;

    // A device that exists is remembered as the choice, even when no window can open here.
    ProcessResult simulated = Lanternfig({"gui", "--microphone", "Simulated room"});
    EXPECT_EQ(simulated.exitCode, 1);
    EXPECT_NE(simulated.err.find("cannot open the window"), std::string::npos) << simulated.err;
    EXPECT_NE(Preferences().find("Simulated room"), std::string::npos) << Preferences();

    // A usable recording is listed under its file name and chosen.
    const auto mono = dir / "living-room.wav";
    TestSupport::WriteSoundFile(mono, std::vector<float>(48000, 0.1f), 48000, 1);
    ProcessResult recording = Lanternfig({"gui", "--microphone", mono.string()});
    EXPECT_EQ(recording.exitCode, 1);
    EXPECT_NE(Preferences().find("living-room.wav"), std::string::npos) << Preferences();
}

} // namespace
