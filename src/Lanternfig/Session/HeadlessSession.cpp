/*
 * Runs a scripted session without a window by building its surroundings as local objects and
 * handing them to ScriptedSession: the microphones, the share service, the headless backend, the
 * scene on the backend's runtime and the simulated user. Destruction runs in reverse, so the scene
 * and the backend are gone before the earlier share service returns.
 */
#include "Lanternfig/Session/HeadlessSession.h"

#include "Lanternfig/Session/ScriptedSession.h"
#include "Lanternfig/Session/SessionMicrophones.h"
#include "Lanternfig/UI/Scene.h"
#include "Platform/DesktopShareService.h"
#include "Platform/Headless/HeadlessBackend.h"
#include "Platform/Headless/HeadlessUser.h"
#include "Platform/RecordingDesktopOpener.h"
#include "Platform/Services.h"

#include <memory>

namespace Lanternfig::Session {

namespace {

// The share service of the run, and the one in force before it put back at the end.
class ShareServiceForRun {
public:
    ShareServiceForRun() : previous(Platform::Services::ShareService()) {
        Platform::Services::SetShareService(std::make_shared<Platform::DesktopShareService>(
            Platform::Services::FileDialog(), std::make_shared<Platform::RecordingDesktopOpener>()));
    }
    ~ShareServiceForRun() { Platform::Services::SetShareService(previous); }
    // A copy would put the previous service back twice, the first time while the run still needs
    // its own.
    ShareServiceForRun(const ShareServiceForRun&) = delete;
    ShareServiceForRun& operator=(const ShareServiceForRun&) = delete;

private:
    std::shared_ptr<Platform::IShareService> previous;
};

} // namespace

SessionResult HeadlessSession::Run(const SessionOptions& options, const StepReport& report, bool showLog) {
    // A wrong layout throws here, before the share service is replaced or a backend is started.
    options.layout.Check();
    SessionMicrophones microphones;
    ShareServiceForRun share;
    Platform::Headless::HeadlessBackend::Options backend;
    backend.width = options.width;
    backend.height = options.height;
    backend.quietLog = !showLog;
    Platform::Headless::HeadlessBackend app(backend);
    UI::SceneSettings settings;
    settings.microphoneInput = microphones.MicrophoneInput();
    UI::Scene scene(app.GetRuntime(), settings);
    app.Step(options.screenFrameTime);
    Platform::Headless::HeadlessUser user(app, options.screenFrameTime);
    return ScriptedSession(user, scene, microphones, options).Run(report);
}

} // namespace Lanternfig::Session
