#pragma once
// How the measurement screen plays its test signal: pink noise on the loudspeaker being measured,
// for users without a pink-noise source of their own. The application installs its sound output
// (Platform/Audio/TestSignalOutput) at start-up; screens reach it through TestSignal::Current(),
// which is none in programs without one (the screen then says that no test signal can play).
//
// Nothing here waits: opening the output device happens off the frame loop, and a start asked for
// while it opens plays once it is open. Frame loop only.
#include "Vorlen/Channels/ReferenceChannel.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace Platform {

class ITestSignal {
public:
    virtual ~ITestSignal() = default;

    // Starts getting the output ready (a second call while it opens, or once it is open, does
    // nothing; after a failure it tries again).
    virtual void Open() = 0;
    // The output is being opened.
    virtual bool Opening() const = 0;
    // The output is open.
    virtual bool IsOpen() const = 0;
    // The loudspeakers of `layout` the open output cannot play to; all of them while it is not open.
    virtual std::vector<Vorlen::Channels::ReferenceChannel>
    Unreachable(std::span<const Vorlen::Channels::ReferenceChannel> layout) = 0;
    // Plays the noise, fading in, on the loudspeaker at `position` of `layout`: at once when the
    // output is open, as soon as it is when it is opening. False, with LastError, when it cannot.
    virtual bool Start(std::span<const Vorlen::Channels::ReferenceChannel> layout, int position) = 0;
    // Fades out (and drops a start still waiting for the output).
    virtual void Stop() = 0;
    // The per-frame step.
    virtual void Update() = 0;
    // Signal is queued, sounding or waiting for the output to open.
    virtual bool Playing() const = 0;
    // Why the last Open or Start failed; empty after a success.
    virtual std::string LastError() const = 0;
};

class TestSignal {
public:
    // The sound output of this program; null when there is none.
    static std::shared_ptr<ITestSignal> Current();
    static void SetCurrent(std::shared_ptr<ITestSignal> signal);
};

} // namespace Platform
