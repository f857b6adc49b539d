#pragma once
// A scripted session of the application without a window: the headless backend at the options'
// size, the scene on it, the session's microphones, the desktop share service (its "Open folder"
// opens nothing) and HeadlessUser's hands. The data folder and the preference store in force are
// the application's (Persistence::DataDirectory, Platform::Services::Preferences()); the share
// service in force is put back afterwards.
//
//     SessionResult result = HeadlessSession::Run(options, [](const SessionStep& s) { ... });
#include "Lanternfig/Session/SessionOptions.h"
#include "Lanternfig/Session/SessionResult.h"
#include "Lanternfig/Session/SessionStep.h"

namespace Lanternfig::Session {

class HeadlessSession {
public:
    // SessionFailure when a step does not come about; Platform::Sdl::BackendUnavailable when
    // nothing can be drawn offscreen. `showLog`: the application's log lines also go to standard
    // error.
    static SessionResult Run(const SessionOptions& options, const StepReport& report = {}, bool showLog = false);
};

} // namespace Lanternfig::Session
