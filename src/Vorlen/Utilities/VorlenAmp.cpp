#include "Vorlen/Utilities/VorlenAmp.h"

#include <atomic>

namespace Vorlen::Utilities::VorlenAmp {

namespace {
std::atomic<bool> bypass{false};
} // namespace

bool Available() {
    // The accelerator is a Windows library; nothing on this platform can provide it.
    return false;
}

bool Bypass() { return bypass.load(); }

void SetBypass(bool value) { bypass.store(value); }

bool UseScalarPath() { return false; }

} // namespace Vorlen::Utilities::VorlenAmp
