// The application taking the 7.1.4 session (a custom layout with the four height loudspeakers, the
// front and rear heights marked upward-firing) headless in a data folder, for the test that kills
// it with SIGKILL and starts it again. The scene is made as the application makes it (its settings
// in the data folder), and the scripted session drives it; every step is written as one line to
// the signal pipe as it happens: "step KIND CAPTURE CAPTURES TEXT".
//
// With STOP_IN_CAPTURE the session goes on until that capture is part way averaged (ten blocks),
// writes "stopped N" and waits there, taking no more frames, until it is killed. Without it the
// session runs to its end and writes what it left: "archive PATH", "measurement PATH",
// "recovered N", "made N".
//
// session_app_child DATA_DIRECTORY SIGNAL_FD [STOP_IN_CAPTURE]
#include "Lanternfig/Persistence/DataDirectory.h"
#include "Lanternfig/Session/ScriptedSession.h"
#include "Lanternfig/Session/SessionFailure.h"
#include "Lanternfig/Session/SessionMicrophones.h"
#include "Lanternfig/UI/MeasurementScreen.h"
#include "Lanternfig/UI/Scene.h"
#include "Platform/DesktopShareService.h"
#include "Platform/FilePreferenceStore.h"
#include "Platform/Headless/HeadlessBackend.h"
#include "Platform/Headless/HeadlessUser.h"
#include "Platform/RecordingDesktopOpener.h"
#include "Platform/Services.h"
#include "Vorlen/Utilities/NumberText.h"

#include <cerrno>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

using namespace Lanternfig;

bool WriteLine(int fd, const std::string& text) {
    std::string line = text + "\n";
    std::size_t written = 0;
    while (written < line.size()) {
        ssize_t done = ::write(fd, line.data() + written, line.size() - written);
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            return false;
        }
        written += static_cast<std::size_t>(done);
    }
    return true;
}

// The session's hands, which hold still for good once the capture to stop in is part way averaged.
class StoppingUser : public Platform::IUserActions {
public:
    StoppingUser(Platform::Headless::HeadlessUser& hands, UI::MeasurementScreen& screen, int fd)
        : hands(hands), screen(screen), fd(fd) {}

    // Arms the stop for the capture that starts next.
    void StopInNextCapture(int number) { stopIn = number; }

    Platform::Runtime& GetRuntime() override { return hands.GetRuntime(); }
    void Frames(int count, float deltaTime) override {
        for (int i = 0; i < count; ++i) {
            hands.Frames(1, deltaTime);
            if (stopIn > 0 && screen.measuring && screen.averager.AveragedFrames() >= 10) {
                if (!WriteLine(fd, "stopped " + std::to_string(stopIn))) {
                    std::_Exit(1);
                }
                for (;;) {
                    ::pause();
                }
            }
        }
    }
    void Click(const std::string& path) override { hands.Click(path); }
    void ScrollTo(const std::string& path) override { hands.ScrollTo(path); }
    void Type(const std::string& text) override { hands.Type(text); }
    void Press(Platform::Key key) override { hands.Press(key); }
    void Screenshot(const std::filesystem::path& file) override { hands.Screenshot(file); }

private:
    Platform::Headless::HeadlessUser& hands;
    UI::MeasurementScreen& screen;
    int fd;
    int stopIn = 0;
};

const char* KindName(Session::SessionStep::Kind kind) {
    using Kind = Session::SessionStep::Kind;
    switch (kind) {
    case Kind::Screen: return "Screen";
    case Kind::SignIn: return "SignIn";
    case Kind::Layout: return "Layout";
    case Kind::Microphone: return "Microphone";
    case Kind::Recovery: return "Recovery";
    case Kind::Capture: return "Capture";
    case Kind::Results: return "Results";
    case Kind::Save: return "Save";
    case Kind::Export: return "Export";
    case Kind::Share: return "Share";
    case Kind::Done: return "Done";
    }
    return "Unknown";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::cerr << "usage: session_app_child DATA_DIRECTORY SIGNAL_FD [STOP_IN_CAPTURE]\n";
        return 2;
    }
    auto fd = Vorlen::Utilities::NumberText::ParseInt32(argv[2]);
    std::optional<std::int32_t> stopIn = argc == 4 ? Vorlen::Utilities::NumberText::ParseInt32(argv[3]) : 0;
    if (!fd || !stopIn || *stopIn < 0) {
        std::cerr << "session_app_child: SIGNAL_FD and STOP_IN_CAPTURE must be numbers\n";
        return 2;
    }
    const std::filesystem::path data = argv[1];
    Persistence::DataDirectory::SetOverride(data);
    Platform::Services::SetPreferences(std::make_shared<Platform::FilePreferenceStore>(data));
    Platform::Services::SetShareService(std::make_shared<Platform::DesktopShareService>(
        Platform::Services::FileDialog(), std::make_shared<Platform::RecordingDesktopOpener>()));
    try {
        Session::SessionOptions options;
        options.layout = Session::LayoutChoice::Custom(
            {"Fronts", "Center", "LFE", "Sides", "Rears", "TopFronts", "TopRears"}, {"TopFronts", "TopRears"});
        options.saveName = "Home cinema";
        Session::SessionMicrophones microphones;
        Platform::Headless::HeadlessBackend app;
        UI::SceneSettings settings;
        settings.microphoneInput = microphones.MicrophoneInput();
        UI::Scene scene(app.GetRuntime(), settings);
        app.Step(options.screenFrameTime);
        Platform::Headless::HeadlessUser hands(app, options.screenFrameTime);
        StoppingUser user(hands, *scene.measurementScreen, *fd);
        Session::ScriptedSession session(user, scene, microphones, options);
        if (*stopIn == 1) {
            user.StopInNextCapture(1);
        }
        Session::SessionResult result = session.Run([&](const Session::SessionStep& step) {
            if (!WriteLine(*fd, std::string("step ") + KindName(step.kind) + " " + std::to_string(step.capture) +
                                    " " + std::to_string(step.captures) + " " + step.text)) {
                throw std::runtime_error("the signal pipe is closed");
            }
            if (step.kind == Session::SessionStep::Kind::Capture && step.capture + 1 == *stopIn) {
                user.StopInNextCapture(*stopIn);
            }
        });
        bool written = WriteLine(*fd, "archive " + result.archive.string()) &&
                       WriteLine(*fd, "measurement " + result.measurementFile.string()) &&
                       WriteLine(*fd, "recovered " + std::to_string(result.recovered)) &&
                       WriteLine(*fd, "made " + std::to_string(result.made));
        Platform::Services::SetShareService(nullptr);
        return written ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "session_app_child: " << e.what() << "\n";
        return 1;
    }
}
