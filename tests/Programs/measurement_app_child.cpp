// The application part way through a measurement, for the test that kills it with SIGKILL: the
// scene headless with the simulated room as the microphone (MeasurementDriver), the stereo layout,
// in the given data folder. It takes the left loudspeaker's near-field and MLP captures through the
// measurement screen, writing one byte to the signal pipe after each is stored, then starts the
// right loudspeaker's near field, writes a third byte once ten blocks of it are averaged, and stops
// there (no more frames) until it is killed.
//
// measurement_app_child DATA_DIRECTORY SIGNAL_FD
#include "UI/MeasurementDriver.h"

#include "Lanternfig/Persistence/DataDirectory.h"
#include "Platform/MemoryPreferenceStore.h"
#include "Vorlen/Utilities/NumberText.h"

#include <cerrno>
#include <iostream>
#include <unistd.h>

namespace {

bool WriteByte(int fd) {
    char byte = 1;
    ssize_t done;
    while ((done = ::write(fd, &byte, 1)) < 0 && errno == EINTR) {
    }
    return done == 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: measurement_app_child DATA_DIRECTORY SIGNAL_FD\n";
        return 2;
    }
    auto signalFd = Vorlen::Utilities::NumberText::ParseInt32(argv[2]);
    if (!signalFd) {
        std::cerr << "measurement_app_child: SIGNAL_FD must be a number\n";
        return 2;
    }
    Lanternfig::Persistence::DataDirectory::SetOverride(std::filesystem::path(argv[1]));
    Platform::Services::SetPreferences(std::make_shared<Platform::MemoryPreferenceStore>());
    try {
        UITest::MeasurementDriver run;
        run.OpenMeasurement();
        run.Capture();
        if (!run.Screen().measurement || run.Screen().measurement->NearField() || !WriteByte(*signalFd)) {
            return 1;
        }
        run.Click("MeasurementScreen//Continue");
        run.Capture();
        if (run.Screen().measurement->Channel() != 1 || !WriteByte(*signalFd)) {
            return 1;
        }
        run.Click("MeasurementScreen//Continue");
        run.Click("MeasurementScreen//StartMeasurement");
        while (run.Screen().averager.AveragedFrames() < 10) {
            run.Step();
        }
        if (!WriteByte(*signalFd)) {
            return 1;
        }
        for (;;) {
            ::pause();
        }
    } catch (const std::exception& e) {
        std::cerr << "measurement_app_child: " << e.what() << "\n";
        return 1;
    }
}
