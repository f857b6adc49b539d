#pragma once
// SDL's audio subsystem as the capture and playback back ends share it. SDL may hang in
// SDL_CloseAudioDevice when a device's source stopped delivering (its audio thread waits in a read
// that never returns), so devices are never closed on the frame loop: CloseLater hands them to a
// closer thread and returns at once. While that thread is closing a device, opening and listing
// devices (which touch the same device table) are not attempted; TryExclusive reports that instead
// of waiting, and the callers fail this frame and try again on a later one. A close that never
// returns thus stops new devices from opening, but never stops a frame.
//
// The subsystem is started when the first back end acquires it and shut down when the last one
// lets go, unless a close is still hanging: then SDL's audio is left as it is (the process may end
// with it). Acquire and release on the frame loop.
#include <SDL.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace Platform::Audio {

class SdlAudioSystem {
public:
    // The shared instance (made, and SDL's audio started, on the first call after none exists).
    static std::shared_ptr<SdlAudioSystem> Acquire();
    ~SdlAudioSystem();
    SdlAudioSystem(const SdlAudioSystem&) = delete;
    SdlAudioSystem& operator=(const SdlAudioSystem&) = delete;

    // Whether SDL's audio started; when not, InitError says why (no driver, no sound system).
    bool Available() const { return available; }
    const std::string& InitError() const { return initError; }
    // The driver SDL chose ("pulseaudio", "alsa", "disk", ...); empty when unavailable.
    std::string Driver() const;

    // Runs `action` unless a device is being closed; false (without running it) then.
    bool TryExclusive(const std::function<void()>& action);
    // Closes the device on the closer thread; returns at once.
    void CloseLater(SDL_AudioDeviceID device);
    // Whether a close is waiting or under way.
    bool Closing() const;

    // The text a failed open reports while a close hangs, for messages.
    static std::string BusyText();
    // SDL's last error, or `fallback` when SDL said nothing readable.
    static std::string ErrorText(const char* fallback);

private:
    SdlAudioSystem();

    // Shared with the closer thread, which may outlive this object when a close hangs.
    struct Closer {
        std::mutex lock;
        std::condition_variable wake;
        std::deque<SDL_AudioDeviceID> queue;
        bool stop = false;
        bool busy = false;
        // Held around every close, and tried around every open and listing.
        std::mutex table;
    };
    void StartCloser();

    bool available = false;
    std::string initError;
    std::shared_ptr<Closer> closer;
    bool closerRunning = false;
};

} // namespace Platform::Audio
