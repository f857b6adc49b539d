/*
 * Stores the program's test signal in one mutex-guarded slot that is null until SetCurrent fills
 * it.
 */
#include "Platform/TestSignal.h"

#include <mutex>

namespace Platform {

namespace {

std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}

std::shared_ptr<ITestSignal>& Installed() {
    static std::shared_ptr<ITestSignal> signal;
    return signal;
}

} // namespace

std::shared_ptr<ITestSignal> TestSignal::Current() {
    std::lock_guard<std::mutex> guard(Lock());
    return Installed();
}

// Null is stored as it is, with no default, so callers of Current test for it.
void TestSignal::SetCurrent(std::shared_ptr<ITestSignal> signal) {
    std::lock_guard<std::mutex> guard(Lock());
    Installed() = std::move(signal);
}

} // namespace Platform
