/*
 * Keeps one optional curve in a process-wide slot whose mutex is taken for every read and write.
 */
#include "Lanternfig/MicrophoneCalibration.h"

#include <mutex>

namespace Lanternfig {

namespace {

struct Slot {
    std::mutex mutex;
    std::optional<Vorlen::Roomcal::Equalization::Equalizer> calibration;
};

Slot& TheSlot() {
    static Slot slot;
    return slot;
}

} // namespace

std::optional<Vorlen::Roomcal::Equalization::Equalizer> MicrophoneCalibration::Get() {
    Slot& slot = TheSlot();
    std::lock_guard lock(slot.mutex);
    // The returned copy is made before the lock is released, so a concurrent Set cannot change it
    // halfway.
    return slot.calibration;
}

void MicrophoneCalibration::Set(std::optional<Vorlen::Roomcal::Equalization::Equalizer> calibration) {
    Slot& slot = TheSlot();
    std::lock_guard lock(slot.mutex);
    slot.calibration = std::move(calibration);
}

bool MicrophoneCalibration::IsSet() {
    Slot& slot = TheSlot();
    std::lock_guard lock(slot.mutex);
    return slot.calibration.has_value();
}

} // namespace Lanternfig
