// A measurement run for the crash-recovery test, which starts this program and kills it with
// SIGKILL part way through. It measures a simulated room through RecoverableMeasurement in the given
// data directory, in the cursor's order, and writes one byte to the signal pipe after each stored
// capture. With a go pipe it then waits for one byte from it before the next capture (so the test
// knows exactly how many captures were stored when it kills); without one it runs on at once. When
// every capture is stored it waits to be killed.
//
// recovery_child DATA_DIRECTORY LAYOUT SEED SIGNAL_FD GO_FD   (GO_FD -1 for none)
#include "Lanternfig/Models/Layout.h"
#include "Lanternfig/Persistence/DataDirectory.h"
#include "Lanternfig/Persistence/RecoverableMeasurement.h"
#include "Lanternfig/Simulation/RoomSimulator.h"
#include "Vorlen/Utilities/NumberText.h"

#include <cerrno>
#include <iostream>
#include <unistd.h>

namespace {

using Lanternfig::Persistence::RecoverableMeasurement;
namespace NumberText = Vorlen::Utilities::NumberText;

bool WriteByte(int fd) {
    char byte = 1;
    ssize_t done;
    while ((done = ::write(fd, &byte, 1)) < 0 && errno == EINTR) {
    }
    return done == 1;
}

bool ReadByte(int fd) {
    char byte = 0;
    ssize_t done;
    while ((done = ::read(fd, &byte, 1)) < 0 && errno == EINTR) {
    }
    return done == 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::cerr << "usage: recovery_child DATA_DIRECTORY LAYOUT SEED SIGNAL_FD GO_FD\n";
        return 2;
    }
    auto seed = NumberText::ParseUInt64(argv[3]);
    auto signalFd = NumberText::ParseInt32(argv[4]);
    auto goFd = NumberText::ParseInt32(argv[5]);
    if (!seed || !signalFd || !goFd) {
        std::cerr << "recovery_child: SEED, SIGNAL_FD and GO_FD must be numbers\n";
        return 2;
    }
    Lanternfig::Persistence::DataDirectory::SetOverride(std::filesystem::path(argv[1]));
    std::vector<Vorlen::Channels::ReferenceChannel> channels;
    for (const Lanternfig::Models::Layout& layout : Lanternfig::Models::Layout::Layouts()) {
        if (layout.Name() == argv[2]) {
            channels = layout.Channels();
        }
    }
    if (channels.empty()) {
        std::cerr << "recovery_child: unknown layout " << argv[2] << "\n";
        return 2;
    }
    Lanternfig::Simulation::SimulatedMeasurement room = Lanternfig::Simulation::RoomSimulator(*seed).Simulate(channels);

    RecoverableMeasurement measurement(channels, false);
    while (!measurement.Done()) {
        const auto& loudspeaker = room.Loudspeakers.at(static_cast<std::size_t>(measurement.Channel()));
        measurement.Store(measurement.NearField() ? loudspeaker.NearField : loudspeaker.MainListeningPoint, channels);
        if (!WriteByte(*signalFd)) {
            return 1;
        }
        if (*goFd >= 0 && !measurement.Done() && !ReadByte(*goFd)) {
            return 1;
        }
    }
    // Every capture is stored; the test ends this process.
    for (;;) {
        ::pause();
    }
}
