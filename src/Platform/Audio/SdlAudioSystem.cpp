/*
 * Owns the start and end of SDL's audio and moves device closes to a detached thread. CloseLater
 * queues a device and starts that thread on first use; TryExclusive lets opens and listings run
 * only when no close is queued or running. Two locks divide the work: one guards the queue and
 * flags and is held briefly, the other is held for the length of a close or an action.
 */
#include "Platform/Audio/SdlAudioSystem.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

namespace Platform::Audio {

namespace {

std::mutex& InstanceLock() {
    static std::mutex lock;
    return lock;
}

std::weak_ptr<SdlAudioSystem>& Instance() {
    static std::weak_ptr<SdlAudioSystem> instance;
    return instance;
}

// How long the last release waits for queued closes before it leaves SDL's audio running.
constexpr auto shutdownWait = std::chrono::seconds(1);

} // namespace

// The global reference is weak, so it does not keep the subsystem alive; the lock makes the check
// and the creation one step.
std::shared_ptr<SdlAudioSystem> SdlAudioSystem::Acquire() {
    std::lock_guard<std::mutex> guard(InstanceLock());
    std::shared_ptr<SdlAudioSystem> system = Instance().lock();
    if (!system) {
        system.reset(new SdlAudioSystem());
        Instance() = system;
    }
    return system;
}

SdlAudioSystem::SdlAudioSystem() : closer(std::make_shared<Closer>()) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        available = true;
    } else {
        initError = ErrorText("SDL's audio could not start");
    }
}

// Asks the closer to stop and gives it a limited time to empty its queue. The wait releases the
// lock, which the closer needs to make progress.
SdlAudioSystem::~SdlAudioSystem() {
    bool idle = true;
    if (closerRunning) {
        std::unique_lock<std::mutex> guard(closer->lock);
        closer->stop = true;
        closer->wake.notify_all();
        idle = closer->wake.wait_for(guard, shutdownWait, [this] { return closer->queue.empty() && !closer->busy; });
    }
    if (available && idle) {
        std::unique_lock<std::mutex> table(closer->table, std::try_to_lock);
        if (table.owns_lock()) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }
}

std::string SdlAudioSystem::Driver() const {
    if (!available) {
        return {};
    }
    const char* name = SDL_GetCurrentAudioDriver();
    return name ? name : "";
}

std::string SdlAudioSystem::BusyText() {
    return "the sound system is still closing a device that stopped responding";
}

std::string SdlAudioSystem::ErrorText(const char* fallback) {
    const char* error = SDL_GetError();
    const std::string text = error ? error : "";
    // The cast-free unsigned char parameter matters: isalnum is undefined for negative char
    // values.
    const bool readable = std::any_of(text.begin(), text.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
    return readable ? text : std::string(fallback);
}

bool SdlAudioSystem::TryExclusive(const std::function<void()>& action) {
    std::unique_lock<std::mutex> table(closer->table, std::try_to_lock);
    if (!table.owns_lock()) {
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(closer->lock);
        // A queued close counts as well as a running one, so an open cannot slip in ahead of it.
        // The table lock stays held during the action, which makes the closer wait.
        if (closer->busy || !closer->queue.empty()) {
            return false;
        }
    }
    action();
    return true;
}

bool SdlAudioSystem::Closing() const {
    std::lock_guard<std::mutex> guard(closer->lock);
    return closer->busy || !closer->queue.empty();
}

void SdlAudioSystem::StartCloser() {
    closerRunning = true;
    std::shared_ptr<Closer> shared = closer;
    // Detached: a close that never returns must not hold up the end of the program. The thread
    // keeps its own reference to the shared state.
    std::thread([shared] {
        std::unique_lock<std::mutex> guard(shared->lock);
        for (;;) {
            shared->wake.wait(guard, [&] { return shared->stop || !shared->queue.empty(); });
            // Tests the queue and not the stop flag, so closes still queued at shutdown are
            // carried out before the thread ends.
            if (shared->queue.empty()) {
                shared->wake.notify_all();
                return;
            }
            const SDL_AudioDeviceID device = shared->queue.front();
            shared->queue.pop_front();
            // Set under the same lock as the pop, so no observer finds the queue empty and the
            // closer idle while this device is still open.
            shared->busy = true;
            // Released during the close, so that CloseLater and Closing do not block behind a
            // device that hangs.
            guard.unlock();
            {
                std::lock_guard<std::mutex> table(shared->table);
                SDL_CloseAudioDevice(device);
            }
            guard.lock();
            shared->busy = false;
            shared->wake.notify_all();
        }
    }).detach();
}

void SdlAudioSystem::CloseLater(SDL_AudioDeviceID device) {
    // SDL uses 0 for a failed open, never for an opened device.
    if (device == 0) {
        return;
    }
    std::lock_guard<std::mutex> guard(closer->lock);
    closer->queue.push_back(device);
    if (!closerRunning) {
        StartCloser();
    }
    closer->wake.notify_all();
}

} // namespace Platform::Audio
