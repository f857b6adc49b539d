#pragma once
// A video player for instruction videos. No video ships with the desktop application, so nothing
// implements it here; screens hold a null player and behave as they do without a video.
#include <string>

namespace Platform {

class IVideoPlayer {
public:
    virtual ~IVideoPlayer() = default;
    virtual bool IsPrepared() const = 0;
    virtual bool IsPlaying() const = 0;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void Stop() = 0;
    // Playback position and length in seconds.
    virtual double Time() const = 0;
    virtual void SetTime(double seconds) = 0;
    virtual double Length() const = 0;
    // Makes `clip` (a file or an address) the video it plays, from its start. A player of one
    // fixed video ignores it.
    virtual void SetSource(const std::string& clip) { (void)clip; }
};

} // namespace Platform
