/*
 * Keeps the installed capture in one mutex-guarded slot that starts null, and setting null empties
 * it again.
 */
#include "Platform/SimulatedCapture.h"

#include <mutex>

namespace Platform {

namespace {

std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}

std::shared_ptr<ISimulatedCapture>& Installed() {
    static std::shared_ptr<ISimulatedCapture> capture;
    return capture;
}

} // namespace

// The returned copy keeps the capture alive if another thread replaces it meanwhile.
std::shared_ptr<ISimulatedCapture> SimulatedCapture::Current() {
    std::lock_guard<std::mutex> guard(Lock());
    return Installed();
}

void SimulatedCapture::SetCurrent(std::shared_ptr<ISimulatedCapture> capture) {
    std::lock_guard<std::mutex> guard(Lock());
    Installed() = std::move(capture);
}

} // namespace Platform
